// InstallZavrelUtil.cpp — engine versions, the update of an install root's engine copy and the
// hand-over of a run to the installed engine.
#include <zavrel/driver/InstallZavrelUtil.h>

#include <zavrel/driver/ResponseFilePropertyParser.h>
#include <zavrel/driver/ResponseFiles.h>
#include <zavrel/driver/SetupPathUtil.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/util/CommandLineQuoting.h>
#include <zavrel/core/util/Format.h>
#include <zavrel/core/util/LaunchCommand.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/ReadIntFromFile.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/Path.h>

#include <platform/Environment.h>
#include <platform/FileCopy.h>
#include <platform/FileOwnership.h>
#include <platform/HostPath.h>
#include <platform/Process.h>
#include <platform/SystemMessages.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string_view>
#include <thread>

namespace {

using namespace InstallerConstants;

const std::wstring kPlatform64Folder = Platform64FolderName;
// The licence file serves as the marker by which UpdateEngineFiles recognises an installed engine
// whose Xerces files must be carried over.
const std::wstring kXercesLicense = L"XERCES27_LICENSE.txt";
const std::wstring kXercesLibrary = L"xerces-c_2_7.dll";

// R\InstallData\zavrel (no trailing backslash).
std::wstring installedEngineFolder(const std::wstring& installRoot) {
    return PathUtil::AddTrailingBackslash(installRoot) + InstallDataFolderName + L"\\" + EngineDUId;
}

bool exists(const std::wstring& path) { return PocoWrapper::File(path).exists(); }

std::wstring toText(std::int32_t value) { return std::to_wstring(value); }

// The pause between copy attempts in milliseconds, from the environment or 1000. Only a whole
// number from 0 to 60000 is accepted: "250" gives 250, while "250ms", "-1" and "70000" give 1000.
int copyRetryPauseMs() {
    const char* text = std::getenv(kCopyRetryPauseVariable);
    if (text == nullptr || *text == '\0') return 1000;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end != '\0' || value < 0 || value > 60000) ? 1000 : static_cast<int>(value);
}

// Removes a folder with its content when it is there; false when it stays.
bool removeTree(const std::wstring& folder) {
    try {
        // A link (even one leading nowhere) is removed as a link, never followed.
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(platform::toHostPath(folder), ec);
        if (ec || status.type() == std::filesystem::file_type::not_found) return true;
        PocoWrapper::File(folder).remove(true);
        return true;
    } catch (const std::exception& e) {
        InstallLog::Debug(L"Remove failed: " + folder + L": " + StringUtil::FromUtf8(e.what()));
        return false;
    }
}

// Turns a failed rename into false. The reason is logged at debug level here, and
// UpdateEngineFiles adds the error line.
bool rename(const std::wstring& from, const std::wstring& to) {
    try {
        PocoWrapper::File(from).renameTo(to);
        return true;
    } catch (const std::exception& e) {
        InstallLog::Debug(L"Rename failed: " + from + L": " + StringUtil::FromUtf8(e.what()));
        return false;
    }
}

// The hand-over of command-line properties to a relaunched engine: for each property, the byte
// length of its UTF-8 id, ":", the id, the byte length of its value, ":", the value. Any byte
// may occur in a value (line ends, "=", the mask text), and a cut or garbled stream is known as
// such rather than read as fewer properties.
std::string encodeHandOver(const std::shared_ptr<IPropertyProvider>& properties) {
    std::string bytes;
    // No properties give no bytes, which decodeHandOver reads back as an empty bank and not as a
    // failure.
    if (!properties) return bytes;
    const auto ids = properties->getPropertyIds();
    for (const auto& id : *ids) {
        // The id "PW" with the value "a=b" becomes "2:PW3:a=b". The size is taken after the
        // conversion to UTF-8, so it counts bytes and not characters, as the decoder expects.
        for (const std::string& part : {StringUtil::ToUtf8(id), StringUtil::ToUtf8(properties->getValue(id))})
            bytes += std::to_string(part.size()) + ":" + part;
    }
    return bytes;
}

