// Registry.cpp — key objects and their iterators over the machine database's registry.
#include <registrykeys/CompanyRegistry.h>
#include <registrykeys/Registry.h>

#include <corvak/NeutralString.h>
#include <corvak/SStringConv.h>

#include "HostText.h"
#include "LibAssert.h"
#include "RegistryHandles.h"

#include <platform/Environment.h>

#include <cwctype>
#include <optional>
#include <utility>
#include <map>
#include <mutex>
#include <vector>

namespace CORVAK_NAMESPACE {

namespace reg = platform::registry;

namespace {

// Offers registry keys as objects over platform::registry, where a handle is no more than a hive
// and a path. A Registry joins its subkey to the path of its root; reads open a handle once and
// keep it, while writes create the key and use a handle of their own. Predefined handles are
// shared and not freed; others have one owner, who closes them with RegCloseHandle. An iterator
// owns its handle, and a Registry owns its root only once SetRemoteMachine has connected it.
// Enumeration steps by index through a list of names that is fetched again at each step.
RegKeyHandle gLocalMachine{reg::Hive::LocalMachine, L"", true};
RegKeyHandle gCurrentUser{reg::Hive::CurrentUser, L"", true};
RegKeyHandle gClassesRoot{reg::Hive::ClassesRoot, L"", true};
RegKeyHandle gUsers{reg::Hive::Users, L"", true};

// Value and name limits of one query, in bytes and units.
constexpr size_t kQueryBytes = 16300;
constexpr size_t kNameUnits = 16300;
constexpr size_t kMaxPathUnits = 260;

size_t utf16Units(const std::wstring& text) {
    size_t n = 0;
    // A character above 0xFFFF takes two UTF-16 units, which matters where wchar_t holds a whole
    // code point.
    for (const wchar_t c : text)
        n += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
    return n;
}

// The bytes the value occupies in its Windows form.
size_t storedBytes(const reg::Value& v) {
    switch (v.type) {
    case reg::ValueType::String:
    case reg::ValueType::ExpandString:
        // Two bytes for each unit and two for the terminating zero: "ab" takes 6.
        return 2 * utf16Units(v.text) + 2;
    case reg::ValueType::DWord:
        return 4;
    case reg::ValueType::QWord:
        return 8;
    case reg::ValueType::MultiString: {
        // Starts with the 2 bytes of the zero that closes the list; each text adds its own units
        // and zero. The texts "a" and "bc" take 2 + 4 + 6 = 12 bytes.
        size_t n = 2;
        for (const auto& t : v.texts)
            n += 2 * utf16Units(t) + 2;
        return n;
    }
    case reg::ValueType::Binary:
        break;
    }
    return v.bytes.size();
}

// %NAME% replaced by the variable's value; an unknown name or a lone % stays as written.
std::wstring expandEnvironment(const std::wstring& text) {
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find(L'%', i);
        if (open == std::wstring::npos) {
            out.append(text, i, std::wstring::npos);
            break;
        }
        out.append(text, i, open - i);
        const size_t close = text.find(L'%', open + 1);
        if (close == std::wstring::npos) {
            out.append(text, open, std::wstring::npos);
            break;
        }
        const std::wstring name = text.substr(open + 1, close - open - 1);
        // An empty name, from two % signs side by side, is not looked up and counts as unknown.
        const auto value = name.empty() ? std::nullopt : platform::getEnvironmentVariable(name);
        if (value) {
            // The value is appended and the scan goes on behind the closing %, so a % inside the
            // value is not expanded again.
            out += *value;
            i = close + 1;
        } else {
            // With NO unknown and PATH known, %NO%PATH% first yields %NO; the scan resumes at the
            // second %, which then opens PATH.
            out.append(text, open, close - open);
            i = close;  // the closing % may open the next name
        }
    }
    return out;
}

// The text of a stored value; expandFailure receives whether an expansion did not fit.
std::wstring valueText(const reg::Value& v, bool& expandFailure) {
    expandFailure = false;
    switch (v.type) {
    case reg::ValueType::String:
        // The text ends at its first zero; when it has none, find gives npos and substr keeps the
        // whole of it.
        return v.text.substr(0, v.text.find(L'\0'));
    case reg::ValueType::ExpandString: {
        std::wstring expanded = expandEnvironment(v.text.substr(0, v.text.find(L'\0')));
        // The terminating zero counts too: 259 units fit, 260 do not. A text too long comes back
        // empty with the flag set, not shortened.
        if (utf16Units(expanded) + 1 > kMaxPathUnits) {
            expandFailure = true;
            return {};
        }
        return expanded;
    }
    case reg::ValueType::DWord:
        // Written as an unsigned decimal, so a stored 0xFFFFFFFF reads as 4294967295.
        return std::to_wstring(static_cast<uint32_t>(v.number));
    default:
        // The remaining types have no text form here, so callers see an empty text for them and
        // must look at the type to know that a value exists.
        return {};
    }
}

// Guards remoteMap, which connectRemote and mapRemoteMachine touch only while holding it. Being
// local statics, mutex and map are built at first use, whatever the order in which other statics
// start up.
std::mutex& remoteMutex() {
    static std::mutex m;
    return m;
}

std::map<std::wstring, std::wstring>& remoteMap() {
    static std::map<std::wstring, std::wstring> m;
    return m;
}

// Folds only a to z, independent of the locale; other letters have to match exactly for a machine
// name to be found.
std::wstring foldAscii(std::wstring s) {
    for (auto& c : s)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return s;
}

std::wstring joinPath(const std::wstring& a, const std::wstring& b) {
    // An empty side adds no backslash, so a predefined root, whose path is empty, gives just the
    // subkey.
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + L"\\" + b;
}


bool reportsOn() { return ShouldAssert(); }

SLibString backslash() { return detail::libFromWide(L"\\"); }

} // namespace

