// OEMActions.cpp — PopMessage, which holds the sequence with a message box, and UnzipOEMFiles,
// which unpacks the archives of the DU's "OEMZips" folder with the DU's own unzip program.
//
// The unzip program runs from an argument vector ("-o", the archive, "-d", the target), never
// through a command processor, so no name can add a command; the program is the DU's
// "unzip.exe", a program of the host that reads host paths (docs/platform.md). The command line
// the log shows is the Windows form, the target ending in exactly one "\".
//
// An archive is unpacked into a private folder of its own inside the target first; only its
// regular files and folders are then moved into the target. A link entry is dropped, and no
// file is moved through a link found below the target: a link of one archive ("lnk" to
// "/tmp/x") can then never carry a file of the next ("lnk/file") outside the target.
#include <zavrel/uncategorized/OEMActions.h>

#include "ARPEntry.h"
#include "ActionGuard.h"
#include "ToolRun.h"

#include <zavrel/shared/File.h>
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/StringHelpers.h>

#include <platform/MessageBox.h>
#include <platform/Process.h>
#include <platform/Utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace {

using Context = std::shared_ptr<IActionContext>;

constexpr const char* kPopMessageText = "SETUP IS HOLD BY POPMESSAGE";
constexpr const char* kPopMessageCaption = "STOP";

std::wstring WithTrailingBackslash(const std::wstring& path) {
    CString text(path);
    HandleSlash(text, L'\\', 0);
    return text.str();
}

/// The archive's host path as unzip must be given it: unzip reads "[", "*" and "?" in an
/// archive's file name as a pattern over the folder ("oem[1].zip" would name "oem1.zip"), so each
/// stands in brackets of its own ("[[]" is a literal "["). The folder part is taken as it is.
std::wstring LiteralArchiveArgument(const std::wstring& hostPath) {
    const auto nameStart = hostPath.rfind(L'/');
    std::wstring literal = hostPath.substr(0, nameStart == std::wstring::npos ? 0 : nameStart + 1);
    for (std::size_t i = literal.size(); i < hostPath.size(); ++i) {
        const wchar_t ch = hostPath[i];
        if (ch == L'[' || ch == L'*' || ch == L'?') {
            literal += L'[';
            literal += ch;
            literal += L']';
        } else {
            literal += ch;
        }
    }
    return literal;
}

/// A private folder for one archive's files inside the host folder `target`, removed with
/// everything in it when the object goes.
class StagingFolder {
public:
    explicit StagingFolder(const std::filesystem::path& target) {
        std::error_code error;
        std::filesystem::create_directories(target, error);
        std::string pattern = (target / ".unzip-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~StagingFolder() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    /// The folder; empty when it could not be made.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// True when the entry at `path` is a link (not followed).
bool IsLink(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

/// Moves the regular files and folders of `staging` into `target` (host paths), keeping
/// their relative places and replacing files of the same name. Link entries are dropped with
/// a warning; a file whose place in the target is reached through a link, or is taken by a
/// folder, is not moved and fails the archive. False when anything was not moved.
bool MoveUnpackedFiles(const std::filesystem::path& staging, const std::filesystem::path& target, const Context& c) {
    namespace fs = std::filesystem;
    bool ok = true;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(staging, error); !error && entry != fs::recursive_directory_iterator();
         entry.increment(error)) {
        const fs::path relative = entry->path().lexically_relative(staging);
        const std::wstring shown = platform::fromUtf8(relative.string());
        const fs::file_status status = entry->symlink_status();
        if (fs::is_symlink(status)) {
            c->LogMessage(Severity::Warning, L"UnzipOEMFiles: the link entry " + shown + L" is not unpacked");
            continue;
        }
        // Every folder on the way must be a real folder below the target, never a link.
        fs::path place = target;
        bool throughLink = false;
        for (const auto& part : relative) {
            place /= part;
            if (IsLink(place)) throughLink = true;
        }
        if (throughLink) {
            c->LogMessage(Severity::Error, L"UnzipOEMFiles: " + shown + L" is not unpacked: its place in the target is a link");
            if (fs::is_directory(status)) entry.disable_recursion_pending();
            ok = false;
            continue;
        }
        if (fs::is_directory(status)) {
            std::error_code made;
            if (!fs::is_directory(fs::symlink_status(place)) && !fs::create_directory(place, made)) {
                c->LogMessage(Severity::Error, L"UnzipOEMFiles: the folder " + shown + L" cannot be made in the target");
                entry.disable_recursion_pending();
                ok = false;
            }
            continue;
        }
        if (!fs::is_regular_file(status)) continue;  // unzip makes nothing else
        if (::rename(entry->path().c_str(), place.c_str()) != 0) {
            c->LogMessage(Severity::Error, L"UnzipOEMFiles: " + shown + L" cannot be moved into the target: " +
                                               platform::fromUtf8(std::strerror(errno)));
            ok = false;
        }
    }
    if (error) {
        c->LogMessage(Severity::Error, L"UnzipOEMFiles: the unpacked files cannot be listed: " + platform::fromUtf8(error.message()));
        ok = false;
    }
    return ok;
}

/// Unpacks one archive into the target; false when the archive or the program is missing or
/// the run failed. Lines go through the context.
bool Unzip(const std::wstring& program, const std::wstring& archive, const Context& c, const std::wstring& target) {
    if (!PocoWrapper::File(archive).exists()) {
        c->LogMessage(Severity::Error, L"The file provided by the UnzipFrom property does not exist at: " + archive);
        return false;
    }
    if (!platform::programFileExists(program)) {
        c->LogMessage(Severity::Error, L"The unzip executable does not exist at: " + program);
        return false;
    }
    const std::wstring folder = WithTrailingBackslash(target);
    const std::vector<uncategorized::ToolArgument> printed{uncategorized::Option(L"-o"), uncategorized::Value(archive),
                                                           uncategorized::Option(L"-d"), uncategorized::Value(folder)};
    const std::filesystem::path targetHost = platform::toUtf8(uncategorized::HostPathArgument(folder));
    const StagingFolder staging(targetHost);
    if (staging.path().empty()) {
        c->LogMessage(Severity::Error, L"UnzipOEMFiles: no folder for unpacking can be made in " + folder + L": " +
                                           platform::fromUtf8(std::strerror(errno)));
        return false;
    }
    c->LogMessage(Severity::Info, L"Executing command: " + uncategorized::PrintableCommandLine(program, printed));
    const uncategorized::ToolOutcome outcome = uncategorized::RunTool(
        program, {uncategorized::Option(L"-o"), uncategorized::Value(LiteralArchiveArgument(uncategorized::HostPathArgument(archive))),
                  uncategorized::Option(L"-d"), uncategorized::Value(platform::fromUtf8(staging.path().string() + "/"))});
    if (!outcome.started()) {
        c->LogMessage(Severity::Error, L"The unzip executable could not be started [" + std::to_wstring(outcome.startError) +
                                           L"]: " + program);
        return false;
    }
    if (outcome.exitCode != 0) {
        c->LogMessage(Severity::Error, L"Unzip of " + archive + L" failed with exit code " + std::to_wstring(outcome.exitCode) +
                                           L": " + platform::fromUtf8(outcome.output));
        return false;
    }
    if (!MoveUnpackedFiles(staging.path(), targetHost, c)) return false;
    c->LogMessage(Severity::Info, L"Unzip is done");
    return true;
}

/// NTFS's listing order: names compared by their upper-cased characters; names that differ
/// only in case (possible on Linux) by their characters.
bool ListedBefore(const std::wstring& a, const std::wstring& b) {
    const auto upper = [](wchar_t ch) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(ch))); };
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [&](wchar_t x, wchar_t y) { return upper(x) < upper(y); });
    const bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                      [&](wchar_t x, wchar_t y) { return upper(x) < upper(y); });
    return less || (!greater && a < b);
}

