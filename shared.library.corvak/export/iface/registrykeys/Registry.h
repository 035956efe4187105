// Registry.h — one key of the machine's registry: a root handle and a key path below it,
// optionally on another machine. Reads any value as text, writes texts and numbers, enumerates
// subkeys and values, deletes values, keys and trees, copies keys and values between roots.
//
// Nothing here throws: failures show in the results (an empty text, false, a finished
// iterator) and, where it matters, as assertion reports that never stop the operation.
//
// Key handles: HKEY is an opaque handle of this library. The predefined roots are never
// closed; every other handle belongs to exactly one owner (a key object, an iterator, or the
// caller after detach) and is closed by it with RegCloseHandle. Copies of key objects and
// iterators duplicate the handles they hold, so each handle is closed once.
#pragma once

#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

struct RegKeyHandle;
using HKEY = RegKeyHandle*;

CORVAK_API extern HKEY const HKEY_LOCAL_MACHINE;
CORVAK_API extern HKEY const HKEY_CURRENT_USER;
CORVAK_API extern HKEY const HKEY_CLASSES_ROOT;
CORVAK_API extern HKEY const HKEY_USERS;

// Closes a handle handed out by detach (the predefined roots stay).
CORVAK_API void RegCloseHandle(HKEY key) noexcept;

// Stored value types, with their Windows numbers.
inline constexpr unsigned long kRegNone = 0;
inline constexpr unsigned long kRegSz = 1;
inline constexpr unsigned long kRegExpandSz = 2;
inline constexpr unsigned long kRegBinary = 3;
inline constexpr unsigned long kRegDword = 4;
inline constexpr unsigned long kRegMultiSz = 7;
inline constexpr unsigned long kRegQword = 11;

class CORVAK_API Registry {
public:
    class CORVAK_API KeyIterator {
    public:
        KeyIterator() noexcept = default;
        // Takes key over and moves to the first subkey.
        explicit KeyIterator(HKEY key);
        KeyIterator(const KeyIterator& other);
        KeyIterator& operator=(const KeyIterator& other);
        ~KeyIterator();

        explicit operator bool() const noexcept { return m_enumKey != nullptr; }
        KeyIterator& operator++() {
            NextKey();
            return *this;
        }
        bool NextKey();
        SLibStringCI GetKey() const { return m_name; }
        // Takes other's position and handle; other is finished but keeps its name.
        void consume(KeyIterator& other);
        // Hands the handle to the caller (close it with RegCloseHandle).
        HKEY detach() noexcept;

    private:
        void finish();
        SLibStringCI m_name;
        HKEY m_enumKey = nullptr;
        unsigned m_index = 0;
    };

    class CORVAK_API ValueIterator {
    public:
        ValueIterator() noexcept = default;
        explicit ValueIterator(HKEY key);
        ValueIterator(const ValueIterator& other);
        ValueIterator& operator=(const ValueIterator& other);
        ~ValueIterator();

        explicit operator bool() const noexcept { return m_enumValue != nullptr; }
        ValueIterator& operator++() {
            NextValue();
            return *this;
        }
        bool NextValue();
        SLibStringCI GetName() const { return m_name; }
        SLibString GetValue() const { return m_value; }
        void consume(ValueIterator& other);
        HKEY detach() noexcept;

    private:
        void finish();
        SLibStringCI m_name;
        SLibString m_value;
        HKEY m_enumValue = nullptr;
        unsigned m_index = 0;
    };

    // The key path is base followed by key, joined as they are. The bool has no effect.
    Registry(const SLibStringCI& key, const SLibStringCI& base, HKEY const& root, bool = true);
    // A copy opens its own read handle on first use and its own connection when remote.
    Registry(const Registry& other);
    Registry& operator=(const Registry& other);
    virtual ~Registry();

    bool KeyExists() const;
    // The value as text: REG_SZ as stored, REG_EXPAND_SZ expanded, REG_DWORD in decimal, other
    // types empty. Empty when the key or value is missing.
    SLibString ReadValue(const SLibString& name) const;
    // When the value is absent, stores the default and reads it back. A value present with a
    // type that has no text (binary, multi-string) is left as it is and gives the empty text.
    SLibString ReadValue(const SLibString& name, const SLibString& defaultValue);
    SLibString ReadValue(const SLibString& name, unsigned long defaultValue);
    // type := the stored type (0 when missing); whether the value's text is not empty.
    bool GetType(const SLibString& name, unsigned long& type) const;
    bool WriteValue(const SLibString& name, const SLibString& value);
    bool WriteValue(const SLibString& name, unsigned long value);
    bool DeleteValue(const SLibString& name);
    // Deletes the key when it has no subkeys (true when it does not exist).
    bool DeleteKey();
    bool DeleteKeyRecursive(bool deleteSelf);
    KeyIterator EnumSubKeys();
    ValueIterator EnumValues();

    // Copies every value (type and data unchanged) and subkey of the source into the
    // destination; the destination comes first.
    static bool CopyKey(HKEY const& dstRoot, const SLibString& dstKey, HKEY const& srcRoot, const SLibString& srcKey);
    static bool CopyValue(HKEY const& dstRoot, const SLibString& dstKey, const SLibString& dstName,
                          HKEY const& srcRoot, const SLibString& srcKey, const SLibString& srcName);

    // Directs the object to another machine's HKEY_LOCAL_MACHINE; a failed connection leaves
    // the object local (the name stays stored).
    void SetRemoteMachine(SLibString machine);
    SLibString GetRemoteMachineName() const { return m_remoteMachine; }
    bool IsRemoteReg() const noexcept { return m_remote; }
    // Replaces the root; the remote flag and ownership stay.
    void SetRemoteKeyHandle(HKEY const& root);
    SLibStringCI GetKeyName() const { return m_subKey; }
    // The root the key path is relative to.
    HKEY GetRootHandle() const noexcept { return m_root; }

protected:
    SLibString ReadValue(const SLibString& name, HKEY& key, unsigned long& type) const;
    bool WriteValue(const SLibString& name, const SLibString& value, HKEY& key) const;
    bool WriteValue(const SLibString& name, unsigned long value, HKEY& key) const;

    SLibStringCI m_subKey;

private:
    bool openForRead(bool reportDenied) const;
    void checkPath() const;

    HKEY m_root = nullptr;
    bool m_remote = false;
    SLibString m_remoteMachine;
    mutable HKEY m_readHandle = nullptr;
};

} // namespace CORVAK_NAMESPACE