HKEY const HKEY_LOCAL_MACHINE = &gLocalMachine;
HKEY const HKEY_CURRENT_USER = &gCurrentUser;
HKEY const HKEY_CLASSES_ROOT = &gClassesRoot;
HKEY const HKEY_USERS = &gUsers;
// The same pointer as HKEY_LOCAL_MACHINE, so the two compare equal.
HKEY const companyRegistryHandle = &gLocalMachine;

// Ignores null and predefined handles, so callers close without testing first. Any other handle is
// deleted and must have come from new.
void RegCloseHandle(HKEY key) noexcept {
    if (key != nullptr && !key->predefined)
        delete key;
}

namespace detail {

std::wstring keyPath(HKEY root, const std::wstring& path) { return joinPath(root->path, path); }

// Makes the handle without checking that the key exists. The root must not be null, and the caller
// owns the result.
HKEY childHandle(HKEY root, const std::wstring& path) {
    return new RegKeyHandle{root->hive, keyPath(root, path), false};
}

// Succeeds only when the key can be opened; out is null after a failure and belongs to the caller
// after a success. The new handle carries the full path, so it can serve as a root itself.
uint32_t openHandle(HKEY root, const std::wstring& path, HKEY& out) {
    out = nullptr;
    if (root == nullptr)
        return platform::kErrorInvalidParameter;
    const std::wstring full = keyPath(root, path);
    const uint32_t rc = reg::openKey(root->hive, full);
    if (rc != platform::kErrorSuccess)
        return rc;
    out = new RegKeyHandle{root->hive, full, false};
    return rc;
}

// A remote machine is a subtree of the local machine hive. If a name is mapped to the prefix
// Remote\Host, the handle has that path, and a subkey Soft is then found at Remote\Host\Soft.
uint32_t connectRemote(const std::wstring& name, HKEY& out) {
    out = nullptr;
    std::wstring prefix;
    {
        std::lock_guard<std::mutex> lock(remoteMutex());
        const auto it = remoteMap().find(foldAscii(name));
        if (it == remoteMap().end())
            return kErrorBadNetPath;
        // Copied under the lock, since another thread may change or erase the entry once the lock
        // is gone.
        prefix = it->second;
    }
    out = new RegKeyHandle{reg::Hive::LocalMachine, prefix, false};
    return platform::kErrorSuccess;
}

// Gives each owner a handle of its own to close; predefined ones are passed on as they are because
// closing leaves them alone.
HKEY duplicateHandle(HKEY key) {
    if (key == nullptr || key->predefined)
        return key;
    return new RegKeyHandle(*key);
}

void mapRemoteMachine(const std::wstring& name, const std::wstring& prefix) {
    std::lock_guard<std::mutex> lock(remoteMutex());
    // An empty prefix removes the mapping, and any other prefix replaces the earlier one.
    if (prefix.empty())
        remoteMap().erase(foldAscii(name));
    else
        remoteMap()[foldAscii(name)] = prefix;
}

} // namespace detail

