// Metabase.h — the web server's configuration metabase of IIS 6 and earlier, reached through
// its Admin Base Object (IMSAdminBase), kept in the machine database (<root>/machine.sqlite).
//
// The metabase is a tree of keys below the master root ("/LM/W3SVC/1/ROOT/App"; key names are
// compared without regard to case and keep the case they were created with). Each key holds
// data records: an identifier with attributes, a user type, a data type and bytes. Texts are
// UTF-16 (little-endian, each ended by a NUL, as on Windows); a multi-string is its texts each
// ended by a NUL and one more NUL. A record whose attributes hold kAttributeInherit is seen by a
// read that asks for inherited data on every key below it that has no record of its own with
// that identifier; such a read marks what it found above with kAttributeIsInherited.
//
// The Admin Base Object exists only when the web server is installed (the registry key
// HKLM\SYSTEM\CurrentControlSet\Services\W3SVC) and only for a thread in a COM apartment
// (platform/Com.h). Handles are this process's: a key opened for writing makes every opening of
// the same key, an ancestor or a descendant answer kPathBusy until it is closed, and SaveData
// answers kPathBusy while such a key is open. Tests inject further busy answers
// (injectBusyAnswers). Every call is one SQLite transaction; several processes may use the
// metabase at once.
//
// Error contract: every call answers an HRESULT: kOk, or one of the codes below. Outputs are
// defined only on success (and the required size with kInsufficientBuffer).
#pragma once

#include <platform/Com.h>
#include <platform/PlatformExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::metabase {

using com::HResult;

inline constexpr std::uint32_t kMasterRootHandle = 0;
inline constexpr std::uint32_t kPermissionRead = 1;
inline constexpr std::uint32_t kPermissionWrite = 2;

inline constexpr std::uint32_t kAttributeInherit = 1;
inline constexpr std::uint32_t kAttributeIsInherited = 0x20;

enum DataType : std::uint32_t { AllData = 0, DWordData = 1, StringData = 2, BinaryData = 3, ExpandStringData = 4, MultiStringData = 5 };

inline constexpr HResult kOk = 0;
inline constexpr HResult kAccessDenied = static_cast<HResult>(0x80070005);
inline constexpr HResult kPathNotFound = static_cast<HResult>(0x80070003);
inline constexpr HResult kInvalidHandle = static_cast<HResult>(0x80070006);
inline constexpr HResult kInvalidParameter = static_cast<HResult>(0x80070057);
inline constexpr HResult kInsufficientBuffer = static_cast<HResult>(0x8007007A);
inline constexpr HResult kPathBusy = static_cast<HResult>(0x80070094);
inline constexpr HResult kAlreadyExists = static_cast<HResult>(0x800700B7);
inline constexpr HResult kNoMoreItems = static_cast<HResult>(0x80070103);
inline constexpr HResult kIoFailed = static_cast<HResult>(0x800703F8);  // the database failed (1016)
inline constexpr HResult kDataNotFound = static_cast<HResult>(0x800CC801);

/// The CLSCTX_ALL mask of the creation call (any context serves here).
inline constexpr std::uint32_t kContextAll = 0x17;

/// One data record as the interface passes it (METADATA_RECORD). `data` points to
/// `dataLength` bytes owned by the caller; the tag is not used.
struct MetadataRecord {
    std::uint32_t identifier = 0;
    std::uint32_t attributes = 0;
    std::uint32_t userType = 0;
    std::uint32_t dataType = 0;
    std::uint32_t dataLength = 0;
    std::uint8_t* data = nullptr;
    std::uint32_t tag = 0;
};

/// The Admin Base Object. Paths are relative to the key of the handle ("" is that key; a
/// leading "/" and empty components are ignored).
class AdminBase {
public:
    virtual ~AdminBase() = default;

