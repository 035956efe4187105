// MetabaseHandler.h — access to the web server's metabase (IIS 6 and earlier) for the actions
// of this library: whole values of one key, lists in multi-string values, retries while the
// metabase is busy, creation of missing keys and pruning of keys left empty.
//
// Every operation opens the key it works on and closes it before it returns; a handler holds at
// at most one open key. Paths are metabase paths such as /LM/W3SVC/1/ROOT/App (the leading "/"
// may be left out), opened from the master root. Answers are true on success; nothing is logged
// here, the callers log. A busy answer (148 in the low 16 bits) is retried up to 10 times, with
// a pause of 3000 ms on the wait clock (platform/Services.h, replaceable by tests) after each.
#pragma once

#include <platform/Metabase.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uncategorized {

/// Keeps COM initialised for the calling thread from Init to the destructor. An object whose
/// initialisation failed (or never ran) leaves COM alone.
class CAutoCoInitialize {
public:
    CAutoCoInitialize() = default;
    virtual ~CAutoCoInitialize();
    CAutoCoInitialize(const CAutoCoInitialize&) = delete;
    CAutoCoInitialize& operator=(const CAutoCoInitialize&) = delete;

protected:
    /// CoInitialize for this thread; the answer is kept for the destructor.
    platform::com::HResult initializeCom();

private:
    bool initialized_ = false;
};

class CMetabaseHandler : public CAutoCoInitialize {
public:
    static constexpr std::uint32_t kBusyCode = 148;
    static constexpr int kRetryLimit = 10;
    static constexpr std::uint32_t kRetryPauseMs = 3000;
    static constexpr std::uint32_t kOpenTimeoutMs = 1000;

    CMetabaseHandler() = default;
    ~CMetabaseHandler() override;

    /// Initialises COM and creates the Admin Base Object; true when it exists.
    [[nodiscard]] bool Init();
    /// Opens the key for reading and writing; with `create`, a missing key is created with the
    /// missing keys above it. False at once while a key is open.
    [[nodiscard]] bool OpenKey(const std::wstring& path, bool create);
    /// Closes the open key; false when none was open or the close failed.
    bool CloseKey();
    /// Commits the metabase, retried while busy.
    [[nodiscard]] bool SaveData();

    /// A string value of the key itself (not inherited).
    [[nodiscard]] bool GetString(const std::wstring& path, std::uint32_t identifier, std::wstring& text,
                                 std::uint32_t& attributes, std::uint32_t& userType);
    /// A number value of the key itself (not inherited).
    [[nodiscard]] bool GetDWord(const std::wstring& path, std::uint32_t identifier, std::uint32_t& value,
                                std::uint32_t& attributes, std::uint32_t& userType);
    /// A multi-string value, inherited from a key above when the key has none; appended to `list`.
    [[nodiscard]] bool GetMultiSz(const std::wstring& path, std::uint32_t identifier, std::uint32_t& attributes,
                                  std::uint32_t& userType, std::vector<std::wstring>& list);
    [[nodiscard]] bool SetDWord(const std::wstring& path, std::uint32_t identifier, std::uint32_t attributes,
                                std::uint32_t userType, std::uint32_t value);
    [[nodiscard]] bool SetString(const std::wstring& path, std::uint32_t identifier, std::uint32_t attributes,
                                 std::uint32_t userType, const std::wstring& text);
    [[nodiscard]] bool SetMultiSz(const std::wstring& path, std::uint32_t identifier, std::uint32_t attributes,
                                  std::uint32_t userType, const std::vector<std::wstring>& list);
    /// Adds `entry` to the list, or puts it in place of the text `FindInList` finds for `key`
    /// and `field`; the list read (inherited included) is written to the key itself.
    [[nodiscard]] bool AddToMultiSz(const std::wstring& path, std::uint32_t identifier, std::uint32_t attributes,
                                    std::uint32_t userType, const std::wstring& entry, const std::wstring& key,
                                    int field);
    /// Removes every text equal to `entry`; with a `replacement`, the first of them becomes that
    /// text instead (what the entry replaced comes back in its place). When no text remains, or
    /// the texts are exactly what the key would inherit, the key's value is deleted so it
    /// inherits again; otherwise the rest is written back, whatever its length: `threshold`
    /// (the count at or below which a list used to be dropped) decides nothing, as a short list
    /// may be the key's own. True when the key has no value of its own (nothing to remove).
    [[nodiscard]] bool RemoveFromMultiSz(const std::wstring& path, std::uint32_t identifier, const std::wstring& entry,
                                         std::size_t threshold, const std::wstring* replacement = nullptr);
    /// Deletes one value of the key, then the key and each key above it that is left without
    /// data and sub-keys. True when the key or the value does not exist (nothing to delete; then
    /// nothing is pruned either).
    [[nodiscard]] bool DeleteData(const std::wstring& path, std::uint32_t identifier);

    /// The index of the first text that matches, or -1. With `field` -1 a text matches when it
    /// equals `key`; with `field` N >= 0 when any of its comma-separated fields 0 to N equals it.
    static int FindInList(const std::wstring& key, int field, const std::vector<std::wstring>& list);

private:
    /// One call repeated while it answers busy: at most kRetryLimit calls, a pause after each busy one.
    template <typename Call>
    platform::com::HResult retryWhileBusy(Call&& call);
    /// Reads the value the key would inherit from above (its parent's own or inherited value).
    bool inheritedFromParent(const std::wstring& path, std::uint32_t identifier, std::vector<std::wstring>& list);
    /// Whether the open key still holds data.
    bool openKeyHoldsData();

    bool keyOpen_ = false;
    std::shared_ptr<platform::metabase::AdminBase> adminBase_;
    std::uint32_t keyHandle_ = 0;
};

}  // namespace uncategorized