// ---- Registry ----

Registry::Registry(const SLibStringCI& key, const SLibStringCI& base, HKEY const& root, bool)
    : m_root(root) {
    SLibString path(base);
    path += key;
    m_subKey = path;
}

// A remote root is duplicated because both objects will close theirs; any other root stays the
// caller's and has to outlive both. The read handle is not taken over, so the copy opens its own
// when it first reads.
Registry::Registry(const Registry& other)
    : m_subKey(other.m_subKey), m_root(other.m_remote ? detail::duplicateHandle(other.m_root) : other.m_root),
      m_remote(other.m_remote), m_remoteMachine(other.m_remoteMachine) {}

Registry& Registry::operator=(const Registry& other) {
    if (this == &other)
        return *this;
    // Duplicated before anything is closed, so a failed allocation leaves this object as it was.
    HKEY root = other.m_remote ? detail::duplicateHandle(other.m_root) : other.m_root;
    if (m_remote)
        RegCloseHandle(m_root);
    // The cached handle names the old key and must go, or later reads would still reach that key.
    RegCloseHandle(m_readHandle);
    m_readHandle = nullptr;
    m_subKey = other.m_subKey;
    m_root = root;
    m_remote = other.m_remote;
    m_remoteMachine = other.m_remoteMachine;
    return *this;
}

Registry::~Registry() {
    RegCloseHandle(m_readHandle);
    if (m_remote)
        RegCloseHandle(m_root);
}

void Registry::checkPath() const {
    const unsigned n = m_subKey.getNChars();
    // The test for n > 0 keeps n - 1 from wrapping around on an empty subkey.
    if (n > 0 && m_subKey.getAt(n - 1) == SLibChar('\\'))
        CORVAK_REPORT_MSG("m_subKey.getAt (m_subKey.getNChars() - 1) != _T('\\\\')",
                          "Win95 doesn't like opening \\ ending reg keys");
}

// Opens the key once and reuses the handle afterwards, so code that deletes the key or changes the
// path has to drop m_readHandle. A failure leaves it null and the next call tries again.
bool Registry::openForRead(bool keyExistsReport) const {
    if (m_readHandle != nullptr)
        return true;
    checkPath();
    const uint32_t rc = detail::openHandle(m_root, detail::hostWide(m_subKey), m_readHandle);
    // Only a refused access is reported; a key that does not exist is an ordinary answer. The flag
    // picks the wording and does not change the result.
    if (rc == platform::kErrorAccessDenied && reportsOn()) {
        if (keyExistsReport)
            CORVAK_REPORT_MSG("false", "KeyExists failed. Access Denied");
        else
            CORVAK_REPORT_MSG("FALSE", ("RegOpenKeyEx(" + detail::utf8Text(m_subKey) + ") failed. Error code: 5").c_str());
    }
    return rc == platform::kErrorSuccess;
}

// Opening is the test, and a success leaves the handle in place for the reads that follow.
bool Registry::KeyExists() const { return openForRead(true); }

// Reads one value as text. A failed read, a null key included, gives type 0 and an empty text,
// which lets callers tell a missing value from one that is present but empty.
SLibString Registry::ReadValue(const SLibString& name, HKEY& key, unsigned long& type) const {
    reg::Value v;
    const uint32_t rc = key != nullptr ? reg::readValue(key->hive, key->path, detail::hostWide(name), v)
                                       : platform::kErrorInvalidParameter;
    if (rc != platform::kErrorSuccess) {
        type = 0;
        return SLibString();
    }
    type = static_cast<unsigned long>(v.type);
    // A REG_SZ of 8149 units takes 16300 bytes and goes the usual way; one of 8150 takes 16302 and
    // is converted here to the same kind of text. Larger values of other types come back empty,
    // though type is already set.
    if (storedBytes(v) > kQueryBytes)  // the second, larger query converts REG_SZ only
        return v.type == reg::ValueType::String ? detail::libFromWide(v.text.substr(0, v.text.find(L'\0')))
                                                : SLibString();
    bool expandFailure = false;
    const std::wstring text = valueText(v, expandFailure);
    if (expandFailure)
        CORVAK_REPORT_MSG("numChars && numChars <= MAX_PATH",
                          "Registry::ReadValue: Buffer is not big enough to accomodate expanded string from registry");
    return detail::libFromWide(text);
}

