// InstallRegistry.cpp — CInstallRegistry over the machine database's registry.
//
// An open key is a record of where the key lives (hive, path below it, view): the registry
// here is addressed by path, so a "handle" needs no operating-system resource, and a copy of
// an object owns its own record of the same key. Every value operation is one registry call
// on that location.
#include <zavrel/windows/InstallRegistry.h>

#include <platform/Registry.h>
#include <platform/WindowsErrors.h>

#include <zavrel/shared/Path.h>

#include <cwchar>
#include <cwctype>
#include <optional>

namespace reg = platform::registry;

// The body behind the HKEY pointer type. A predefined hive is a plain number cast to that pointer,
// with no record behind it, so isPredefined must be asked before any member is read through an
// HKEY.
struct HKEY__ {
    reg::Hive hive;
    // Without a leading backslash; empty means the hive itself, which is why code that appends a
    // sub-key name tests for empty first.
    std::wstring path;
    reg::View view;
};

namespace {

using platform::kErrorAccessDenied;
using platform::kErrorFileNotFound;
using platform::kErrorInvalidParameter;
using platform::kErrorSuccess;

struct HiveName {
    const wchar_t* name;
    HKEY key;
};

// Tried in this order; only the full names are accepted.
const HiveName kHiveNames[] = {
    {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {L"HKEY_USERS", HKEY_USERS},
    {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},     {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {L"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
    {L"HKEY_DYN_DATA", HKEY_DYN_DATA},
};

// Covers the seven values 0x80000000 to 0x80000006, one for each entry of kHiveNames. Anything
// else that is not null is taken as a pointer to an HKEY__ record.
bool isPredefined(HKEY key) {
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    return value >= 0x80000000u && value <= 0x80000006u;
}

// The registry's hive for a predefined key; the configuration, performance and dynamic-data
// hives hold nothing here.
std::optional<reg::Hive> hiveOf(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) return reg::Hive::LocalMachine;
    if (key == HKEY_CURRENT_USER) return reg::Hive::CurrentUser;
    if (key == HKEY_CLASSES_ROOT) return reg::Hive::ClassesRoot;
    if (key == HKEY_USERS) return reg::Hive::Users;
    // A hive that HiveStr2HKEY accepts by name can still end here; openBelow then reports it as
    // not found instead of as an invalid parameter.
    return std::nullopt;
}

bool sameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) return false;
    return true;
}

// UTF-16 code units of a text: characters beyond the basic plane become surrogate pairs.
void appendUnits(std::u16string& units, std::wstring_view text) {
    for (const wchar_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        // Example: U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and its lower
        // ten bits 0x200 give 0xDE00. A lone surrogate is not in this range and passes through as
        // one unit.
        if (code > 0xFFFF && code <= 0x10FFFF) {
            units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(code);
        }
    }
}

// The characters of units up to the first NUL, surrogate pairs joined.
std::wstring textOf(std::u16string_view units) {
    std::wstring text;
    for (std::size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        std::uint32_t code = units[i];
        // Both halves must be present and in order, otherwise the unit is kept as a character of
        // its own. The increment in the next line consumes the low half: 0xD83D 0xDE00 becomes
        // 0x1F600.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        text += static_cast<wchar_t>(code);
    }
    return text;
}

// A value's data as Windows lays it out: UTF-16 units and the size in bytes.
struct RawData {
    std::u16string units;
    // Kept apart from the units because binary data may have an odd length: three bytes fill two
    // units, yet the size is 3.
    DWORD size = 0;
};

// Gives every type one common layout, so that the getters can read a value as text, number or list
// whatever type it was stored with. The string types leave the switch to have their size computed
// from the units; numbers and binary data set it themselves.
RawData rawOf(const reg::Value& value) {
    RawData raw;
    switch (value.type) {
        case reg::ValueType::String:
        case reg::ValueType::ExpandString:
            appendUnits(raw.units, value.text);
            // The terminator counts towards the size: "AB" is three units, 6 bytes.
            raw.units += u'\0';
            break;
        case reg::ValueType::MultiString:
            for (const auto& text : value.texts) {
                appendUnits(raw.units, text);
                raw.units += u'\0';
            }
            // A second NUL closes the list: "a" and "bc" become a, NUL, b, c, NUL, NUL, 12 bytes.
            // An empty list is this one NUL alone.
            raw.units += u'\0';
            break;
        case reg::ValueType::DWord:
        case reg::ValueType::QWord: {
            const int count = value.type == reg::ValueType::DWord ? 2 : 4;
            // Lowest unit first, the little-endian order of Windows: 0x12345678 becomes 0x5678,
            // 0x1234.
            for (int i = 0; i < count; ++i) raw.units += static_cast<char16_t>((value.number >> (16 * i)) & 0xFFFF);
            raw.size = static_cast<DWORD>(count * 2);
            return raw;
        }
        case reg::ValueType::Binary:
            // The first byte of each pair goes into the low half: 01 02 03 becomes 0x0201, 0x0003.
            // A missing last byte counts as zero.
            for (std::size_t i = 0; i < value.bytes.size(); i += 2)
                raw.units += static_cast<char16_t>(value.bytes[i] | (i + 1 < value.bytes.size() ? value.bytes[i + 1] << 8 : 0));
            raw.size = static_cast<DWORD>(value.bytes.size());
            return raw;
    }
    raw.size = static_cast<DWORD>(raw.units.size() * 2);
    return raw;
}

// The strings of multi-string data: every NUL-terminated string that begins before the data's
// last unit, empty strings between two NULs included.
std::vector<std::wstring> splitMultiString(std::u16string_view units) {
    std::vector<std::wstring> texts;
    if (units.empty()) return texts;
    std::size_t begin = 0;
    // The last unit is the NUL that closes the list, so no string begins there. For a, NUL, b, c,
    // NUL, NUL the starts are 0 and 2; the next one, 5, ends the loop. The test for empty units
    // above keeps the subtraction from wrapping round.
    while (begin < units.size() - 1) {
        const std::wstring text = textOf(units.substr(begin));
        texts.push_back(text);
        const auto end = units.find(u'\0', begin);
        // Data that lacks its final NUL: the text just added ran to the end of the units, so
        // nothing follows it.
        if (end == std::u16string_view::npos) break;
        begin = end + 1;
    }
    return texts;
}

std::unique_ptr<HKEY__> copyOf(const std::unique_ptr<HKEY__>& key) {
    return key ? std::make_unique<HKEY__>(*key) : nullptr;
}

}  // namespace