// The bank of a hand-over; null when the bytes are not one.
std::shared_ptr<IPropertyBank> decodeHandOver(std::string_view bytes) {
    auto bank = std::make_shared<BasicPropertyBank>();
    // Takes one length-prefixed part off the front of bytes. On failure bytes is left unchanged,
    // but the caller gives up at once anyway.
    auto takePart = [&bytes](std::string& part) {
        const auto colon = bytes.find(':');
        // The length needs one to nine digits before its colon. Nine digits stay below
        // 1,000,000,000, so the sum built below cannot overflow.
        if (colon == 0 || colon == std::string_view::npos || colon > 9) return false;
        std::size_t length = 0;
        for (const char digit : bytes.substr(0, colon)) {
            if (digit < '0' || digit > '9') return false;
            length = length * 10 + static_cast<std::size_t>(digit - '0');
        }
        // Compares with what is left after the colon. For "5:ab" that is 4 - 1 - 1 = 2, less than
        // 5, so the stream was cut. The subtraction cannot wrap, because the colon lies inside
        // bytes.
        if (bytes.size() - colon - 1 < length) return false;
        part.assign(bytes.substr(colon + 1, length));
        bytes.remove_prefix(colon + 1 + length);
        return true;
    };
    // Empty input skips the loop and gives an empty bank. An empty value ("0:") is allowed but an
    // empty id is not, and one bad part discards the whole bank, so no partial set is returned.
    while (!bytes.empty()) {
        std::string id, value;
        if (!takePart(id) || id.empty() || !takePart(value)) return nullptr;
        bank->setValue(StringUtil::FromUtf8(id), StringUtil::FromUtf8(value));
    }
    return bank;
}

// True when the installed engine at `folder` may be replaced or run; Error line otherwise.
bool isTrustedEngine(const std::wstring& folder, const wchar_t* what) {
    std::wstring why;
    if (platform::isTrustedTree(folder, why)) return true;
    // The caller's word completes this sentence: "replaced" for an update, "run" for a relaunch.
    InstallLog::Error(std::wstring(L"The installed engine is not ") + what + L": " + why);
    return false;
}

}  // namespace

// The folder must end with a backslash, as the name is appended directly. A folder that does not
// exist also counts as 32-bit only, which lets a first installation pass the check in
// UpdateInstalledEngine.
bool IsEngine32BitOnly(const std::wstring& engineFolder) {
    return !PocoWrapper::File(engineFolder + kPlatform64Folder).isDirectory();
}

// Reads both version files; a version that cannot be read is 0. False means that the running
// version is unknown, or that an installed engine is there without a readable version. In the
// second case the running version has not been read yet and is still 0.
bool GetEngineVersions(const std::shared_ptr<InstallData>& installData, const std::wstring& installRoot,
                       std::int32_t& installedVersion, std::int32_t& runningVersion) {
    installedVersion = 0;
    runningVersion = 0;
    const std::wstring installedFolder = installedEngineFolder(installRoot) + L"\\";
    const std::wstring installedFile = installedFolder + EngineVersionFileName;
    const std::wstring runningFile = PathUtil::AddTrailingBackslash(installData->GetEngineFolder()) + EngineVersionFileName;
    // Without an install root there is no installed engine to read (never a folder of the
    // current drive's root).
    if (!installRoot.empty() && !ReadIntFromFile(installedFile, installedVersion)) {
        installedVersion = 0;
        InstallLog::Info(L"Installed Zavrel version could not be determined from: " + installedFile);
        // A missing version is normal when no engine is installed, so the program file decides:
        // without it the installed version is 0 and reading goes on.
        if (platform::programFileExists(installedFolder + EngineExeName)) return false;
    }
    if (ReadIntFromFile(runningFile, runningVersion)) return true;
    runningVersion = 0;
    InstallLog::Error(L"Currently installing Zavrel version could not be determined from: " + runningFile);
    return false;
}