SLibString Registry::ReadValue(const SLibString& name) const {
    if (!openForRead(false))
        return SLibString();
    unsigned long type = 0;
    return ReadValue(name, m_readHandle, type);
}

bool Registry::GetType(const SLibString& name, unsigned long& type) const {
    type = 0;
    if (!openForRead(false))
        return false;
    // The answer is true only for a value with a text that is not empty. An empty string or binary
    // data gives false, yet type then still holds the stored type.
    return !ReadValue(name, m_readHandle, type).isEmpty();
}

SLibString Registry::ReadValue(const SLibString& name, const SLibString& defaultValue) {
    unsigned long type = 0;
    SLibString value;
    if (openForRead(false))
        value = ReadValue(name, m_readHandle, type);
    // The default is written only when no value was found, which leaves type at kRegNone. An empty
    // REG_SZ that exists has its own type and is returned as it is, and an empty default is not
    // written at all.
    if (!value.isEmpty() || defaultValue.isEmpty() || type != kRegNone)
        return value;
    if (!WriteValue(name, defaultValue))
        return SLibString();
    // Read back so that the caller gets what was stored; a difference from the default is
    // reported, but the stored text is still returned.
    value = ReadValue(name);
    if (!(value == defaultValue))
        CORVAK_REPORT_MSG("defaultValue == retval",
                          "Registry::ReadValue: Value written to registry not the same as the default value");
    return value;
}

SLibString Registry::ReadValue(const SLibString& name, unsigned long defaultValue) {
    unsigned long type = 0;
    SLibString value;
    if (openForRead(false))
        value = ReadValue(name, m_readHandle, type);
    // Unlike the text form there is no test of the default, since 0 is a value like any other.
    if (!value.isEmpty() || type != kRegNone)
        return value;
    if (!WriteValue(name, defaultValue))
        return SLibString();
    value = ReadValue(name);
    // The value is stored in 32 bits and read back as decimal text, so the default is narrowed the
    // same way before comparing. Where unsigned long has 64 bits, 4294967301 is expected back as
    // 5.
    const SLibString expected = detail::libFromWide(std::to_wstring(static_cast<uint32_t>(defaultValue)));
    if (!(value == expected))
        CORVAK_REPORT_MSG("retval == SStringConv::ToString(defaultValue)",
                          "Registry::ReadValue: Value written to registry not the same as the default value");
    return value;
}

// Stores the text as REG_SZ under a key the caller has already made. The handle stays the caller's
// to close, and a null one counts as an invalid parameter.
bool Registry::WriteValue(const SLibString& name, const SLibString& value, HKEY& key) const {
    const uint32_t rc = key != nullptr
                            ? reg::writeValue(key->hive, key->path, detail::hostWide(name),
                                              reg::Value::string(detail::hostWide(value)))
                            : platform::kErrorInvalidParameter;
    if (rc != platform::kErrorSuccess && reportsOn())
        CORVAK_REPORT_MSG("FALSE", ("RegSetValueEx(" + detail::utf8Text(m_subKey) + ") failed. Error code: " +
                                    std::to_string(static_cast<int32_t>(rc))).c_str());
    return rc == platform::kErrorSuccess;
}

// Stores a DWORD, so only the low 32 bits of value are kept.
bool Registry::WriteValue(const SLibString& name, unsigned long value, HKEY& key) const {
    const uint32_t rc = key != nullptr
                            ? reg::writeValue(key->hive, key->path, detail::hostWide(name),
                                              reg::Value::dword(static_cast<uint32_t>(value)))
                            : platform::kErrorInvalidParameter;
    if (rc != platform::kErrorSuccess && reportsOn())
        CORVAK_REPORT_MSG("FALSE", ("RegSetValueEx(" + detail::utf8Text(m_subKey) + ") failed. Error code: " +
                                    std::to_string(static_cast<int32_t>(rc))).c_str());
    return rc == platform::kErrorSuccess;
}