CInstallRegistry::CInstallRegistry() = default;

// The records are duplicated, not shared, so closing or reopening one object leaves the other's
// key open. Enumeration positions and name lists come along too, and a copy goes on with a walk
// where the original stood.
CInstallRegistry::CInstallRegistry(const CInstallRegistry& other)
    : root_(copyOf(other.root_)),
      key_(copyOf(other.key_)),
      keyPath_(other.keyPath_),
      lastValueType_(other.lastValueType_),
      keyIndex_(other.keyIndex_),
      valueIndex_(other.valueIndex_),
      keyNames_(other.keyNames_),
      valueNames_(other.valueNames_) {}

CInstallRegistry& CInstallRegistry::operator=(const CInstallRegistry& other) {
    if (this != &other) {
        // Everything is copied before a member changes, so an exception here leaves this object as
        // it was. The old records end up in the local copy and are freed with it.
        CInstallRegistry copy(other);
        std::swap(root_, copy.root_);
        std::swap(key_, copy.key_);
        keyPath_ = copy.keyPath_;
        lastValueType_ = copy.lastValueType_;
        keyIndex_ = copy.keyIndex_;
        valueIndex_ = copy.valueIndex_;
        keyNames_ = std::move(copy.keyNames_);
        valueNames_ = std::move(copy.valueNames_);
    }
    return *this;
}

CInstallRegistry::~CInstallRegistry() = default;

// Only the records go; keyPath_ and the enumeration state stay. Value operations then fail with
// ERROR_INVALID_HANDLE until a key is opened again.
void CInstallRegistry::CloseKeys() {
    root_.reset();
    key_.reset();
}