// The minimum is inclusive: running 7 meets a minimum of 7. A running version that cannot be read
// counts as 0 and so fails any minimum above 0.
bool CheckMinimumEngineVersion(const std::shared_ptr<InstallData>& installData, const std::wstring& minimumVersion) {
    std::int32_t installed = 0;
    std::int32_t running = 0;
    (void)GetEngineVersions(installData, L"", installed, running);  // only the running version counts here
    // atoi reads the leading digits, so "12.3" counts as 12, and a text that does not start with a
    // number counts as 0.
    const std::int32_t minimum = std::atoi(StringUtil::ToUtf8(minimumVersion).c_str());
    InstallLog::Info(L"Engine version check:");
    InstallLog::Info(L"  Running engine version: " + toText(running));
    InstallLog::Info(L"  Minimum engine version: " + toText(minimum));
    if (running >= minimum) return true;
    InstallLog::Error(PocoWrapper::format(L"Minimum Zavrel not met.  Minimum Version Required (inclusive) : %d.  Version "
                                          L"of currently running zavrel : %d .",
                                          minimum, running));
    return false;
}

// Brings the engine of an install root up to the running version. With installed 5 and running 7
// the files are replaced; with 7 and 7 nothing happens; with 9 and 7 nothing is copied and
// installedIsNewer tells the caller. True therefore means "no error", not "updated".
bool UpdateInstalledEngine(const std::shared_ptr<InstallData>& installData, const std::wstring& installRoot,
                           bool& installedIsNewer, bool checkOnly) {
    InstallLog::Info(L"Checking Installed Zavrel Binaries...");
    std::int32_t installed = 0;
    std::int32_t running = 0;
    (void)GetEngineVersions(installData, installRoot, installed, running);
    installedIsNewer = running < installed;
    InstallLog::Info(L"  Installed engine version : " + toText(installed));
    InstallLog::Info(L"  Installing engine version: " + toText(running));
    // installedIsNewer is already set here, so a check gives its answer without touching the disk
    // and without the assertion below.
    if (checkOnly) return true;

    const std::wstring installedFolder = installedEngineFolder(installRoot) + L"\\";
    const std::wstring runningFolder = PathUtil::AddTrailingBackslash(installData->GetEngineFolder());
    // Fails only when the installed engine has the 64-bit folder and the running one lacks it,
    // since the swap would take 64-bit support away from the install root.
    INSTALL_ASSERT_MSG(IsEngine32BitOnly(installedFolder) || !IsEngine32BitOnly(runningFolder),
                       L"Updating to a 32-bit only engine is not allowed from a 32- and 64-bit engine.");
    if (installed < running) {
        if (!UpdateEngineFiles(installData->GetBootstrapperFolder(), installRoot)) {
            InstallLog::Error(L"Error updating installed version of the zavrel. Aborting..");
            return false;
        }
        InstallLog::Info(L"Successfully updated installed zavrel");
    } else {
        InstallLog::Info(L"No need to update installed zavrel");
    }
    return true;
}