bool Registry::WriteValue(const SLibString& name, const SLibString& value) {
    if (m_root == nullptr)
        return false;
    const std::wstring path = detail::keyPath(m_root, detail::hostWide(m_subKey));
    // Creating the key comes first so that a value can be written under a key that does not exist
    // yet.
    if (reg::createKey(m_root->hive, path) != platform::kErrorSuccess)
        return false;
    // A handle just for this write; the cached read handle is neither used nor changed.
    HKEY key = new RegKeyHandle{m_root->hive, path, false};
    const bool ok = WriteValue(name, value, key);
    RegCloseHandle(key);
    return ok;
}

bool Registry::WriteValue(const SLibString& name, unsigned long value) {
    if (m_root == nullptr)
        return false;
    const std::wstring path = detail::keyPath(m_root, detail::hostWide(m_subKey));
    const uint32_t rc = reg::createKey(m_root->hive, path);
    if (rc != platform::kErrorSuccess) {
        // A key that cannot be created is reported here, while the text form of WriteValue returns
        // false without a report.
        if (reportsOn())
            CORVAK_REPORT_MSG("FALSE", ("RegCreateKeyEx(" + detail::utf8Text(m_subKey) + ") failed. Error code: " +
                                        std::to_string(static_cast<int32_t>(rc))).c_str());
        return false;
    }
    HKEY key = new RegKeyHandle{m_root->hive, path, false};
    const bool ok = WriteValue(name, value, key);
    RegCloseHandle(key);
    return ok;
}

bool Registry::DeleteValue(const SLibString& name) {
    checkPath();
    HKEY key = nullptr;
    // Opens a handle of its own and leaves the cached one alone. A key that cannot be opened gives
    // false, so deleting from a missing key is not a success.
    const uint32_t rc = detail::openHandle(m_root, detail::hostWide(m_subKey), key);
    if (rc == platform::kErrorAccessDenied && reportsOn())
        CORVAK_REPORT_MSG("FALSE", ("RegOpenKeyEx(" + detail::utf8Text(m_subKey) + ") failed. Error code: 5").c_str());
    if (rc != platform::kErrorSuccess)
        return false;
    const bool ok = reg::deleteValue(key->hive, key->path, detail::hostWide(name)) == platform::kErrorSuccess;
    RegCloseHandle(key);
    return ok;
}

// The iterator takes over the handle and closes it. If the key cannot be opened it gets null and
// is at its end from the start, so callers need no separate check.
Registry::KeyIterator Registry::EnumSubKeys() {
    checkPath();
    HKEY key = nullptr;
    const uint32_t rc = detail::openHandle(m_root, detail::hostWide(m_subKey), key);
    if (rc == platform::kErrorAccessDenied && reportsOn())
        CORVAK_REPORT_MSG("FALSE", ("RegOpenKeyEx(" + detail::utf8Text(m_subKey) + ") failed. Error code: 5").c_str());
    return KeyIterator(key);
}

// Hands its handle to the iterator in the same way as EnumSubKeys, null after a failure included.
Registry::ValueIterator Registry::EnumValues() {
    checkPath();
    HKEY key = nullptr;
    const uint32_t rc = detail::openHandle(m_root, detail::hostWide(m_subKey), key);
    if (rc == platform::kErrorAccessDenied && reportsOn())
        CORVAK_REPORT_MSG("FALSE", ("RegOpenKeyEx(" + detail::utf8Text(m_subKey) + ") failed. Error code: 5").c_str());
    return ValueIterator(key);
}

// Deletes a key that has no subkeys. One that cannot be opened counts as gone already and gives
// true; one with subkeys is refused, and DeleteKeyRecursive has to empty it first.
bool Registry::DeleteKey() {
    if (!KeyExists())
        return true;
    KeyIterator it = EnumSubKeys();
    // The iterator stands on its first subkey as soon as it is made, so being valid here means
    // that there is at least one.
    if (it) {
        if (reportsOn())
            CORVAK_REPORT_MSG("false", ("DeleteKey: There is subkey inside key " + detail::utf8Text(m_subKey)).c_str());
        return false;
    }
    // The read handle names a key that is going away.
    RegCloseHandle(m_readHandle);
    // Set to null so that the next read opens the key again and the destructor does not close the
    // handle twice.
    m_readHandle = nullptr;
    return reg::deleteKey(m_root->hive, detail::keyPath(m_root, detail::hostWide(m_subKey))) == platform::kErrorSuccess;
}