    /// Opens a key for reading and/or writing (permissions 1, 2 or 3). kPathNotFound when it
    /// does not exist; kPathBusy while an overlapping key is open for writing (or an injected
    /// busy answer is due). The time-out is not waited: the answer comes at once.
    virtual HResult OpenKey(std::uint32_t handle, std::wstring_view path, std::uint32_t permissions,
                            std::uint32_t timeoutMs, std::uint32_t& openedHandle) = 0;
    virtual HResult CloseKey(std::uint32_t handle) = 0;
    /// Creates the key and every missing key above it; kAlreadyExists when it is there.
    virtual HResult AddKey(std::uint32_t handle, std::wstring_view path) = 0;
    /// Deletes the key with everything below it and its data.
    virtual HResult DeleteKey(std::uint32_t handle, std::wstring_view path) = 0;
    /// Writes one record (replacing the one with its identifier). The data must match its type:
    /// 4 bytes for a number, texts ended by their NULs. Needs a handle opened for writing.
    virtual HResult SetData(std::uint32_t handle, std::wstring_view path, const MetadataRecord& record) = 0;
    /// Reads the record of `record.identifier` (of `record.dataType`, any when AllData) into
    /// `record.data`; inherited data too when `record.attributes` holds kAttributeInherit.
    /// kInsufficientBuffer with `requiredLength` when the buffer is too small; kDataNotFound.
    virtual HResult GetData(std::uint32_t handle, std::wstring_view path, MetadataRecord& record,
                            std::uint32_t& requiredLength) = 0;
    /// Deletes the record of the identifier (of that data type, any when AllData).
    virtual HResult DeleteData(std::uint32_t handle, std::wstring_view path, std::uint32_t identifier,
                               std::uint32_t dataType) = 0;
    /// The key's own records in identifier order; kNoMoreItems past the last.
    virtual HResult EnumData(std::uint32_t handle, std::wstring_view path, MetadataRecord& record, std::uint32_t index,
                             std::uint32_t& requiredLength) = 0;
    /// The name of the index-th sub-key in the order of upper-cased names; kNoMoreItems past the
    /// last. `name` has room for `capacity` characters with the NUL (kInsufficientBuffer).
    virtual HResult EnumKeys(std::uint32_t handle, std::wstring_view path, wchar_t* name, std::uint32_t capacity,
                             std::uint32_t index) = 0;
    /// Commits the metabase to its file (counted: saveCount).
    virtual HResult SaveData() = 0;
};

/// Appends the text as the interface passes it: UTF-16 little-endian, ended by a NUL.
PLATFORM_API void appendText(std::vector<std::uint8_t>& bytes, std::wstring_view text);
/// The NUL-ended texts of interface bytes: with `many`, up to the first empty text (a
/// multi-string), otherwise the first text only (a text without its NUL is taken as it is).
PLATFORM_API std::vector<std::wstring> textsOf(const std::vector<std::uint8_t>& bytes, bool many);

/// CoCreateInstance of the Admin Base Object: kNotInitialized on a thread outside an apartment,
/// kClassNotRegistered when the web server is not installed.
[[nodiscard]] PLATFORM_API HResult createAdminBase(std::uint32_t context, std::shared_ptr<AdminBase>& adminBase);

// Direct access for tools and tests (no handles, no busy answers).

/// One record with its data: `texts` for strings and multi-strings, `number` for DWordData,
/// `bytes` for the others.
struct PLATFORM_API Value {
    std::uint32_t identifier = 0;
    std::uint32_t attributes = 0;
    std::uint32_t userType = 0;
    std::uint32_t dataType = StringData;
    std::vector<std::wstring> texts;
    std::uint32_t number = 0;
    std::vector<std::uint8_t> bytes;

    /// The record's bytes as the interface passes them.
    std::vector<std::uint8_t> encoded() const;
};

/// Writes a record, creating the key and the missing keys above it.
[[nodiscard]] PLATFORM_API HResult writeValue(std::wstring_view path, const Value& value);
/// Reads the key's own record (no inheritance). kPathNotFound, kDataNotFound.
[[nodiscard]] PLATFORM_API HResult readValue(std::wstring_view path, std::uint32_t identifier, Value& value);
/// Creates the key and the missing keys above it (no error when it exists).
[[nodiscard]] PLATFORM_API HResult createKey(std::wstring_view path);
PLATFORM_API bool keyExists(std::wstring_view path);
/// The number of keys below the master root.
[[nodiscard]] PLATFORM_API HResult countKeys(std::uint64_t& count);

enum class BusyCall { OpenKey, SaveData };
/// The next `count` calls answer kPathBusy: OpenKey of exactly `path` (any letter case), or
/// SaveData (`path` not used). Seen by every process of the system root.
[[nodiscard]] PLATFORM_API HResult injectBusyAnswers(BusyCall call, std::wstring_view path, std::uint32_t count);
/// How often SaveData succeeded on this system root.
[[nodiscard]] PLATFORM_API HResult saveCount(std::uint64_t& count);

}  // namespace platform::metabase
