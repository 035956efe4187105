// ToolRun.cpp — tool runs from argument vectors with secrets on standard input.
#include "ToolRun.h"

#include <platform/CommandLine.h>
#include <platform/HostPath.h>
#include <platform/PipedProcess.h>
#include <platform/Utf8.h>

namespace uncategorized {

// Gives one argument list two forms: a line for the log, and the argument vector and input text of
// a child process. Secrets leave the list in both, as a mask in the first and as "-" plus a line
// of input in the second. RunTool does not test the secrets itself, so FitsOnOneLine has to be
// asked first: a line break inside one would shift those after it.
std::wstring PrintableCommandLine(const std::wstring& program, const std::vector<ToolArgument>& arguments) {
    std::wstring line = L"\"" + program + L"\"";
    for (const auto& argument : arguments) {
        line += L' ';
        switch (argument.kind) {
            case ToolArgument::Kind::Option: line += argument.text; break;
            case ToolArgument::Kind::Value: line += platform::quoteCommandLineArgument(argument.text); break;
            case ToolArgument::Kind::Secret: line += kSecretMask; break;
        }
    }
    return line;
}

ToolOutcome RunTool(const std::wstring& program, const std::vector<ToolArgument>& arguments) {
    std::vector<std::string> argv;
    std::string input;
    argv.reserve(arguments.size());
    for (const auto& argument : arguments) {
        if (argument.kind == ToolArgument::Kind::Secret) {
            argv.push_back(platform::toUtf8(kSecretOnInput));
            // Order alone ties a "-" to its secret: "a" and "b" travel as "a\nb\n".
            input += platform::toUtf8(argument.text) + "\n";
        } else {
            argv.push_back(platform::toUtf8(argument.text));
        }
    }
    ToolOutcome outcome;
    platform::PipedChildProcess child = platform::PipedChildProcess::start(program, argv, outcome.startError);
    if (!child.valid()) {
        // started() looks only at startError, so a failed start that left 0 there would pass for a
        // success.
        if (outcome.startError == 0) outcome.startError = platform::kErrorFileNotFound;
        return outcome;
    }
    // A tool that does not read its input closes the pipe: that is its business, not a failure.
    if (!input.empty()) (void)child.writeInput(input);
    // Closed even when nothing was written: a tool that reads to the end of its input would
    // otherwise keep wait() from returning.
    child.closeInput();
    outcome.exitCode = child.wait();
    outcome.output = child.output();
    return outcome;
}

bool FitsOnOneLine(const std::wstring& secret) {
    return secret.find_first_of(L"\r\n") == std::wstring::npos;
}

std::wstring HostPathArgument(const std::wstring& windowsPath) {
    std::wstring host = platform::fromUtf8(platform::toHostPath(windowsPath).string());
    const bool folder = !windowsPath.empty() && (windowsPath.back() == L'\\' || windowsPath.back() == L'/');
    if (folder && (host.empty() || host.back() != L'/')) host += L'/';
    return host;
}

}  // namespace uncategorized