// Deletes the subkeys depth first, then the key itself if deleteSelf is set; without it the key
// and its values stay. The first failure ends the work, and subkeys deleted before it stay
// deleted.
bool Registry::DeleteKeyRecursive(bool deleteSelf) {
    Registry work(*this);
    if (!work.KeyExists())
        return true;
    // The names are gathered before anything is deleted because the iterator counts by index. With
    // A, B, C, deleting A while standing on it would move B to index 0, and the next step, index
    // 1, would give C.
    std::vector<SLibStringCI> names;
    for (KeyIterator it = work.EnumSubKeys(); it; ++it)
        names.push_back(it.GetKey());
    for (const auto& name : names) {
        SLibString path(m_subKey);
        path += backslash();
        path += name;
        // The path is complete, so the base is empty. The child borrows the root from work, which
        // outlives it.
        Registry child(SLibStringCI(path), SLibStringCI(), work.m_root);
        if (!child.DeleteKeyRecursive(true)) {
            CORVAK_REPORT_MSG("FALSE", "DeleteKeyRecursive: Could not delete subkey recursively");
            return false;
        }
    }
    if (!deleteSelf)
        return true;
    // Dropped so that DeleteKey opens the key afresh and does not rely on a handle from before the
    // deletions.
    RegCloseHandle(m_readHandle);
    m_readHandle = nullptr;
    return DeleteKey();
}

namespace {

// Copies one stored value unchanged (type and data); a missing source value writes an empty
// REG_SZ, as a read of it gives the empty text.
bool copyStoredValue(HKEY dstRoot, const std::wstring& dstKey, const std::wstring& dstName, HKEY srcRoot,
                     const std::wstring& srcKey, const std::wstring& srcName) {
    if (dstRoot == nullptr || srcRoot == nullptr)
        return false;
    reg::Value v;
    // Type and data are taken as stored, with no expansion or size limit, so a REG_EXPAND_SZ keeps
    // its % names.
    if (reg::readValue(srcRoot->hive, detail::keyPath(srcRoot, srcKey), srcName, v) != platform::kErrorSuccess)
        v = reg::Value::string(L"");
    return reg::writeValue(dstRoot->hive, detail::keyPath(dstRoot, dstKey), dstName, v) == platform::kErrorSuccess;
}

} // namespace

namespace {

// Used only to compare paths; the text that is written keeps its case.
std::wstring folded(std::wstring s) {
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return s;
}

// Whether the destination key is the source key or lies below it: such a copy would copy its
// own growing result without end.
bool insideSource(HKEY dstRoot, const std::wstring& dst, HKEY srcRoot, const std::wstring& src) {
    if (dstRoot == nullptr || srcRoot == nullptr || dstRoot->hive != srcRoot->hive)
        return false;
    const std::wstring d = folded(detail::keyPath(dstRoot, dst));
    const std::wstring s = folded(detail::keyPath(srcRoot, src));
    // The backslash test makes A\B lie below A but not AB. An empty source path is the whole hive,
    // which contains every destination in it.
    return d == s || (d.size() > s.size() && d.compare(0, s.size(), s) == 0 && d[s.size()] == L'\\') || s.empty();
}

} // namespace

