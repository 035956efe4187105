// MetabaseHandler.cpp — the metabase operations over the Admin Base Object: each opens its key,
// works, and closes it again before it answers.
#include "MetabaseHandler.h"

#include <platform/Services.h>

#include <algorithm>

namespace uncategorized {
namespace {

namespace mb = platform::metabase;
using platform::com::HResult;

constexpr std::uint32_t kPermissions = mb::kPermissionRead | mb::kPermissionWrite;
constexpr std::uint32_t kEmptyListBytes = 4;
constexpr std::uint32_t kNameCapacity = 256;
constexpr std::uint32_t kBufferTooSmallCode = 122;

// An HRESULT signals failure through its sign bit, so S_FALSE (1) passes as success here.
bool failed(HResult result) { return result < 0; }
// An HRESULT wrapping a Win32 error carries the error code in its low 16 bits: 0x80070094 gives
// 0x94, which is 148, the busy code.
std::uint32_t low16(HResult result) { return static_cast<std::uint32_t>(result) & 0xFFFF; }

/// The comma-separated field `index` of a text, or nothing when it has fewer fields.
bool fieldOf(const std::wstring& text, int index, std::wstring& field) {
    // Each pass moves `start` just past the next comma. For "a,b,c" and index 1, `start` becomes
    // 2, the next comma is at 3, and the field is "b". An empty field still counts as present, so
    // "a,,b" answers true with "" for index 1.
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const std::size_t comma = text.find(L',', start);
        if (comma == std::wstring::npos) return false;
        start = comma + 1;
    }
    const std::size_t end = text.find(L',', start);
    field = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    return true;
}

}  // namespace

CAutoCoInitialize::~CAutoCoInitialize() {
    if (initialized_) platform::com::uninitialize();
}

// Keeps this object's share of the thread's COM count at one however often it is called: a second
// successful call is given back at once, because the destructor uninitialises only once.
HResult CAutoCoInitialize::initializeCom() {
    const HResult result = platform::com::initialize(platform::com::Apartment::SingleThreaded);
    // S_OK and S_FALSE both count and are taken back once; a refusal counts nothing.
    if (!initialized_ && platform::com::succeeded(result)) initialized_ = true;
    else if (initialized_ && platform::com::succeeded(result)) platform::com::uninitialize();
    return result;
}

// The open key is closed while the Admin Base Object still exists, and the object is released
// before the base class destructor uninitialises COM. Reversing either step would call into
// something already gone.
CMetabaseHandler::~CMetabaseHandler() {
    if (keyOpen_) CloseKey();
    adminBase_.reset();
}

// Judges only the low 16 bits, so every other answer, success or failure, goes straight back to
// the caller. Against a metabase that stays busy it makes 10 calls and 10 pauses of 3000 ms, so it
// can block for 30 seconds plus the calls themselves, then returns the last busy answer.
template <typename Call>
HResult CMetabaseHandler::retryWhileBusy(Call&& call) {
    HResult result = call();
    for (int attempt = 1;; ++attempt) {
        if (low16(result) != kBusyCode) return result;
        platform::services::waitClock().sleepMs(kRetryPauseMs);
        if (attempt == kRetryLimit) return result;
        result = call();
    }
}

bool CMetabaseHandler::Init() {
    // The answer is not checked: a thread already initialised with another apartment model refuses
    // this call although COM is usable there. Whether the object can be created decides the
    // result.
    initializeCom();
    std::shared_ptr<mb::AdminBase> created;
    const HResult result = mb::createAdminBase(mb::kContextAll, created);
    if (failed(result) || !created) return false;
    // Assigned only after success, so a failed repeat of Init leaves an earlier object in place.
    adminBase_ = std::move(created);
    return true;
}

bool CMetabaseHandler::OpenKey(const std::wstring& path, bool create) {
    // The handler has room for one handle, so a second open is refused rather than overwriting the
    // first, which could then no longer be closed.
    if (keyOpen_ || !adminBase_) return false;
    std::uint32_t handle = 0;
    HResult result = retryWhileBusy(
        [&] { return adminBase_->OpenKey(mb::kMasterRootHandle, path, kPermissions, kOpenTimeoutMs, handle); });
    if (result == mb::kPathNotFound && create) {
        // Split after the top key (/LM of /LM/W3SVC/1/ROOT/App) and add the rest below it in one call.
        const std::size_t slash = path.size() > 1 ? path.find(L'/', 1) : std::wstring::npos;
        // A path that is only a top key, such as /LM, has no key above it to add it to, so it is
        // not created.
        if (slash == std::wstring::npos) return false;
        const std::wstring top = path.substr(0, slash);
        const std::wstring rest = path.substr(slash);
        // For /LM/W3SVC/1/ROOT/App, `top` is /LM and `rest` is /W3SVC/1/ROOT/App. Both nested
        // calls pass `create` as false, so the recursion goes one level deep, and /LM must be
        // closed before the full path can be opened.
        if (!OpenKey(top, false)) return false;
        const HResult added = adminBase_->AddKey(keyHandle_, rest);
        if (!CloseKey() || failed(added)) return false;
        return OpenKey(path, false);
    }
    if (failed(result)) return false;
    keyOpen_ = true;
    keyHandle_ = handle;
    return true;
}