/// Unzip behind its own guard: an exception fails this archive only ("Unzip crashed").
bool UnzipGuarded(const std::wstring& program, const std::wstring& archive, const Context& c, const std::wstring& target) {
    try {
        return Unzip(program, archive, c, target);
    } catch (...) {
        const std::wstring why = uncategorized::DescribeCurrentException();
        try {
            c->LogMessage(Severity::Error, why.empty() ? std::wstring(L"Unzip crashed") : L"Unzip crashed: " + why);
        } catch (...) {
            // The context cannot log: the failed result is all that is left to report.
        }
        return false;
    }
}

}  // namespace

extern "C" std::int32_t PopMessage(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"[PopMessage] Crashed", context, [](const Context& c) -> std::int32_t {
        LogMessage(c, L"[PopMessage] Running");
        // Nobody sees a box in a silent run: waiting for it would hold the install for ever.
        if (uncategorized::IsTrueText(GetCStringArg(c, L"$isSilent"))) {
            LogMessage(c, CString(L"[PopMessage] Silent run, no box shown: ") + platform::fromUtf8(kPopMessageCaption) + L": " +
                              platform::fromUtf8(kPopMessageText));
        } else {
            platform::showMessageBox(kPopMessageCaption, kPopMessageText, platform::MessageBoxIcon::Information);
        }
        LogMessage(c, L"[PopMessage] Done");
        return ActionResult::Success;
    });
}

extern "C" std::int32_t UnzipOEMFiles(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"UnzipOEMFiles crashed", context, [](const Context& c) -> std::int32_t {
        c->LogMessage(Severity::Info, L"Running UnzipOEMFiles");
        const std::wstring target = uncategorized::ReadArgument(*c, L"UnzipTo");
        const std::wstring program = uncategorized::ReadArgument(*c, L"$du.actionsdir") + L"unzip.exe";
        const std::wstring archives = WithTrailingBackslash(uncategorized::ReadArgument(*c, L"$du.dir")) + L"OEMZips\\";
        const PocoWrapper::File folder(archives);
        if (!folder.exists()) return ActionResult::Success;
        std::vector<std::wstring> names;
        if (!folder.list(names)) {
            c->LogMessage(Severity::Error, L"UnzipOEMFiles: cannot list " + archives);
            return ActionResult::Failed;
        }
        // In the order Windows lists an NTFS folder (names compared upper-cased): a later
        // archive overwrites an earlier one.
        std::sort(names.begin(), names.end(), ListedBefore);
        bool ok = true;
        bool anyArchive = false;
        for (const auto& name : names) {
            if (name.find(L".zip") == std::wstring::npos) continue;
            if (!anyArchive && target.empty()) {
                c->LogMessage(Severity::Error, L"UnzipOEMFiles: UnzipTo is empty; nothing is unpacked");
                return ActionResult::Failed;
            }
            anyArchive = true;
            // Every archive gets its turn, whatever happened to the one before.
            ok = UnzipGuarded(program, archives + name, c, target) && ok;
        }
        return ok ? ActionResult::Success : ActionResult::Failed;
    });
}