// Copies the values of a key, then each subkey by calling itself with both paths extended by the
// name. The first failure ends the copy, and what has been written by then stays.
bool Registry::CopyKey(HKEY const& dstRoot, const SLibString& dstKey, HKEY const& srcRoot, const SLibString& srcKey) {
    Registry source(SLibStringCI(srcKey), SLibStringCI(), srcRoot);
    const std::wstring dst = detail::hostWide(dstKey);
    const std::wstring src = detail::hostWide(srcKey);
    // Tested before anything is written, and again at each level of the recursion.
    if (insideSource(dstRoot, dst, srcRoot, src))
        return false;
    for (ValueIterator it = source.EnumValues(); it; ++it) {
        const std::wstring name = detail::hostWide(it.GetName());
        // The iterator supplies only the name, since its text is already converted and expanded;
        // the value is read again to keep its type.
        if (!copyStoredValue(dstRoot, dst, name, srcRoot, src, name))
            return false;
    }
    std::vector<SLibStringCI> names;
    for (KeyIterator it = source.EnumSubKeys(); it; ++it)
        names.push_back(it.GetKey());
    for (const auto& name : names) {
        SLibString d(dstKey), s(srcKey);
        d += backslash();
        d += name;
        s += backslash();
        s += name;
        if (!CopyKey(dstRoot, d, srcRoot, s))
            return false;
    }
    return true;
}

bool Registry::CopyValue(HKEY const& dstRoot, const SLibString& dstKey, const SLibString& dstName, HKEY const& srcRoot,
                         const SLibString& srcKey, const SLibString& srcName) {
    return copyStoredValue(dstRoot, detail::hostWide(dstKey), detail::hostWide(dstName), srcRoot,
                           detail::hostWide(srcKey), detail::hostWide(srcName));
}

void Registry::SetRemoteMachine(SLibString machine) {
    std::wstring name = detail::hostWide(machine);
    // Leading backslashes are dropped, so \\HOST and HOST name the same machine; a name of nothing
    // but backslashes becomes empty.
    const size_t first = name.find_first_not_of(L'\\');
    name = first == std::wstring::npos ? std::wstring() : name.substr(first);
    m_remoteMachine = detail::libFromWide(name);
    HKEY root = nullptr;
    // When the machine is not known the root stays as it was, though m_remoteMachine already holds
    // the new name.
    if (detail::connectRemote(name, root) != platform::kErrorSuccess)
        return;
    if (m_remote)
        RegCloseHandle(m_root);  // the earlier connection is replaced
    m_root = root;
    m_remote = true;
}

void Registry::SetRemoteKeyHandle(HKEY const& root) { m_root = root; }

// ---- iterators ----

namespace {

// Clears ok for a null handle or a failed listing, so that neither is mistaken for a key without
// subkeys.
std::vector<std::wstring> subKeyNames(HKEY key, bool& ok) {
    std::vector<std::wstring> names;
    ok = key != nullptr && reg::enumSubKeys(key->hive, key->path, names) == platform::kErrorSuccess;
    return names;
}

} // namespace

// Takes ownership of the handle and steps to the first subkey at once, so a new iterator stands
// either on an entry or at its end.
Registry::KeyIterator::KeyIterator(HKEY key) : m_enumKey(key) { NextKey(); }

// The copy gets its own handle and the same index, so both go on from the same place
// independently.
Registry::KeyIterator::KeyIterator(const KeyIterator& other)
    : m_name(other.m_name), m_enumKey(detail::duplicateHandle(other.m_enumKey)), m_index(other.m_index) {}

Registry::KeyIterator& Registry::KeyIterator::operator=(const KeyIterator& other) {
    if (this != &other) {
        HKEY key = detail::duplicateHandle(other.m_enumKey);
        RegCloseHandle(m_enumKey);
        m_enumKey = key;
        m_name = other.m_name;
        m_index = other.m_index;
    }
    return *this;
}

Registry::KeyIterator::~KeyIterator() { RegCloseHandle(m_enumKey); }

// A null handle is the mark of the end. The handle is given up here and not in the destructor, so
// an iterator that has run out holds nothing.
void Registry::KeyIterator::finish() {
    RegCloseHandle(m_enumKey);
    m_enumKey = nullptr;
    m_name = SLibStringCI();
}

bool Registry::KeyIterator::NextKey() {
    if (m_enumKey == nullptr)
        return false;
    bool ok = false;
    // The list is fetched again for each step, so keys added or removed in between shift what an
    // index means.
    const std::vector<std::wstring> names = subKeyNames(m_enumKey, ok);
    // The index is checked before the name is looked at. A failed listing, the end of the list and
    // an overlong name all end the enumeration in the same way.
    if (!ok || m_index >= names.size() || names[m_index].size() >= kNameUnits) {
        finish();
        return false;
    }
    m_name = SLibStringCI(detail::libFromWide(names[m_index]));
    // m_index is the entry to read next, one ahead of the one that m_name shows.
    ++m_index;
    return true;
}