// Builds the new engine in a sibling folder and swaps it in by renaming, so the installed engine
// folder stays as it is while files are copied. The package folder is joined directly with the
// names below it and must end with a backslash.
bool UpdateEngineFiles(const std::wstring& packageFolder, const std::wstring& installRoot) {
    InstallLog::Info(L"Updating zavrel - ");
    INSTALL_ASSERT(!packageFolder.empty());
    INSTALL_ASSERT(!installRoot.empty());
    const std::wstring root = PathUtil::AddTrailingBackslash(installRoot);
    // The path has no trailing backslash, which is what lets the suffixes name siblings such as
    // zavrel_temp and zavrel_old. Within one parent folder the swap needs just renames and no
    // copying.
    const std::wstring installed = installedEngineFolder(root);
    const std::wstring temp = installed + L"_temp";
    const std::wstring old = installed + L"_old";
    // The copy that goes aside, with the folder that holds it, must be ours alone.
    if (exists(installed) && !isTrustedEngine(installed, L"replaced")) return false;

    InstallLog::Info(L"  Set up temp directory...");
    (void)removeTree(temp);
    try {
        if (!PocoWrapper::File(temp).exists()) PocoWrapper::File(temp).createDirectories();
    } catch (const std::exception&) {
        // Told below: the folder is not there.
    }
    // This test decides, whatever happened above: it also catches a plain file standing at that
    // path.
    if (!PocoWrapper::File(temp).isDirectory()) {
        InstallLog::Error(L"Could not create temporary directory: " + temp);
        return false;
    }

    InstallLog::Info(L"  Copying updated bootstrap files...");
    // The bootstrapper goes straight into the install root and takes no part in the swap. It is
    // not put back when a later step returns false.
    if (!CopyFilesAndMaybeUpdatePermissions({packageFolder + BootstrapperExeName}, root)) return false;

    InstallLog::Info(L"  Copying updated zavrel files...");
    InstallLog::Info(L"    Copying folder " + EngineDUId + L"...");
    const std::wstring packageEngine = packageFolder + EngineDUId;
    try {
        std::vector<std::wstring> names;
        // Throwing here sends a listing that merely returns false through the same handler as one
        // that throws, so both give the same error line.
        if (!PocoWrapper::File(packageEngine).list(names)) throw std::runtime_error("cannot list");
        std::vector<std::wstring> sources;
        for (const auto& name : names) sources.push_back(packageEngine + L"\\" + name);
        if (!CopyFilesAndMaybeUpdatePermissions(sources, temp)) return false;
    } catch (const std::exception&) {
        InstallLog::Error(L"    Can't copy: " + packageEngine + L" to: " + temp);
        return false;
    }

    // The licence file in the installed engine marks one whose Xerces files are to be kept. Since
    // the licence is copied along, the next update finds the marker again and carries the files
    // over once more.
    if (exists(installed) && exists(installed + L"\\" + kXercesLicense)) {
        std::vector<std::wstring> main;
        std::vector<std::wstring> plat64;
        for (const auto& name : {kXercesLicense, kXercesLibrary})
            if (exists(installed + L"\\" + name)) main.push_back(installed + L"\\" + name);
        const std::wstring oldPlat64Library = installed + L"\\" + kPlatform64Folder + L"\\" + kXercesLibrary;
        if (exists(oldPlat64Library)) plat64.push_back(oldPlat64Library);
        if (!main.empty() || !plat64.empty()) {
            InstallLog::Info(L"  Copying files from old zavrel for backwards compatibility...");
            try {
                // The main list may be passed without a check, since an empty list copies nothing
                // and returns true.
                if (!CopyFilesAndMaybeUpdatePermissions(main, temp)) return false;
                if (!plat64.empty()) {
                    (void)PocoWrapper::File(temp + L"\\" + kPlatform64Folder).createDirectories();
                    if (!CopyFilesAndMaybeUpdatePermissions(plat64, temp + L"\\" + kPlatform64Folder)) return false;
                }
            } catch (const std::exception&) {
                InstallLog::Error(L"    Can't copy files from previous installers for backwards compatibility: " + installed);
                return false;
            }
        }
    }

    // Everything new reaches the disk before the swap: a crash after the renames must not
    // leave an engine of empty files. One pass over the tree, not one flush per copied file.
    if (platform::flushTree(temp) != 0 || platform::flushTree(root + BootstrapperExeName) != 0) {
        InstallLog::Error(L"    Can't flush to the disk: " + temp);
        return false;
    }

    // Without an installed engine there is nothing to move aside, and the new folder is simply
    // renamed into place.
    if (exists(installed)) {
        // A copy left by an earlier update has to go first, because its name is needed for the
        // engine that is now moved aside.
        if (!removeTree(old)) {
            InstallLog::Error(L"    Can't remove folder: " + old);
            return false;
        }
        if (!rename(installed, old)) {
            InstallLog::Error(L"    Can't renameTo: " + installed + L" to: " + old);
            return false;
        }
    }
    // Between the two renames no engine stands at the installed path. If this one fails, the
    // previous engine is still found under the old name.
    if (!rename(temp, installed)) {
        InstallLog::Error(L"    Can't rename: " + temp + L" to: " + installed);
        return false;
    }
    // The new engine is in place by now, so a leftover copy is logged and does not fail the
    // update. The next update tries to remove it again before its own swap.
    if (!removeTree(old)) InstallLog::Error(L"    Can't remove folder: " + old);
    InstallLog::Info(L"Done updating zavrel.");
    return true;
}