bool CInstallRegistry::HiveStr2HKEY(const CString& name, HKEY& hive) {
    for (const auto& entry : kHiveNames) {
        if (sameIgnoringCase(name.str(), entry.name)) {
            hive = entry.key;
            return true;
        }
    }
    hive = nullptr;
    return false;
}

bool CInstallRegistry::HiveHKEY2Str(HKEY hive, CString& name) {
    name.Empty();
    for (const auto& entry : kHiveNames) {
        if (entry.key == hive) {
            name = CString(entry.name);
            return true;
        }
    }
    return false;
}

// Splits at the first backslash: "HKEY_USERS\A\B" gives the hive and "A\B". The backslash is
// required, so a hive name alone is refused, while "HKEY_USERS\" gives an empty sub-path.
bool CInstallRegistry::splitFullPath(const CString& fullPath, HKEY& hive, CString& subPath) {
    const int slash = fullPath.Find(L'\\');
    if (slash < 0 || !HiveStr2HKEY(fullPath.Left(slash), hive)) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    subPath = fullPath.Mid(slash + 1);
    return true;
}

// The one place where a key gets opened or created. The members change only after the registry
// call has succeeded, and the result is left as the last error. Of `access` only the two view
// flags are looked at.
bool CInstallRegistry::openBelow(HKEY root, const CString& subPath, DWORD access, bool create) {
    if (root == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The 64-bit flag wins when both are given. With neither, a key below an open key takes over
    // that key's view, and one below a predefined hive gets the 64-bit view.
    const std::optional<reg::View> askedView = (access & KEY_WOW64_64KEY) != 0   ? std::optional(reg::View::Registry64)
                                               : (access & KEY_WOW64_32KEY) != 0 ? std::optional(reg::View::Registry32)
                                                                                 : std::nullopt;
    HKEY__ location{reg::Hive::LocalMachine, subPath.str(), askedView.value_or(reg::View::Registry64)};
    if (isPredefined(root)) {
        const auto hive = hiveOf(root);
        if (!hive) {
            SetLastError(kErrorFileNotFound);
            return false;
        }
        location.hive = *hive;
    } else {
        location.hive = root->hive;
        if (!askedView) location.view = root->view;
        // "A" below "Software" becomes "Software\A"; an empty sub-path reopens the root's own
        // location without a trailing backslash.
        if (!root->path.empty()) location.path = subPath.IsEmpty() ? root->path : root->path + L"\\" + subPath.str();
    }
    const DWORD result = create ? reg::createKey(location.hive, location.path, location.view)
                                : reg::openKey(location.hive, location.path, location.view);
    SetLastError(result);
    // Denied access on opening is thrown as a long, not returned, so callers of the opening
    // methods must expect both. A denied creation just returns false.
    if (result == kErrorAccessDenied && !create) throw static_cast<long>(kErrorAccessDenied);
    if (result != kErrorSuccess) return false;
    key_ = std::make_unique<HKEY__>(std::move(location));
    keyPath_.Empty();
    // The full name is built only below a predefined hive; below an open key, keyPath_ holds the
    // sub-path alone.
    if (isPredefined(root)) {
        HiveHKEY2Str(root, keyPath_);
        keyPath_ += L'\\';
    }
    keyPath_ += subPath;
    // An index of 0 makes the next enumeration read the names afresh; otherwise it would go on
    // through the former key's list.
    keyIndex_ = 0;
    valueIndex_ = 0;
    return true;
}

// Since key_ is moved out first, a failed or throwing open leaves this object with no key, not
// with the former one.
bool CInstallRegistry::reopenBelow(HKEY root, const CString& subPath, DWORD access, bool create) {
    // The root may be this object's own key: it is let go only after the open used it.
    const std::unique_ptr<HKEY__> previous = std::move(key_);
    root_.reset();
    return openBelow(root, subPath, access, create);
}

bool CInstallRegistry::OpenKey(HKEY root, const CString& subPath, DWORD access) {
    return reopenBelow(root, subPath, access, false);
}

bool CInstallRegistry::OpenKey(const CString& fullPath, DWORD access) {
    // Closing comes before the path is checked, so a malformed path also leaves no key open.
    CloseKeys();
    HKEY hive = nullptr;
    CString subPath;
    return splitFullPath(fullPath, hive, subPath) && openBelow(hive, subPath, access, false);
}

bool CInstallRegistry::CreateKey(HKEY root, const CString& subPath) {
    return reopenBelow(root, subPath, KEY_ALL_ACCESS, true);
}

bool CInstallRegistry::CreateKey(HKEY root, const CString& subPath, bool use64BitView) {
    // False does not ask for the 32-bit view; it leaves the choice to openBelow, which follows the
    // root.
    return reopenBelow(root, subPath, use64BitView ? KEY_ALL_ACCESS | KEY_WOW64_64KEY : KEY_ALL_ACCESS, true);
}

bool CInstallRegistry::CreateKey(const CString& fullPath) {
    CloseKeys();
    HKEY hive = nullptr;
    CString subPath;
    return splitFullPath(fullPath, hive, subPath) && openBelow(hive, subPath, KEY_ALL_ACCESS, true);
}

// Opens the key as this object's own, because DeleteSubKeys works on key_. The key's deletion is
// tried even when a sub-key remained, and afterwards key_ still records the deleted location.
bool CInstallRegistry::DeleteKey(HKEY root, const CString& subPath) {
    if (!reopenBelow(root, subPath, KEY_READ, false)) return false;
    const bool subKeysGone = DeleteSubKeys();
    const bool keyGone = reg::deleteKey(key_->hive, key_->path, key_->view) == kErrorSuccess;
    return subKeysGone && keyGone;
}

bool CInstallRegistry::DeleteKey(const CString& fullPath) {
    HKEY hive = nullptr;
    CString subPath;
    // A malformed path returns before anything is closed, so the key open until now stays open.
    if (!splitFullPath(fullPath, hive, subPath)) return false;
    return DeleteKey(hive, subPath);
}

// One walk, bottom-up: the sub-key names are read once and each sub-key is emptied and deleted
// in turn, so the work grows with the number of keys. A sub-key that cannot be deleted makes
// the result false; the others are still deleted.
bool CInstallRegistry::DeleteSubKeys() {
    bool result = true;
    std::vector<std::wstring> names;
    const DWORD listed = reg::enumSubKeys(key_->hive, key_->path, names, key_->view);
    if (listed != kErrorSuccess) {
        SetLastError(listed);
        return result;
    }
    for (const auto& name : names) {
        CInstallRegistry child;
        // The child is opened below this key's record and so inherits its hive and view. The
        // recursive call stands left of && so that it runs even after an earlier sub-key has made
        // the result false.
        if (child.openBelow(key_.get(), CString(name), KEY_READ, false)) result = child.DeleteSubKeys() && result;
        const std::wstring childPath = key_->path.empty() ? name : key_->path + L"\\" + name;
        result = reg::deleteKey(key_->hive, childPath, key_->view) == kErrorSuccess && result;
    }
    // Replaces whatever the child opens left as last error, also when a deletion failed; the
    // return value alone tells about that.
    SetLastError(ERROR_NO_MORE_ITEMS);
    return result;
}

namespace {

// Reads a value of the open key, leaving the result as the thread's last error.
bool readOpenValue(const HKEY__* key, const CString& name, reg::Value& value) {
    const DWORD result = key == nullptr ? ERROR_INVALID_HANDLE : reg::readValue(key->hive, key->path, name.str(), value, key->view);
    SetLastError(result);
    return result == kErrorSuccess;
}

bool writeOpenValue(const HKEY__* key, const CString& name, const reg::Value& value) {
    const DWORD result = key == nullptr ? ERROR_INVALID_HANDLE : reg::writeValue(key->hive, key->path, name.str(), value, key->view);
    SetLastError(result);
    return result == kErrorSuccess;
}

}  // namespace

bool CInstallRegistry::GetString(const CString& name, CString& value) {
    reg::Value read;
    if (!readOpenValue(key_.get(), name, read)) return false;
    lastValueType_ = static_cast<DWORD>(read.type);
    // Text is cut at its first NUL. Other types are read through their raw units: a multi-string
    // yields its first string, and a number's units are taken as characters.
    if (read.type == reg::ValueType::String || read.type == reg::ValueType::ExpandString)
        value = CString(read.text.substr(0, read.text.find(L'\0')));
    else
        value = CString(textOf(rawOf(read).units));
    return true;
}

bool CInstallRegistry::GetPathString(const CString& name, CString& value) {
    CString text;
    if (!GetString(name, text)) return false;
    // lastValueType_ was set by the GetString call just above. Types other than the two string
    // types are refused with `value` untouched, although the last error still says success.
    if (lastValueType_ == REG_SZ) {
        value = text;
        return true;
    }
    if (lastValueType_ != REG_EXPAND_SZ) return false;
    value = CString(PocoWrapper::Path::expand(text.str()));
    return true;
}

bool CInstallRegistry::SetString(const CString& name, const CString& value, bool expandable) {
    return writeOpenValue(key_.get(), name,
                          reg::Value::string(value.str(), expandable ? reg::ValueType::ExpandString : reg::ValueType::String));
}

bool CInstallRegistry::GetDWord(const CString& name, DWORD* value) {
    reg::Value read;
    if (!readOpenValue(key_.get(), name, read)) return false;
    lastValueType_ = static_cast<DWORD>(read.type);
    const RawData raw = rawOf(read);
    // The size decides, not the type: the string "A" takes 4 bytes with its terminator and reads
    // as 65, while a 64-bit number is refused.
    if (raw.size > 4) {
        SetLastError(ERROR_MORE_DATA);
        return false;
    }
    DWORD number = 0;
    for (std::size_t i = 0; i < raw.units.size() && i < 2; ++i) number |= static_cast<DWORD>(raw.units[i]) << (16 * i);
    // Keeps only the bytes that exist: for size 3 the mask is 0xFFFFFF. Size 4 must stay out,
    // since shifting a 32-bit one by 32 is undefined.
    if (raw.size < 4) number &= raw.size == 0 ? 0u : (1u << (8 * raw.size)) - 1;
    if (value != nullptr) *value = number;
    return true;
}

bool CInstallRegistry::SetDWord(const CString& name, DWORD value) {
    return writeOpenValue(key_.get(), name, reg::Value::dword(value));
}

bool CInstallRegistry::GetMultiString(const CString& name, CStringArray& values) {
    // Emptied before the read, so a failure never leaves old entries behind. A plain string comes
    // back as a list of one.
    values.RemoveAll();
    reg::Value read;
    if (!readOpenValue(key_.get(), name, read)) return false;
    lastValueType_ = static_cast<DWORD>(read.type);
    for (const auto& text : splitMultiString(rawOf(read).units)) values.Add(CString(text));
    return true;
}

bool CInstallRegistry::SetMultiString(const CString& name, CStringArray& values) {
    lastValueType_ = 0;
    std::vector<std::wstring> texts;
    for (int i = 0; i < values.GetSize(); ++i) texts.push_back(values.GetAt(i).str());
    return writeOpenValue(key_.get(), name, reg::Value::multiString(std::move(texts)));
}

// Each output pointer may be null. The text stops at the first NUL but the size covers all data
// with its terminators, so "AB" reports 6. Unlike the other getters, this one leaves
// lastValueType_ alone.
bool CInstallRegistry::GetValue(const CString& name, CString* data, DWORD* type, DWORD* size) {
    reg::Value read;
    if (!readOpenValue(key_.get(), name, read)) return false;
    const RawData raw = rawOf(read);
    if (data != nullptr) *data = CString(textOf(raw.units));
    if (type != nullptr) *type = static_cast<DWORD>(read.type);
    if (size != nullptr) *size = raw.size;
    return true;
}

bool CInstallRegistry::SetValue(const CString& name, const wchar_t* data, DWORD type, DWORD size) {
    std::u16string units;
    // `size` counts bytes of UTF-16, while each wchar_t of `data` supplies one unit from its low
    // 16 bits. The caller must provide (size + 1) / 2 characters: size 3 reads two.
    for (DWORD i = 0; data != nullptr && i < (size + 1) / 2; ++i) units += static_cast<char16_t>(data[i] & 0xFFFF);
    // Units past the end read as zero, so null data with the right size stores the number 0 or
    // zero bytes.
    auto unitAt = [&](std::size_t i) -> std::uint64_t { return i < units.size() ? units[i] : 0; };
    reg::Value value;
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            value = reg::Value::string(textOf(units), type == REG_SZ ? reg::ValueType::String : reg::ValueType::ExpandString);
            break;
        case REG_MULTI_SZ: value = reg::Value::multiString(splitMultiString(units)); break;
        case REG_DWORD:
        case REG_QWORD: {
            if (size != (type == REG_DWORD ? 4u : 8u)) {
                SetLastError(kErrorInvalidParameter);
                return false;
            }
            std::uint64_t number = 0;
            for (std::size_t i = 0; i < size / 2; ++i) number |= unitAt(i) << (16 * i);
            value = type == REG_DWORD ? reg::Value::dword(static_cast<std::uint32_t>(number)) : reg::Value::qword(number);
            break;
        }
        case REG_BINARY: {
            std::vector<std::uint8_t> bytes;
            // Low byte first, the reverse of rawOf: unit 0x0201 gives 01, then 02.
            for (DWORD i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(unitAt(i / 2) >> (8 * (i % 2))));
            value = reg::Value::binary(std::move(bytes));
            break;
        }
        default: SetLastError(kErrorInvalidParameter); return false;
    }
    return writeOpenValue(key_.get(), name, value);
}