// Moves the position and the handle over from other, which is left at its end with nothing to
// close.
void Registry::KeyIterator::consume(KeyIterator& other) {
    if (m_enumKey != nullptr)
        CORVAK_REPORT_MSG("m_enumKey == NULL",
                          "You are consuming into a non-empty KeyIterator. This will leak the REG_HANDLE.");
    RegCloseHandle(m_enumKey);  // the handle is closed, not leaked
    m_enumKey = other.m_enumKey;
    m_index = other.m_index;
    m_name = other.m_name;
    other.m_enumKey = nullptr;
}

// Passes the handle to the caller, who must close it; the iterator is then at its end and its
// destructor frees nothing.
HKEY Registry::KeyIterator::detach() noexcept { return std::exchange(m_enumKey, nullptr); }

// Like KeyIterator, owns the handle and reads the first value at once.
Registry::ValueIterator::ValueIterator(HKEY key) : m_enumValue(key) { NextValue(); }

Registry::ValueIterator::ValueIterator(const ValueIterator& other)
    : m_name(other.m_name), m_value(other.m_value), m_enumValue(detail::duplicateHandle(other.m_enumValue)),
      m_index(other.m_index) {}

Registry::ValueIterator& Registry::ValueIterator::operator=(const ValueIterator& other) {
    if (this != &other) {
        // Duplicated before the old handle is closed, so a failed allocation leaves the iterator
        // usable.
        HKEY key = detail::duplicateHandle(other.m_enumValue);
        RegCloseHandle(m_enumValue);
        m_enumValue = key;
        m_name = other.m_name;
        m_value = other.m_value;
        m_index = other.m_index;
    }
    return *this;
}

Registry::ValueIterator::~ValueIterator() { RegCloseHandle(m_enumValue); }

void Registry::ValueIterator::finish() {
    RegCloseHandle(m_enumValue);
    m_enumValue = nullptr;
    m_name = SLibStringCI();
    m_value = SLibString();
}

bool Registry::ValueIterator::NextValue() {
    if (m_enumValue == nullptr)
        return false;
    std::vector<std::wstring> names;
    reg::Value v;
    // The conditions run in this order because each needs the one before: the list has to be there
    // before the index is checked, and the index before the name is used. A value that cannot be
    // read or takes more than kQueryBytes ends the enumeration too.
    if (reg::enumValues(m_enumValue->hive, m_enumValue->path, names) != platform::kErrorSuccess ||
        m_index >= names.size() || names[m_index].size() >= kNameUnits ||
        reg::readValue(m_enumValue->hive, m_enumValue->path, names[m_index], v) != platform::kErrorSuccess ||
        storedBytes(v) > kQueryBytes) {
        finish();
        return false;
    }
    bool expandFailure = false;
    const std::wstring text = valueText(v, expandFailure);
    // An expansion that does not fit is reported but does not end the enumeration; the entry
    // appears with its name and an empty value.
    if (expandFailure)
        CORVAK_REPORT_MSG("numChars && numChars <= MAX_PATH",
                          "Registry::ValueIterator::NextValue: Buffer is not big enough to accomodate expanded "
                          "string from registry");
    m_name = SLibStringCI(detail::libFromWide(names[m_index]));
    m_value = detail::libFromWide(text);
    ++m_index;
    return true;
}

void Registry::ValueIterator::consume(ValueIterator& other) {
    if (m_enumValue != nullptr)
        CORVAK_REPORT_MSG("m_enumValue == NULL",
                          "You are consuming into a non empty ValueIterator. This will leak the REG_HANDLE.");
    RegCloseHandle(m_enumValue);
    m_enumValue = other.m_enumValue;
    m_index = other.m_index;
    m_name = other.m_name;
    m_value = other.m_value;
    // The handle now has its owner here; leaving it in other as well would have both destructors
    // delete it.
    other.m_enumValue = nullptr;
}

HKEY Registry::ValueIterator::detach() noexcept { return std::exchange(m_enumValue, nullptr); }

} // namespace CORVAK_NAMESPACE
