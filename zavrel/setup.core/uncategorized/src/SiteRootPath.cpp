// SiteRootPath.cpp — the root folder of an IIS web site from the metabase: the path (identifier
// 3001) of the key "LM/W3SVC/<id>/ROOT" itself, not inherited, with a trailing "\".
//
// The metabase is reached through the Admin Base Object on this thread's COM apartment, which
// is entered for the read and left again (balanced) whatever the outcome.
#include "SiteRootPath.h"

#include <zavrel/windows/StringHelpers.h>

#include <platform/Com.h>
#include <platform/Metabase.h>


namespace uncategorized {

namespace {

namespace mb = platform::metabase;

constexpr std::uint32_t kVirtualDirectoryPath = 3001;
constexpr std::uint32_t kOpenTimeoutMs = 1000;

/// This thread's apartment for one scope; left only when it was entered here.
class ApartmentScope {
public:
    ApartmentScope() : result_(platform::com::initialize()) {}
    ~ApartmentScope() {
        if (platform::com::succeeded(result_)) platform::com::uninitialize();
    }
    ApartmentScope(const ApartmentScope&) = delete;
    ApartmentScope& operator=(const ApartmentScope&) = delete;

private:
    platform::com::HResult result_;
};

/// The key's own text of the identifier; empty when it cannot be read.
std::wstring ReadKeyText(mb::AdminBase& adminBase, const std::wstring& path, std::uint32_t identifier) {
    std::uint32_t handle = 0;
    if (adminBase.OpenKey(mb::kMasterRootHandle, path, mb::kPermissionRead, kOpenTimeoutMs, handle) != mb::kOk) return std::wstring();
    mb::MetadataRecord record;
    record.identifier = identifier;
    record.dataType = mb::StringData;
    std::uint32_t required = 0;
    std::vector<std::uint8_t> bytes;
    mb::HResult answer = adminBase.GetData(handle, L"", record, required);
    if (answer == mb::kInsufficientBuffer) {
        bytes.resize(required);
        record.data = bytes.data();
        record.dataLength = required;
        answer = adminBase.GetData(handle, L"", record, required);
    }
    (void)adminBase.CloseKey(handle);
    if (answer != mb::kOk) return std::wstring();
    // UTF-16 little-endian up to the first NUL; a surrogate pair is one character.
    std::wstring text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t unit = bytes[i] | (bytes[i + 1] << 8);
        if (unit == 0) break;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        text += static_cast<wchar_t>(unit);
    }
    return text;
}

}  // namespace

std::wstring getSiteRootPath(const std::wstring& siteId) {
    // Site ids are numbers: anything else could name another key of the metabase.
    if (siteId.empty() || siteId.find_first_not_of(L"0123456789") != std::wstring::npos) return std::wstring();
    ApartmentScope apartment;
    std::shared_ptr<mb::AdminBase> adminBase;
    if (mb::createAdminBase(mb::kContextAll, adminBase) != mb::kOk || !adminBase) return std::wstring();
    CString path = ReadKeyText(*adminBase, L"LM/W3SVC/" + siteId + L"/ROOT", kVirtualDirectoryPath);
    if (path.IsEmpty()) return std::wstring();
    HandleSlash(path, L'\\', 0);
    return path.str();
}

}  // namespace uncategorized
