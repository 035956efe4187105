// SharePointTools.cpp — the listing parser, the run's private tool folder, the check before a
// tool starts, quoting, and the one way the actions start a tool.
#include "SharePointTools.h"

#include "RedistRun.h"

#include <zavrel/shared/File.h>

#include <platform/CommandLine.h>
#include <platform/HostPath.h>
#include <platform/RunFolder.h>
#include <platform/Utf8.h>

#include <mutex>

namespace uncategorized {

namespace {

/// The run folder this process made; guarded, since an agent may run actions on more than one
/// thread over its life.
std::mutex g_folderLock;
// Empty until NewRunToolFolder first succeeds, then the latest folder only; read and written under
// g_folderLock.
std::wstring g_runFolder;

}  // namespace

std::vector<std::wstring> SplitDropEmpty(std::wstring_view text, std::wstring_view separators) {
    std::vector<std::wstring> pieces;
    std::size_t start = 0;
    // With "a;" the second pass starts at 2, equal to the size: the search finds nothing, the
    // empty piece is dropped and the break ends the loop. Empty text takes the same path and gives
    // no pieces.
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::size_t stop = end == std::wstring_view::npos ? text.size() : end;
        if (stop > start) pieces.emplace_back(text.substr(start, stop - start));
        if (end == std::wstring_view::npos) break;
        start = end + 1;
    }
    return pieces;
}

SiteListing ParseSiteListing(std::wstring_view output) {
    SiteListing listing;
    for (const std::wstring& line : SplitDropEmpty(output, L"\r\n")) {
        // Dropped empty fields move the later ones left: "srv;;1;pool" has three fields and counts
        // as short, while "srv;;1;pool;x" passes with "1" as its name.
        const std::vector<std::wstring> fields = SplitDropEmpty(line, L";");
        if (fields.size() < 4) {
            listing.shortLines.push_back(line);
            continue;
        }
        listing.sites.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return listing;
}

std::vector<std::wstring> SplitAtBlanks(std::wstring_view text) { return SplitDropEmpty(text, L" "); }

ToolState CheckTool(const std::wstring& path, bool inPrivateFolder) {
    const PocoWrapper::File tool(path);
    if (!tool.isFile()) return ToolState::Missing;
    // A link gets the same answer as a file without execute permission, so callers cannot tell the
    // two apart.
    if (tool.isLink() || !tool.canExecute()) return ToolState::NotExecutable;
    if (inPrivateFolder) {
        const std::size_t separator = path.find_last_of(L"\\/");
        // The folder is passed with its trailing separator, "C:\t\" for "C:\t\a.exe". A bare file
        // name has no folder to check and is refused.
        if (separator == std::wstring::npos || platform::checkPrivateFolder(path.substr(0, separator + 1)) != 0)
            return ToolState::NotExecutable;
    }
    return ToolState::Runnable;
}

std::wstring CurrentRunToolFolder() {
    std::lock_guard<std::mutex> lock(g_folderLock);
    // The folder is checked again at every call, because its state may have changed since it was
    // made. A failed check leaves g_runFolder as it is.
    return !g_runFolder.empty() && platform::checkPrivateFolder(g_runFolder) == 0 ? g_runFolder : std::wstring();
}

std::wstring NewRunToolFolder() {
    std::lock_guard<std::mutex> lock(g_folderLock);
    std::wstring folder;
    const std::uint32_t error = platform::createRunFolder(platform::tempFolder(), L"SharePointTools", folder);
    if (error != 0)
        throw ToolError("cannot make a private folder for the tools below " + platform::toUtf8(platform::tempFolder()) +
                        " (error " + std::to_string(error) + ")");
    // Reached only after success, so a throw above keeps the earlier folder current. Replacing the
    // name does not delete the earlier folder.
    g_runFolder = folder;
    return folder;
}

std::wstring QuotedProgram(const std::wstring& path) {
    if (path.find(L'"') != std::wstring::npos) throw ToolError("a program path holds a double quote: " + platform::toUtf8(path));
    return L"\"" + path + L"\"";
}

std::wstring QuotedArgument(std::wstring_view text) { return platform::quoteCommandLineArgument(text); }

bool RunTool(const std::shared_ptr<IActionContext>& context, const std::wstring& commandLine, bool hide,
             const std::wstring& failure, std::wstring* output) {
    CString captured;
    const RedistRun run = RunRedistWaited(context, commandLine, hide, output != nullptr ? &captured : nullptr);
    // Copied before the result is looked at, so the caller's string is overwritten even when
    // RunTool answers false.
    if (output != nullptr) *output = captured.str();
    if (!run.started) {
        // `failure` is joined directly to the reason, so it must bring its own closing space or
        // punctuation.
        context->LogMessage(Severity::Error, failure + L"the program could not be started (error " + std::to_wstring(run.startError) + L")");
        return false;
    }
    if (run.exitCode != 0) {
        context->LogMessage(Severity::Error, failure + L"the program ended with exit code " + std::to_wstring(run.exitCode));
        return false;
    }
    return true;
}

}  // namespace uncategorized