bool CInstallRegistry::DeleteValue(const CString& name) {
    const DWORD result = key_ ? reg::deleteValue(key_->hive, key_->path, name.str(), key_->view) : ERROR_INVALID_HANDLE;
    SetLastError(result);
    return result == kErrorSuccess;
}

namespace {

// The next name of an enumeration: the names are read when the walk starts at 0 and the index
// advances on every call, also past the end.
bool nextName(const HKEY__* key, bool subKeys, std::vector<std::wstring>& names, DWORD& index, CString& name) {
    if (key == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The list is a snapshot: keys or values deleted during the walk do not shift it, and new ones
    // appear only after a restart. A failed listing leaves the index at 0, so the next call tries
    // again.
    if (index == 0) {
        const DWORD listed = subKeys ? reg::enumSubKeys(key->hive, key->path, names, key->view)
                                     : reg::enumValues(key->hive, key->path, names, key->view);
        if (listed != kErrorSuccess) {
            SetLastError(listed);
            return false;
        }
    }
    // Advancing past the end matters for an empty list: with the index still 0, the next call
    // would read the names again.
    const DWORD at = index++;
    if (at >= names.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return false;
    }
    name = CString(names[at]);
    return true;
}

}  // namespace

// Sub-keys and values have separate lists and indexes, so the two walks can be interleaved on one
// object.
bool CInstallRegistry::EnumKeys(CString& name, bool restart) {
    if (restart) keyIndex_ = 0;
    return nextName(key_.get(), true, keyNames_, keyIndex_, name);
}

bool CInstallRegistry::EnumValues(CString& name, bool restart) {
    if (restart) valueIndex_ = 0;
    return nextName(key_.get(), false, valueNames_, valueIndex_, name);
}

// Works on an object of its own. An empty result can mean a missing key, a missing value or an
// empty text; denied access still leaves as the long thrown by openBelow.
CString CInstallRegistry::searchRegistry(CString keyPath, CString valueName, CString searchType) {
    const long type = std::wcstol(searchType.GetString(), nullptr, 10);
    const DWORD access = (type & RegistrySearchType_64bit) != 0 ? KEY_READ | KEY_WOW64_64KEY : KEY_READ;
    CInstallRegistry registry;
    if (!registry.OpenKey(keyPath, access)) return CString();
    CString data;
    DWORD valueType = 0;
    DWORD size = 0;
    if (!registry.GetValue(valueName, &data, &valueType, &size)) return CString();
    if (valueType == REG_DWORD) {
        DWORD number = 0;
        if (!registry.GetDWord(valueName, &number)) return CString();
        // Shown as signed decimal: 0xFFFFFFFF becomes "-1".
        return CString(std::to_wstring(static_cast<std::int32_t>(number)));
    }
    return data;
}