bool CMetabaseHandler::CloseKey() {
    if (!keyOpen_) return false;
    // Cleared before the call, so the key counts as closed even when the close fails: the handle
    // is not closed twice and the next OpenKey is not blocked.
    keyOpen_ = false;
    return !failed(adminBase_->CloseKey(keyHandle_));
}

bool CMetabaseHandler::SaveData() {
    if (!adminBase_) return false;
    return !failed(retryWhileBusy([&] { return adminBase_->SaveData(); }));
}

bool CMetabaseHandler::GetString(const std::wstring& path, std::uint32_t identifier, std::wstring& text,
                                 std::uint32_t& attributes, std::uint32_t& userType) {
    if (!OpenKey(path, false)) return false;
    mb::MetadataRecord record{identifier, 0, 0, mb::StringData, 0, nullptr, 0};
    std::uint32_t required = 0;
    // The first call passes no buffer and only learns the size through `required`; the second one
    // fetches the data. The attributes in the record are 0, so inheritance is not asked for.
    HResult result = adminBase_->GetData(keyHandle_, L"", record, required);
    if (result == mb::kInsufficientBuffer) {
        std::vector<std::uint8_t> buffer(required);
        record.data = buffer.data();
        record.dataLength = required;
        result = adminBase_->GetData(keyHandle_, L"", record, required);
        if (!failed(result)) {
            // The length the call reports back replaces the size asked for, so only bytes that
            // were delivered are decoded.
            buffer.resize(record.dataLength);
            const auto texts = mb::textsOf(buffer, false);
            text = texts.empty() ? std::wstring() : texts.front();
            attributes = record.attributes;
            userType = record.userType;
        }
    }
    CloseKey();
    return !failed(result);
}

bool CMetabaseHandler::GetDWord(const std::wstring& path, std::uint32_t identifier, std::uint32_t& value,
                                std::uint32_t& attributes, std::uint32_t& userType) {
    if (!OpenKey(path, false)) return false;
    std::uint8_t bytes[4] = {};
    mb::MetadataRecord record{identifier, 0, 0, mb::DWordData, sizeof bytes, bytes, 0};
    std::uint32_t required = 0;
    const HResult result = adminBase_->GetData(keyHandle_, L"", record, required);
    CloseKey();
    if (failed(result)) return false;
    // The bytes are stored lowest first: 0x10, 0x27, 0, 0 give 0x2710, which is 10000. The top
    // byte is widened to unsigned before the shift, as shifting it as an int could reach the sign
    // bit.
    value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    attributes = record.attributes;
    userType = record.userType;
    return true;
}

bool CMetabaseHandler::GetMultiSz(const std::wstring& path, std::uint32_t identifier, std::uint32_t& attributes,
                                  std::uint32_t& userType, std::vector<std::wstring>& list) {
    if (!OpenKey(path, false)) return false;
    // The inherit attribute lets the call answer with a value from a key above. The attributes
    // handed back then tell the two cases apart, which AddToMultiSz and RemoveFromMultiSz rely on.
    mb::MetadataRecord record{identifier, mb::kAttributeInherit, 2, mb::MultiStringData, 0, nullptr, 0};
    std::uint32_t required = 0;
    HResult result = adminBase_->GetData(keyHandle_, L"", record, required);
    // The sizing call has to answer "buffer too small"; any other answer, a missing value
    // included, ends the read with the outputs untouched.
    if (low16(result) != kBufferTooSmallCode) {
        CloseKey();
        return false;
    }
    std::vector<std::uint8_t> buffer(required);
    record.data = buffer.data();
    record.dataLength = required;
    result = adminBase_->GetData(keyHandle_, L"", record, required);
    const bool closed = CloseKey();
    if (failed(result) || !closed) return false;
    buffer.resize(record.dataLength);
    for (auto& text : mb::textsOf(buffer, true)) list.push_back(std::move(text));
    attributes = record.attributes;
    userType = record.userType;
    return true;
}

