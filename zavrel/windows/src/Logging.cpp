// Logging.cpp — logging wrappers, action arguments and argument lists.
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/StringHelpers.h>

#include <zavrel/core/action/ISecretValues.h>

#include "EscapedText.h"
#include "TimeText.h"

#include <cwctype>

namespace tivolt {

// Wraps a logger with free functions for plain, stamped and masked messages, and packs strings
// into one separated list. LogMessage puts the local date and time before the text; WriteLog masks
// secrets in a copy and ends in LogMessage. The list half is a round trip: WriteArg and PrependArg
// escape an item as they add it, GetArg and PeekArg cut off the first item and unescape it. The
// logger is called without a null test, so callers must pass one.
CString formatDate(const std::tm& local) {
    wchar_t text[32];
    const auto length = std::wcsftime(text, 32, L"%Y/%m/%d", &local);
    return CString(text, static_cast<int>(length));
}

CString formatTime(const std::tm& local) {
    wchar_t text[32];
    const auto length = std::wcsftime(text, 32, L"%I:%M:%S", &local);
    return CString(text, static_cast<int>(length));
}

// With 5 March 2024, 14:07:09 and the text "done" the line is "2024/03/05, 02:07:09: done"; the
// hour runs on a twelve-hour clock without a marker.
CString stampedLine(const std::tm& local, const CString& text) {
    return formatDate(local) + L", " + formatTime(local) + L": " + text;
}

std::tm localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

namespace {

// Hides the value of every "PWD=" entry (any letter case) up to the next ";" or the end.
void hidePasswordEntries(std::wstring& text) {
    static constexpr std::wstring_view kMarker = L"PWD=";
    static constexpr std::wstring_view kHidden = L"****";
    std::size_t at = 0;
    while (at + kMarker.size() <= text.size()) {
        bool match = true;
        for (std::size_t i = 0; i < kMarker.size() && match; ++i)
            match = std::towupper(static_cast<wint_t>(text[at + i])) == static_cast<wint_t>(kMarker[i]);
        if (!match) {
            ++at;
            continue;
        }
        const std::size_t valueBegin = at + kMarker.size();
        std::size_t valueEnd = text.find(L';', valueBegin);
        if (valueEnd == std::wstring::npos) valueEnd = text.size();
        text.replace(valueBegin, valueEnd - valueBegin, kHidden);
        // Resuming behind the mask keeps the loop moving: "PWD=abc;x" becomes "PWD=****;x" and the
        // scan goes on at index 8, the semicolon.
        at = valueBegin + kHidden.size();
    }
}

bool getArgFrom(CString& list, CString& item, const wchar_t* separator) {
    const std::wstring& text = list.str();
    const std::wstring_view sep(separator);
    // An empty list ends the reading and leaves item as it was.
    if (text.empty()) return false;
    const std::size_t at = sep.empty() ? std::wstring::npos : findUnescaped(text, sep);
    if (at == std::wstring::npos) {
        item = UnescapeSeparator(list, separator);
        list.Empty();
        return true;
    }
    // The item is taken first because text refers into list, which the next line overwrites. With
    // "a;b" the item is "a" and "b" stays; the next call takes "b" as the last item.
    item = UnescapeSeparator(CString(text.substr(0, at)), separator);
    list = CString(text.substr(at + sep.size()));
    return true;
}

}  // namespace

}  // namespace tivolt

void LogInfo(std::shared_ptr<ILogger> logger, const CString& text) { logger->LogMessage(Severity::Info, text.str()); }

void LogWarning(std::shared_ptr<ILogger> logger, const CString& text) {
    logger->LogMessage(Severity::Warning, text.str());
}

void LogError(std::shared_ptr<ILogger> logger, const CString& text) { logger->LogMessage(Severity::Error, text.str()); }

void LogMessage(std::shared_ptr<ILogger> logger, const CString& text) {
    logger->LogMessage(Severity::Info, tivolt::stampedLine(tivolt::localNow(), text).str());
}

// Masks the caller's secret, then the declared values, then the password entries, in a copy that
// is logged last.
void WriteLog(std::shared_ptr<ILogger> logger, const wchar_t* text, const wchar_t* secret) {
    CString copy(text);
    if (secret != nullptr && *secret != L'\0') copy.Replace(secret, L"****");
    // An engine context also knows the values of the declared secrets; they are hidden whether
    // or not the caller named one of them.
    if (const auto declared = std::dynamic_pointer_cast<ISecretValues>(logger)) {
        const auto values = declared->GetSecretValues();
        for (const std::wstring& value : *values)
            if (!value.empty()) copy.Replace(value, L"****");
    }
    tivolt::hidePasswordEntries(copy.str());
    LogMessage(std::move(logger), copy);
}

// A missing argument comes back as an empty string, so callers cannot tell it from an empty one.
CString GetCStringArg(std::shared_ptr<IActionContext> context, const std::wstring& name) {
    const auto value = context->GetArgument(name);
    return value ? CString(*value) : CString();
}

CString EscapeSeparator(CString text, const wchar_t* separator) {
    // Backslashes are doubled first; done second, this would also double those put before
    // separators. With ";" the item a\b;c becomes a\\b\;c.
    text.Replace(L"\\", L"\\\\");
    text.Replace(separator, std::wstring(L"\\") + separator);
    return text;
}

CString UnescapeSeparator(CString text, const wchar_t* separator) {
    text.Replace(L"\\\\", L"\\");
    text.Replace(std::wstring(L"\\") + separator, separator);
    return text;
}

// The separator follows each item, so an empty item still leaves a mark in the list and is read
// back as an empty item.
void WriteArg(CString& list, const wchar_t* item, const wchar_t* separator) {
    list += EscapeSeparator(CString(item), separator);
    list += separator;
}

void PrependArg(CString& list, const wchar_t* item, const wchar_t* separator) {
    list = EscapeSeparator(CString(item), separator) + separator + list;
}

bool GetArg(CString& list, CString& item, const wchar_t* separator) { return tivolt::getArgFrom(list, item, separator); }

bool PeekArg(const CString& list, CString& item, const wchar_t* separator) {
    CString copy = list;
    return tivolt::getArgFrom(copy, item, separator);
}
