// EngineCommandLine.cpp — own options removed, arguments quoted by the Windows rules.
#include <zavrel/tools/setup/EngineCommandLine.h>

#include <zavrel/tools/setup/BootstrapLog.h>

#include <platform/CommandLine.h>

namespace setuptool {

namespace {

using platform::quoteCommandLineArgument;

// Turns the user's arguments into the engine's argument tail and prepares command lines for
// display. RemoveOwnArguments picks the filter for the build; its result, in which each kept
// argument has a leading blank, goes to BuildEngineArguments, which puts the three folder options
// in front. MaskedForDisplay works on the finished text, and its result is for output only, since
// the real values are gone from it.
bool isValueOption(const std::wstring& argument) { return argument == L"-l" || argument == L"-d" || argument == L"-p"; }
bool isFlagOption(const std::wstring& argument) { return argument == L"-s" || argument == L"-sp"; }

std::wstring removeCurrent(const std::vector<std::wstring>& arguments, BootstrapLog& log) {
    std::wstring passedOn;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (isValueOption(argument) || isFlagOption(argument)) {
            // A following argument that starts with "-" is taken as the next option, not as the
            // value: "-l C:\x" loses both parts, "-l -q" loses only "-l". An empty argument counts
            // as a value, and testing for it first keeps the [0] access valid.
            const bool takesValue = isValueOption(argument) && i + 1 < arguments.size() &&
                                    (arguments[i + 1].empty() || arguments[i + 1][0] != L'-');
            if (takesValue) {
                log.line(L"Removing args from command line: \"" + argument + L" " + arguments[i + 1] + L"\"");
                ++i;
            } else {
                log.line(L"Removing arg from command line: \"" + argument + L"\"");
            }
            continue;
        }
        passedOn += L" " + quoteCommandLineArgument(argument);
    }
    return passedOn;
}

std::wstring removeOlder(const std::vector<std::wstring>& arguments, BootstrapLog& log) {
    std::wstring passedOn;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // Unlike the current build, this takes whatever follows "-l" as its value, even a text
        // starting with "-".
        if (arguments[i] == L"-l" && i + 1 < arguments.size()) {
            log.line(L"-l options is not allowed. Ignoring.. ");
            ++i;
            continue;
        }
        passedOn += L" " + quoteCommandLineArgument(arguments[i]);
    }
    return passedOn;
}

}  // namespace

std::wstring RemoveOwnArguments(const std::vector<std::wstring>& arguments, BootstrapBuild build, BootstrapLog& log) {
    return build == BootstrapBuild::Older ? removeOlder(arguments, log) : removeCurrent(arguments, log);
}

std::wstring BuildEngineArguments(const std::wstring& setupFolder, const std::wstring& passedOn,
                                  const std::wstring& engineFolder, const std::wstring& logFolder) {
    return L" -engine " + quoteCommandLineArgument(engineFolder) + L" -bootstrapper " + quoteCommandLineArgument(setupFolder) + L" -l " +
           quoteCommandLineArgument(logFolder) + L" " + passedOn;
}

std::wstring MaskedForDisplay(const std::wstring& commandLine) {
    // A program name in front splits by the rules of the arguments that follow it.
    auto tokens = platform::splitCommandLine(L"\"_\" " + commandLine);
    if (!tokens.empty()) tokens.erase(tokens.begin());
    bool masked = false;
    std::wstring shown;
    for (auto& token : tokens) {
        const auto equals = token.find(L'=');
        // "KEY=abc" becomes "KEY=********", while "-x=abc", "/x=abc" and "=abc" stay as they are.
        // The test for a position above 0 also ensures that token[0] exists.
        if (equals != std::wstring::npos && equals > 0 && token[0] != L'-' && token[0] != L'/') {
            token = token.substr(0, equals + 1) + L"********";
            masked = true;
        }
        shown += L" " + platform::quoteCommandLineArgument(token);
    }
    // Without a masked value the caller gets its own text back, with spacing and quoting unchanged
    // rather than rebuilt.
    return masked ? shown : commandLine;
}

}  // namespace setuptool