bool CMetabaseHandler::SetDWord(const std::wstring& path, std::uint32_t identifier, std::uint32_t attributes,
                                std::uint32_t userType, std::uint32_t value) {
    // The creating open runs only when the plain one failed. Either way exactly one key is open
    // afterwards, and the CloseKey below matches it.
    if (!OpenKey(path, false) && !OpenKey(path, true)) return false;
    // Lowest byte first, the order GetDWord reads back.
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    const mb::MetadataRecord record{identifier, attributes, userType, mb::DWordData, 4, bytes, 0};
    const HResult result = adminBase_->SetData(keyHandle_, L"", record);
    const bool closed = CloseKey();
    return closed && !failed(result);
}

bool CMetabaseHandler::SetString(const std::wstring& path, std::uint32_t identifier, std::uint32_t attributes,
                                 std::uint32_t userType, const std::wstring& text) {
    if (!OpenKey(path, false) && !OpenKey(path, true)) return false;
    std::vector<std::uint8_t> bytes;
    mb::appendText(bytes, text);
    // The record only points into `bytes`, so the vector must stay alive and unchanged until
    // SetData returns.
    const mb::MetadataRecord record{identifier, attributes, userType, mb::StringData,
                                    static_cast<std::uint32_t>(bytes.size()), bytes.data(), 0};
    const HResult result = adminBase_->SetData(keyHandle_, L"", record);
    CloseKey();
    return !failed(result);
}

bool CMetabaseHandler::SetMultiSz(const std::wstring& path, std::uint32_t identifier, std::uint32_t attributes,
                                  std::uint32_t userType, const std::vector<std::wstring>& list) {
    if (!OpenKey(path, false) && !OpenKey(path, true)) return false;
    std::vector<std::uint8_t> bytes;
    // An empty list is written as zero bytes alone; otherwise an empty text after the last entry
    // marks the end of the multi-string.
    if (list.empty()) {
        bytes.assign(kEmptyListBytes, 0);
    } else {
        for (const auto& text : list) mb::appendText(bytes, text);
        mb::appendText(bytes, L"");
    }
    const mb::MetadataRecord record{identifier, attributes, userType, mb::MultiStringData,
                                    static_cast<std::uint32_t>(bytes.size()), bytes.data(), 0};
    const HResult result = adminBase_->SetData(keyHandle_, L"", record);
    const bool closed = CloseKey();
    return closed && !failed(result);
}

int CMetabaseHandler::FindInList(const std::wstring& key, int field, const std::vector<std::wstring>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A negative field compares the whole text, commas included.
        if (field < 0) {
            if (list[i] == key) return static_cast<int>(i);
            continue;
        }
        std::wstring piece;
        // Fields 0 to `field` are tried in turn, and a text with fewer fields ends the loop early.
        // With key "b" and field 1, "a,b,c" matches on its second field; with field 0 it does not.
        for (int f = 0; f <= field && fieldOf(list[i], f, piece); ++f)
            if (piece == key) return static_cast<int>(i);
    }
    return -1;
}

bool CMetabaseHandler::AddToMultiSz(const std::wstring& path, std::uint32_t identifier, std::uint32_t attributes,
                                    std::uint32_t userType, const std::wstring& entry, const std::wstring& key,
                                    int field) {
    std::vector<std::wstring> list;
    if (OpenKey(path, false)) {
        // The open only tests whether the key exists. It must be closed again, since GetMultiSz
        // opens the path itself and OpenKey refuses while a key is open.
        CloseKey();
        std::uint32_t storedAttributes = attributes;
        std::uint32_t storedUserType = userType;
        if (GetMultiSz(path, identifier, storedAttributes, storedUserType, list)) {
            // The value read is written to the key itself: it no longer counts as inherited.
            attributes = storedAttributes & ~mb::kAttributeIsInherited;
            userType = storedUserType;
            // With an empty `entry` the list is written back as read, which turns an inherited
            // list into the key's own.
            if (!entry.empty()) {
                const int found = FindInList(key, field, list);
                if (found < 0) list.push_back(entry);
                else list[static_cast<std::size_t>(found)] = entry;
            }
        } else {
            // No list could be read, so the new one starts from `entry` alone and keeps the
            // caller's attributes and user type.
            list.clear();
            if (!entry.empty()) list.push_back(entry);
        }
    } else {
        if (!OpenKey(path, true)) return false;
        if (!entry.empty()) list.push_back(entry);
        CloseKey();
    }
    return SetMultiSz(path, identifier, attributes, userType, list);
}

