// UserConfigActions.cpp — a DU's user configuration: a file copied from the DU's
// "userconfigfiles" folder or removed on uninstall (each with its rollback), and a registry
// value written or removed.
//
// Forward and rollback steps of one declaration meet in the action's invocation data folder:
//   - "DoRollback" records the copy CopyUserConfigFile made: the target path, its size and its
//     last write time, one "name=value" line each. RollbackCopyUserConfigFile deletes the target
//     only when it is still that file; a copy that someone replaced since, or a record left by
//     another run, deletes nothing.
//   - "RollbackUserConfig" is a byte copy of the file RemoveUserConfigFile removed; its rollback
//     puts it back only where no file has appeared since.
// A forward step that makes no copy (target already there, no source, not an uninstall)
// removes the record its rollback would read, so a rollback never acts on what an earlier run
// left in the folder. Only files are ever deleted, never folders.
//
// File failures are logged at Error with the path and give result 1; nothing throws out.
#include <zavrel/setupcore/Sketto.h>

#include <zavrel/core/util/ReadValueFromRegistry.h>

#include <platform/HostPath.h>
#include <platform/Registry.h>
#include <platform/Utf8.h>

#include "ActionFrame.h"
#include "ArgumentPaths.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;
namespace reg = platform::registry;

namespace {

// Carries out the user configuration steps of a DU, each exported entry at the end handing one
// local function to sketto::RunAction. A function reads its arguments from the context, has them
// checked by readFilePaths or readKeyPath before it changes anything, and answers 0 or 1. A
// forward file step and its rollback share no memory, only the two names below in the invocation
// folder, so both must be given the same folder and target. The registry steps record nothing and
// have no rollback here.
const std::wstring kMarkerName = L"DoRollback";
const std::wstring kKeptCopyName = L"RollbackUserConfig";
const std::wstring kSkipping = L"Skipping action for the following kind of DU transaction: ";

/// The arguments every file action needs, checked: folders absolute, names below them.
struct FilePaths {
    // Folder and file name already joined; this same text goes into the copy record, so forward
    // step and rollback must build it from equal arguments.
    std::wstring target;
    // Holds the marker or the kept copy. The forward steps create it only when they have something
    // to store there.
    std::wstring invocationFolder;
};

// Reads the three arguments first, then checks them in a chain that stops at the first one
// refused. The caller passes the argument names because the copy pair uses DestDirName and
// DestFileName while the remove pair uses DirName and FileName. An empty result means the action
// must answer 1 without touching the disk.
std::optional<FilePaths> readFilePaths(IActionContext& c, const wchar_t* action, const wchar_t* dirArg,
                                       const wchar_t* fileArg) {
    const std::wstring invocation = sketto::ReadArgument(c, L"$action.invocationdata.dir");
    const std::wstring dir = sketto::ReadArgument(c, dirArg);
    const std::wstring file = sketto::ReadArgument(c, fileArg);
    if (!sketto::RequireAbsolutePath(c, action, L"$action.invocationdata.dir", invocation) ||
        !sketto::RequireAbsolutePath(c, action, dirArg, dir) || !sketto::RequireNameBelowFolder(c, action, fileArg, file))
        return std::nullopt;
    return FilePaths{sketto::JoinWindowsPath(dir, file), invocation};
}

// Looks at the entry itself and does not follow a symbolic link. A link whose destination is gone
// therefore still counts as existing, and a link to a file is not a regular file, so the callers
// neither delete nor overwrite through it.
fs::file_status statusOf(const std::wstring& path) {
    std::error_code ignored;
    return fs::symlink_status(platform::toHostPath(path), ignored);
}

// Always returns false, so callers can log and answer in one expression: dropRecord returns it
// directly, and the actions write "failed(...), 1" to turn it into result 1. The system's message
// is converted from UTF-8 for the wide log line.
bool failed(IActionContext& c, const wchar_t* action, const std::wstring& what, const std::wstring& path,
            const std::error_code& error) {
    sketto::LogError(c, std::wstring(action) + L": failed to " + what + L" '" + path + L"': " +
                            platform::fromUtf8(error.message()));
    return false;
}

/// Removes a file the rollback would otherwise read; a missing one is fine.
bool dropRecord(IActionContext& c, const wchar_t* action, const std::wstring& path) {
    // Removing a file that does not exist sets no error, so only a record that is really still
    // there makes this fail.
    std::error_code error;
    fs::remove(platform::toHostPath(path), error);
    return !error || failed(c, action, L"remove the rollback record", path, error);
}

/// The record of one copy: where it went and what it was when it was made.
std::string copyRecord(const std::wstring& target) {
    const fs::path host = platform::toHostPath(target);
    // Errors do not throw here; the values the library returns on failure go into the text
    // instead.
    std::error_code ignored;
    const auto size = fs::file_size(host, ignored);
    const auto written = fs::last_write_time(host, ignored).time_since_epoch().count();
    return "target=" + platform::toUtf8(target) + "\r\nsize=" + std::to_string(size) +
           "\r\nwritten=" + std::to_string(written) + "\r\n";
}

// Compares the marker's bytes with a record made from the target as it is now, so a change of
// path, size or write time makes them differ. Reading in binary matches the binary write and keeps
// the carriage returns. A marker that cannot be opened gives false, which keeps the target.
bool isCopyOfThisRun(const std::wstring& marker, const std::wstring& target) {
    std::ifstream in(platform::toHostPath(marker), std::ios::binary);
    std::stringstream recorded;
    recorded << in.rdbuf();
    return in && recorded.str() == copyRecord(target);
}

// Copies only where no target exists yet, and writes the marker last. The $du$action value does
// not decide anything here; it only appears in the log line for a skipped copy.
std::int32_t copyUserConfigFile(IActionContext& c) {
    static constexpr const wchar_t* kAction = L"CopyUserConfigFile";
    const std::wstring duAction = sketto::ReadArgument(c, L"$du$action");
    const auto paths = readFilePaths(c, kAction, L"DestDirName", L"DestFileName");
    const std::wstring source = sketto::ReadArgument(c, L"SrcFileName");
    const std::wstring duFolder = sketto::ReadArgument(c, L"$du.dir");
    if (!paths || !sketto::RequireNameBelowFolder(c, kAction, L"SrcFileName", source) ||
        !sketto::RequireAbsolutePath(c, kAction, L"$du.dir", duFolder))
        return 1;
    const std::wstring marker = sketto::JoinWindowsPath(paths->invocationFolder, kMarkerName);
    std::error_code error;
    const std::wstring destFolder = sketto::ReadArgument(c, L"DestDirName");
    // Runs before the target and source are looked at, so the destination folder exists afterwards
    // even when no copy is made. A folder that is already there is no error.
    fs::create_directories(platform::toHostPath(destFolder), error);
    if (error) return failed(c, kAction, L"create the folder", destFolder, error), 1;

    const std::wstring sourcePath = sketto::JoinWindowsPath(sketto::JoinWindowsPath(duFolder, L"userconfigfiles"), source);
    // An existing target, whatever its kind, is kept as the user's own. The old marker has to go
    // with it, or the rollback would find a record although this run copied nothing.
    if (fs::exists(statusOf(paths->target))) {
        sketto::LogInfo(c, kSkipping + duAction);
        return dropRecord(c, kAction, marker) ? 0 : 1;
    }
    // A missing source is not a failure: the action answers 0 once the old marker is gone, and
    // logs nothing about the source.
    if (!fs::is_regular_file(platform::toHostPath(sourcePath), error)) return dropRecord(c, kAction, marker) ? 0 : 1;
    // Without an overwrite option the copy fails if a target has appeared since the check above,
    // so it cannot replace one.
    fs::copy_file(platform::toHostPath(sourcePath), platform::toHostPath(paths->target), error);
    if (error) return failed(c, kAction, L"copy '" + sourcePath + L"' to", paths->target, error), 1;
    sketto::LogInfo(c, L"Writing rollback signal: " + marker);
    fs::create_directories(platform::toHostPath(paths->invocationFolder), error);
    if (error) return failed(c, kAction, L"create the folder", paths->invocationFolder, error), 1;
    // Written after the copy because the record needs the size and write time of the finished
    // file. Truncating drops whatever an earlier run left in the marker.
    std::ofstream out(platform::toHostPath(marker), std::ios::binary | std::ios::trunc);
    out << copyRecord(paths->target);
    // Closing flushes the buffered bytes, so a write that fails only at that point is still seen
    // by the test that follows.
    out.close();
    if (!out) return failed(c, kAction, L"write", marker, std::make_error_code(std::errc::io_error)), 1;
    return 0;
}

// Narrows down step by step: no marker means no copy was made, no target means nothing is left to
// delete, and a target that differs from the record is kept. These cases answer 0, since leaving
// the file alone is a valid outcome. The marker itself stays in the folder.
std::int32_t rollbackCopyUserConfigFile(IActionContext& c) {
    static constexpr const wchar_t* kAction = L"RollbackCopyUserConfigFile";
    const auto paths = readFilePaths(c, kAction, L"DestDirName", L"DestFileName");
    if (!paths) return 1;
    const std::wstring marker = sketto::JoinWindowsPath(paths->invocationFolder, kMarkerName);
    if (!fs::exists(statusOf(marker))) {
        sketto::LogInfo(c, L"Nothing to rollback");
        return 0;
    }
    const fs::file_status target = statusOf(paths->target);
    if (!fs::exists(target)) return 0;
    if (!fs::is_regular_file(target) || !isCopyOfThisRun(marker, paths->target)) {
        sketto::LogInfo(c, L"Rollback UserConfigFile: " + paths->target + L" is not the copy this run made; kept");
        return 0;
    }
    sketto::LogInfo(c, L"Rollback UserConfigFile " + paths->target);
    std::error_code error;
    fs::remove(platform::toHostPath(paths->target), error);
    return error ? (failed(c, kAction, L"delete", paths->target, error), 1) : 0;
}

// Acts only when $du$action is exactly "uninstall". Every path that leaves the target in place
// before the copy starts also drops the old kept copy, because its mere presence is what makes the
// rollback restore a file.
std::int32_t removeUserConfigFile(IActionContext& c) {
    static constexpr const wchar_t* kAction = L"RemoveUserConfigFile";
    const std::wstring duAction = sketto::ReadArgument(c, L"$du$action");
    const auto paths = readFilePaths(c, kAction, L"DirName", L"FileName");
    if (!paths) return 1;
    const std::wstring kept = sketto::JoinWindowsPath(paths->invocationFolder, kKeptCopyName);
    if (duAction != L"uninstall") {
        sketto::LogInfo(c, kSkipping + duAction);
        return dropRecord(c, kAction, kept) ? 0 : 1;
    }
    const fs::file_status target = statusOf(paths->target);
    if (!fs::exists(target)) return dropRecord(c, kAction, kept) ? 0 : 1;
    if (!fs::is_regular_file(target)) {
        sketto::LogInfo(c, L"RemoveUserConfigFile: " + paths->target + L" is not a file; left in place");
        return dropRecord(c, kAction, kept) ? 0 : 1;
    }
    // From here the order matters: the kept copy must be complete before the target is deleted. If
    // creating the folder or copying fails, the action answers 1 with the target still in place.
    std::error_code error;
    fs::create_directories(platform::toHostPath(paths->invocationFolder), error);
    if (error) return failed(c, kAction, L"create the folder", paths->invocationFolder, error), 1;
    sketto::LogInfo(c, L"Copying rollback copy of userconfig file to " + kept);
    // Overwriting is needed because an earlier run may have left a kept copy, and the rollback
    // must restore the file removed now.
    fs::copy_file(platform::toHostPath(paths->target), platform::toHostPath(kept), fs::copy_options::overwrite_existing,
                  error);
    if (error) return failed(c, kAction, L"copy '" + paths->target + L"' to", kept, error), 1;
    fs::remove(platform::toHostPath(paths->target), error);
    return error ? (failed(c, kAction, L"delete", paths->target, error), 1) : 0;
}

// Needs no record of path or time: a regular file under the kept name is the whole signal. The
// kept copy is copied back, not moved, so it remains in the invocation folder.
std::int32_t rollbackRemoveUserConfigFile(IActionContext& c) {
    static constexpr const wchar_t* kAction = L"RollbackRemoveUserConfigFile";
    const auto paths = readFilePaths(c, kAction, L"DirName", L"FileName");
    if (!paths) return 1;
    const std::wstring kept = sketto::JoinWindowsPath(paths->invocationFolder, kKeptCopyName);
    if (!fs::is_regular_file(statusOf(kept))) {
        sketto::LogInfo(c, L"Nothing to rollback");
        return 0;
    }
    // The forward step deleted the target; a file there now is newer than the kept copy.
    if (fs::exists(statusOf(paths->target))) {
        sketto::LogInfo(c, L"Rollback UserConfigFile: " + paths->target + L" exists; the kept copy is not put over it");
        return 0;
    }
    sketto::LogInfo(c, L"Rollback copying " + kept + L" to " + paths->target);
    const fs::path target = platform::toHostPath(paths->target);
    std::error_code error;
    // The target's folder may be gone by now, and copying does not create it. An error here skips
    // the copy and is reported by the shared return below.
    fs::create_directories(target.parent_path(), error);
    if (!error) fs::copy_file(platform::toHostPath(kept), target, error);
    return error ? (failed(c, kAction, L"copy '" + kept + L"' to", paths->target, error), 1) : 0;
}

// ---- Registry values ------------------------------------------------------------------------

/// The hive and key path of `RegistryPath`, or nothing after an Error line.
struct KeyPath {
    reg::Hive hive;
    std::wstring key;
};

// Splits at the first backslash: "HKLM\Software\App" gives the hive name "HKLM" and the key
// "Software\App". Without a backslash the whole text is the hive name and the key is empty, which
// is refused further down. Hive names are matched exactly, so lower case "hklm" is an invalid
// hive.
std::optional<KeyPath> readKeyPath(IActionContext& c, const wchar_t* action) {
    const std::wstring path = sketto::ReadArgument(c, L"RegistryPath");
    const std::wstring perUser = sketto::ReadArgument(c, L"PerUser");
    const std::size_t split = path.find(L'\\');
    const std::wstring hiveName = path.substr(0, split);
    const std::wstring key = split == std::wstring::npos ? std::wstring() : path.substr(split + 1);
    struct Name { const wchar_t* text; reg::Hive hive; };
    static const Name kHives[] = {{L"HKCR", reg::Hive::ClassesRoot},   {L"HKEY_CLASSES_ROOT", reg::Hive::ClassesRoot},
                                  {L"HKCU", reg::Hive::CurrentUser},   {L"HKEY_CURRENT_USER", reg::Hive::CurrentUser},
                                  {L"HKLM", reg::Hive::LocalMachine},  {L"HKEY_LOCAL_MACHINE", reg::Hive::LocalMachine},
                                  {L"HKU", reg::Hive::Users},          {L"HKEY_USERS", reg::Hive::Users}};
    std::optional<reg::Hive> hive;
    for (const auto& name : kHives)
        if (hiveName == name.text) hive = name.hive;
    // HKMU is not in the table because PerUser chooses its hive: a true text gives the current
    // user, a false text the local machine, anything else an error. For the other names PerUser
    // has no effect.
    if (hiveName == L"HKMU") {
        if (sketto::IsTrueText(perUser))
            hive = reg::Hive::CurrentUser;
        else if (sketto::IsFalseText(perUser))
            hive = reg::Hive::LocalMachine;
        else {
            sketto::LogError(c, L"Unsupported PerUser value: " + perUser);
            return std::nullopt;
        }
    }
    if (!hive) {
        sketto::LogError(c, L"Invalid HKEY: " + hiveName);
        return std::nullopt;
    }
    // The hive's own root is never a user configuration key.
    if (key.empty() || key.find(L"\\\\") != std::wstring::npos || key.back() == L'\\') {
        // Also refuses a doubled or trailing backslash, as in "HKLM\Software\\App" or
        // "HKLM\Software\", since each leaves an empty part in the key path.
        sketto::LogError(c, std::wstring(action) + L": refused RegistryPath '" + path + L"': no key below the hive");
        return std::nullopt;
    }
    return KeyPath{*hive, key};
}

/// "{", "~" and "}" each separate pieces; empty pieces are dropped.
std::vector<std::wstring> multiStringPieces(const std::wstring& data) {
    std::vector<std::wstring> pieces;
    std::wstring piece;
    for (const wchar_t ch : data) {
        if (ch == L'{' || ch == L'~' || ch == L'}') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string has an unspecified content, so it is cleared before the next
            // piece is collected.
            piece.clear();
        } else {
            piece += ch;
        }
    }
    // Keeps the last piece when the text does not end in a separator, as "b" in "a~b".
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// Writes a value only where none can be read yet, so a setting already present is not changed.
// That test comes before the type is looked at: with an existing value even an unsupported type
// answers 0. The type is settled before the key is created, so a refused type leaves no empty key
// behind.
std::int32_t createUserConfigRegistryKey(IActionContext& c) {
    const auto keyPath = readKeyPath(c, L"CreateUserConfigRegistryKey");
    const std::wstring name = sketto::ReadArgument(c, L"RegistryValueName");
    const std::wstring data = sketto::ReadArgument(c, L"RegistryValueData");
    const std::wstring type = sketto::ReadArgument(c, L"RegistryType");
    if (!keyPath) return 1;
    std::wstring existing, readError;
    if (ReadValueFromRegistry(keyPath->hive, keyPath->key, name, existing, readError)) {
        sketto::LogInfo(c, L"Skipping action because registry value already exists.");
        return 0;
    }
    reg::Value value;
    // Only names the write routine in the two failure messages below.
    std::wstring routine;
    if (type == L"string") {
        value = reg::Value::string(data);
        routine = L"WriteValueToRegistry";
    } else if (type == L"multiString") {
        value = reg::Value::multiString(multiStringPieces(data));
        routine = L"WriteMultiStrValueToRegistry";
    } else if (type == L"integer" || type == L"binary" || type == L"expandable") {
        sketto::LogError(c, type + L" registry type not supported.");
        return 1;
    } else {
        sketto::LogError(c, L"Unsupported registry type.");
        return 1;
    }
    if (reg::createKey(keyPath->hive, keyPath->key) != platform::kErrorSuccess) {
        sketto::LogError(c, routine + L":: failed to create registry key.");
        return 1;
    }
    // If this write fails, the key made just before stays; nothing undoes it.
    if (reg::writeValue(keyPath->hive, keyPath->key, name, value) != platform::kErrorSuccess) {
        sketto::LogError(c, routine + L":: failed to set registry value.");
        return 1;
    }
    return 0;
}

// Checks $du$action before the path, so outside an uninstall a bad RegistryPath is not even
// reported. A key that cannot be opened or a value that cannot be deleted answers 1; what happens
// to the key afterwards no longer changes the result.
std::int32_t removeUserConfigRegistryKey(IActionContext& c) {
    const std::wstring duAction = sketto::ReadArgument(c, L"$du$action");
    if (duAction != L"uninstall") {
        sketto::LogInfo(c, kSkipping + duAction);
        return 0;
    }
    const auto keyPath = readKeyPath(c, L"RemoveUserConfigRegistryKey");
    const std::wstring name = sketto::ReadArgument(c, L"RegistryValueName");
    if (!keyPath) return 1;
    if (reg::openKey(keyPath->hive, keyPath->key) != platform::kErrorSuccess) {
        sketto::LogError(c, L"RemoveUserConfigRegistryKey:: failed to find registry key.");
        return 1;
    }
    if (reg::deleteValue(keyPath->hive, keyPath->key, name) != platform::kErrorSuccess) {
        sketto::LogError(c, L"RemoveUserConfigRegistryKey:: failed to delete registry key value.");
        return 1;
    }
    // The key goes only when nothing is left in it.
    std::vector<std::wstring> values, subKeys;
    // Both listings must succeed and both must be empty. A failed listing counts as not empty, so
    // a key whose contents are unknown is kept.
    const bool empty = reg::enumValues(keyPath->hive, keyPath->key, values) == platform::kErrorSuccess &&
                       reg::enumSubKeys(keyPath->hive, keyPath->key, subKeys) == platform::kErrorSuccess &&
                       values.empty() && subKeys.empty();
    // Deletion is tried only for an empty key. Either way the value is already gone, so a key that
    // remains is logged as information and the action still answers 0.
    if (!empty || reg::deleteKey(keyPath->hive, keyPath->key) != platform::kErrorSuccess)
        sketto::LogInfo(c, L"RemoveUserConfigRegistryKey:: Failed to delete registry key (may not be empty).");
    return 0;
}

}  // namespace

extern "C" std::int32_t CopyUserConfigFile(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"CopyUserConfigFile", context, copyUserConfigFile);
}
extern "C" std::int32_t RollbackCopyUserConfigFile(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"RollbackCopyUserConfigFile", context, rollbackCopyUserConfigFile);
}
extern "C" std::int32_t RemoveUserConfigFile(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"RemoveUserConfigFile", context, removeUserConfigFile);
}
extern "C" std::int32_t RollbackRemoveUserConfigFile(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"RollbackRemoveUserConfigFile", context, rollbackRemoveUserConfigFile);
}
extern "C" std::int32_t CreateUserConfigRegistryKey(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"CreateUserConfigRegistryKey", context, createUserConfigRegistryKey);
}
extern "C" std::int32_t RemoveUserConfigRegistryKey(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"RemoveUserConfigRegistryKey", context, removeUserConfigRegistryKey);
}
