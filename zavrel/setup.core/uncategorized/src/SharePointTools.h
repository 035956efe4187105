// SharePointTools.h — what the SharePoint and portal language-pack actions share: the listing
// tool's output, the private folder the DU's tools run from, the check made before a tool runs,
// and command-line pieces quoted by the Windows rules.
//
// The tools a DU carries are never started from a folder that other users can write to: each run
// (process) copies them into a folder of its own, made owner-only under a fresh name
// (platform/RunFolder.h), and checks the copy before it starts it.
#pragma once

#include <zavrel/core/action/IActionContext.h>
#include <zavrel/shared/InstallException.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uncategorized {

/// A step of the tool handling that cannot go on; `what` says which and why.
class ToolError : public InstallException {
public:
    explicit ToolError(std::string message) : InstallException(1), message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

/// One web application of the listing tool's output.
struct SharePointSite {
    std::wstring server;
    std::wstring name;
    std::wstring metabaseNumber;
    std::wstring appPools;
};

/// The listing tool's output split into lines (any run of CR and LF ends one; empty lines are
/// skipped) and fields (";"-separated, empty fields dropped, fields after the fourth ignored).
/// A line with fewer than four fields goes to `shortLines` instead of `sites`.
struct SiteListing {
    std::vector<SharePointSite> sites;
    std::vector<std::wstring> shortLines;
};
SiteListing ParseSiteListing(std::wstring_view output);

/// The pieces of `text` between any of the `separators`, empty pieces dropped (none trimmed).
std::vector<std::wstring> SplitDropEmpty(std::wstring_view text, std::wstring_view separators);

/// The pieces of `text` between the blanks, empty pieces dropped.
std::vector<std::wstring> SplitAtBlanks(std::wstring_view text);

/// Why a tool may not be started.
enum class ToolState { Runnable, Missing, NotExecutable };

/// Runnable when `path` is a regular file (not a link) that this user may execute and, with
/// `inPrivateFolder`, when the folder it lies in is still a private folder of this user.
ToolState CheckTool(const std::wstring& path, bool inPrivateFolder);

/// A new private folder for the DU's tools below the user's temporary folder, ending in "\";
/// it becomes this process's current tool folder. Throws ToolError when none can be made.
std::wstring NewRunToolFolder();

/// The tool folder this process made last, when it is still private; "" otherwise.
std::wstring CurrentRunToolFolder();

/// The program text of a command line: the path between double quotes (the Windows rules end the
/// program at the next quote, so a path holding one is refused: InstallException).
std::wstring QuotedProgram(const std::wstring& path);

/// An argument by the Windows rules: between double quotes, inner quotes and the backslashes
/// before them escaped, so that it reaches the program as exactly one argument.
std::wstring QuotedArgument(std::wstring_view text);

/// Runs `commandLine` through the helper library's program runner and waits for its end. Answers
/// true when the program started and ended with exit code 0; otherwise logs at Error `failure`
/// followed by what went wrong and answers false. With `output`, the program's output.
bool RunTool(const std::shared_ptr<IActionContext>& context, const std::wstring& commandLine, bool hide,
             const std::wstring& failure, std::wstring* output = nullptr);

}  // namespace uncategorized