bool CMetabaseHandler::inheritedFromParent(const std::wstring& path, std::uint32_t identifier,
                                           std::vector<std::wstring>& list) {
    const std::size_t slash = path.find_last_of(L'/');
    // The parent of /LM/W3SVC/1 is /LM/W3SVC. A top key such as /LM has only the master root above
    // it, which is not read.
    if (slash == std::wstring::npos || slash == 0) return false;
    std::uint32_t attributes = 0;
    std::uint32_t userType = 0;
    return GetMultiSz(path.substr(0, slash), identifier, attributes, userType, list);
}

bool CMetabaseHandler::RemoveFromMultiSz(const std::wstring& path, std::uint32_t identifier, const std::wstring& entry,
                                         std::size_t threshold, const std::wstring* replacement) {
    std::uint32_t attributes = 0;
    std::uint32_t userType = 0;
    std::vector<std::wstring> list;
    if (!GetMultiSz(path, identifier, attributes, userType, list)) return true;  // nothing to remove
    // A list the key only inherits is not the key's to change.
    if ((attributes & mb::kAttributeIsInherited) != 0) return true;
    auto first = std::find(list.begin(), list.end(), entry);
    if (first == list.end()) return true;
    // What the entry replaced (or the entry itself, when it was there before) takes the place
    // of the first copy; the other copies go.
    if (replacement != nullptr) *first++ = *replacement;
    list.erase(std::remove(first, list.end(), entry), list.end());
    // Back to inheriting exactly when that loses nothing: no text left, or the texts the key
    // would inherit. A count (the threshold) cannot tell that: a short list may be the key's own.
    (void)threshold;
    std::vector<std::wstring> inherited;
    // The comparison includes the order of the texts. If the parent's list cannot be read, the
    // rest is written back as the key's own.
    if (list.empty() || (inheritedFromParent(path, identifier, inherited) && inherited == list))
        return DeleteData(path, identifier);
    return SetMultiSz(path, identifier, attributes, userType, list);
}

bool CMetabaseHandler::openKeyHoldsData() {
    mb::MetadataRecord record{};
    std::uint32_t required = 0;
    // Any answer except "no more items" counts as data, errors and a too small buffer included, so
    // a key is pruned only when it is known to hold none.
    return adminBase_->EnumData(keyHandle_, L"", record, 0, required) != mb::kNoMoreItems;
}

bool CMetabaseHandler::DeleteData(const std::wstring& path, std::uint32_t identifier) {
    if (!adminBase_) return false;
    std::uint32_t probe = 0;
    // Opened directly instead of through OpenKey, whose plain false would not tell a missing key
    // from a real failure.
    const HResult opened = retryWhileBusy(
        [&] { return adminBase_->OpenKey(mb::kMasterRootHandle, path, kPermissions, kOpenTimeoutMs, probe); });
    if (opened == mb::kPathNotFound) return true;  // the key is gone, and its value with it
    if (failed(opened)) return false;
    keyOpen_ = true;
    keyHandle_ = probe;
    const HResult deleted = adminBase_->DeleteData(keyHandle_, L"", identifier, mb::AllData);
    if (failed(deleted)) {
        // A value that is not there is no failure, and deleting nothing prunes nothing: an
        // empty key without it is not this call's to remove.
        CloseKey();
        return deleted == mb::kDataNotFound;
    }
    if (openKeyHoldsData()) {
        CloseKey();
        return true;
    }
    // The key holds no data: remove it, and each key above it left without data and sub-keys.
    std::wstring current = path;
    // Each pass starts with `current` open and known to hold no data. If /LM/W3SVC/1/ROOT/App has
    // no sub-keys either, it is closed, /LM/W3SVC/1/ROOT is opened and /App is deleted from it;
    // the parent is then examined the same way.
    for (;;) {
        wchar_t name[kNameCapacity] = {};
        // A sub-key, or any other answer than "no more items", stops the pruning and keeps the
        // key.
        if (adminBase_->EnumKeys(keyHandle_, L"", name, kNameCapacity, 0) != mb::kNoMoreItems) {
            CloseKey();
            return true;
        }
        if (!CloseKey()) return false;
        while (!current.empty() && current.back() == L'/') current.pop_back();
        const std::size_t slash = current.find_last_of(L'/');
        if (slash == std::wstring::npos) return false;
        const std::wstring child = current.substr(slash);
        current.erase(slash);
        // The master root itself is never opened for writing: a top key is left in place.
        if (current.empty()) return true;
        // From here on a false answer means the pruning stopped partway; the value itself is
        // already deleted.
        if (!OpenKey(current, false)) return false;
        if (failed(adminBase_->DeleteKey(keyHandle_, child))) {
            CloseKey();
            return false;
        }
        if (openKeyHoldsData()) {
            CloseKey();
            return true;
        }
    }
}

}  // namespace uncategorized