// Copies the sources one after another, trying each up to kCopyAttempts times. The first source
// that cannot be copied ends the call with false, and what was copied before it stays in the
// destination. An empty list succeeds at once.
bool CopyFilesAndMaybeUpdatePermissions(const std::vector<std::wstring>& sources, const std::wstring& destination) {
    const int pauseMs = copyRetryPauseMs();
    for (const auto& source : sources) {
        bool copied = false;
        for (int attempt = 1; attempt <= kCopyAttempts; ++attempt) {
            const std::uint32_t error = platform::copyIntoFolder(source, destination);
            if (error == 0) {
                copied = true;
                break;
            }
            InstallLog::Error(L"    Failed to copy: " + source + L" to: " + destination);
            InstallLog::Error(L"    Windows error " + std::to_wstring(error) + L": " +
                              platform::systemMessage(error));
            InstallLog::Warn(L"CopyFilesAndMaybeUpdatePermissions(): Attempt #" + std::to_wstring(attempt) + L" failed.");
            // The pause gives a passing hindrance, such as a file in use, time to clear. It
            // follows the last attempt as well, so a source that fails for good costs
            // kCopyAttempts full pauses.
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        if (!copied) {
            InstallLog::Error(L"    Couldn't copy: " + source + L" to: " + destination + L".  Giving up.");
            return false;
        }
    }
    return true;
}

// Turns the option map back into a command line in a fixed order, independent of how the map is
// sorted. An engine folder "E:\z\", a bootstrapper folder "E:\" and a silent flag give -engine,
// E:\z\, -bootstrapper, E:\, -q as separate entries. Quoting is left to the launch.
std::vector<std::wstring> BuildRelaunchArguments(const OptionMap& options) {
    static const OptionIds kOrder[] = {ENGINE_FOLDER, BOOTSTRAPPER_FOLDER, LOG_FILE, READ_RESPONSE_FILE,
                                       WRITE_RESPONSE_FILE, DO_INSTALL, DO_UNINSTALL, DO_REPAIR, DO_RESUME,
                                       SKIP_FIRST_SEQUENCE_DIALOGS, CACHE, RESUME_AFTER_CACHE, SILENT, DEBUG_LOG,
                                       DEBUG_FLAGS};
    const auto table = CommandLineOptionUtil::MakeOptionTable();
    std::vector<std::wstring> arguments;
    for (const OptionIds id : kOrder) {
        const auto given = options.find(id);
        if (given == options.end()) {
            // The two folders are required because the relaunched engine has to know where it and
            // the media are. Any other option may be absent and is left out.
            INSTALL_ASSERT_MSG(id != ENGINE_FOLDER && id != BOOTSTRAPPER_FOLDER, L"Missing required option.");
            continue;
        }
        for (const auto& entry : *table)
            if (entry.id == id) arguments.push_back(L"-" + entry.name);
        // A flag has an empty value in the map, so just its name is passed. An empty string here
        // would reach the new engine as an extra argument.
        if (!given->second.empty()) arguments.push_back(given->second);
    }
    return arguments;
}

// For callers that need to know only whether the launch worked; the exit code is dropped.
bool RelaunchEngine(const OptionMapPtr& options, const std::shared_ptr<IPropertyProvider>& properties) {
    int exitCode = 0;
    return RelaunchEngine(options, properties, exitCode);
}

// Runs the engine named by ENGINE_FOLDER with these options and feeds it the properties on its
// standard input. options must not be null; properties may be. The exit code comes back through
// the reference, apart from the returned success of the launch.
bool RelaunchEngine(const OptionMapPtr& options, const std::shared_ptr<IPropertyProvider>& properties, int& exitCode) {
    const std::vector<std::wstring> arguments = BuildRelaunchArguments(*options);
    const std::wstring engineFolder = PathUtil::AddTrailingBackslash(options->at(ENGINE_FOLDER));
    const std::wstring program = engineFolder + EngineExeName;

    // Quoted for the log line only; the launch below receives the separate, unquoted arguments.
    std::wstring shown;
    for (const auto& argument : arguments) shown += (shown.empty() ? L"" : L" ") + QuoteCommandLineArgument(argument);
    // The ids are fetched for their count. Neither names nor values of the properties are logged,
    // since passwords may be among them.
    const auto ids = properties ? properties->getPropertyIds() : std::make_shared<std::vector<std::wstring>>();
    InstallLog::Info(EngineExeName + L" command line: " + shown);
    InstallLog::Info(L"  " + std::to_wstring(ids->size()) +
                     L" command-line properties handed over on the installed engine's standard input.");
    // Must stay before the log is closed, because a refusal writes its reason there.
    if (!isTrustedEngine(engineFolder, L"run")) return false;

    // The properties (passwords among them) go through a pipe: they never rest on a disk.
    const std::string handedOver = encodeHandOver(properties);
    (void)platform::setEnvironmentVariable(kRelaunchPropertiesVariable, kRelaunchPropertiesOnStandardInput);
    InstallLog::close();  // the child engine opens its own log
    // The child inherits the variable that tells it to read its input, so the variable is set
    // before the launch and removed only after it. Programs started later by this process then do
    // not look for a hand-over.
    const bool ran = LaunchProgramWithInput(program, arguments, handedOver, exitCode);
    (void)platform::removeEnvironmentVariable(kRelaunchPropertiesVariable);
    return ran;
}

// Collects the properties a launching engine handed over, and returns an empty bank, not null,
// when there are none or they cannot be read. The hand-over is used up: the variable is removed,
// so a second call finds nothing. Call it before anything else reads standard input.
std::shared_ptr<IPropertyBank> TakeRelaunchProperties() {
    auto empty = std::make_shared<BasicPropertyBank>();
    const auto file = platform::getEnvironmentVariable(kRelaunchPropertiesVariable);
    if (!file || file->empty()) return empty;
    (void)platform::removeEnvironmentVariable(kRelaunchPropertiesVariable);  // not handed on to our own children
    if (*file == kRelaunchPropertiesOnStandardInput) {
        // Reads to the end of the input, so this waits until the launching engine has closed its
        // side of the pipe.
        const std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        auto bank = decodeHandOver(bytes);
        if (bank) return bank;
        InstallLog::Error(L"The properties handed over by the launching engine could not be read; none is taken.");
        return empty;
    }
    // An older launching engine hands them over in a file of a private folder.
    const std::wstring folder = file->substr(0, file->find_last_of(L'\\') + 1);
    // Only a file its parent engine made for it: in a folder private to this user.
    if (folder.empty() || !platform::isPrivateFolder(folder)) {
        // A bare file name ends here too: without a backslash the search gives npos, npos + 1 is
        // 0, and the folder is empty. The file is left where it is.
        InstallLog::Error(L"Ignoring the handed-over properties in " + *file + L": their folder is not private.");
        return empty;
    }
    // Starts as the empty bank, so a file that fails to parse still gives the caller something to
    // use.
    std::shared_ptr<IPropertyBank> bank = empty;
    try {
        ResponseFilePropertyParser reader(*file);
        reader.Parse();
        // Taken only once Parse has finished, so a file that breaks off with an InstallException
        // contributes none of its properties.
        bank = reader.GetPropertyBank();
    } catch (const InstallException&) {
        InstallLog::Error(L"Could not read the handed-over properties in " + *file);
    }
    // The file goes, and its folder only when nothing else is in it: the variable may name a
    // file of some other private folder, whose content is not ours to remove.
    std::error_code ignored;
    // Done after a failed parse as well, so that the values do not stay on the disk. Errors are
    // ignored because the properties are already in memory.
    std::filesystem::remove(platform::toHostPath(*file), ignored);
    // This has to follow the removal of the file: remove is not recursive and takes a folder only
    // when it is empty.
    std::filesystem::remove(platform::toHostPath(folder), ignored);
    return bank;
}
