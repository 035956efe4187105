// CommandLineQuoting.cpp — quoting arguments of a Windows command line.
#include <zavrel/core/util/CommandLineQuoting.h>

#include <platform/CommandLine.h>

std::wstring EscapeCommandLineQuotes(const std::wstring& text) {
    std::wstring result;
    result.reserve(text.size());
    // `start` always lies at the beginning or right behind a quote, so a run of backslashes
    // counted back from the next quote never reaches before it.
    std::size_t start = 0;
    for (std::size_t quote = text.find(L'"'); quote != std::wstring::npos; quote = text.find(L'"', start)) {
        std::size_t runStart = quote;
        while (runStart > start && text[runStart - 1] == L'\\') --runStart;
        result.append(text, start, runStart - start);
        result.append((quote - runStart) * 2 + 1, L'\\');
        result += L'"';
        start = quote + 1;
    }
    result.append(text, start, std::wstring::npos);
    return result;
}

// The split rules live with the platform's splitter; its quoting gives the same text as
// quoting the argument plus a closing quote through EscapeCommandLineQuotes.
std::wstring QuoteCommandLineArgument(const std::wstring& argument) { return platform::quoteCommandLineArgument(argument); }
