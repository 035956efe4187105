// StringHelpers.cpp — string, path and system-text helpers.
#include <zavrel/windows/StringHelpers.h>

#include "SystemText.h"
#include "TimeText.h"
#include "Utf8Text.h"

#include <platform/HostPath.h>
#include <platform/LocaleInfo.h>
#include <platform/MachineFacts.h>
#include <platform/ProfileString.h>
#include <platform/ShortPath.h>
#include <platform/SystemMessages.h>
#include <platform/Utf8.h>

#include <zavrel/core/util/StringUtil.h>

#include <cwchar>

namespace tivolt {

// Cuts out a CR LF pair only when it sits exactly at indexes 255 and 256, joining the text on both
// sides. The size test comes first because it makes both indexes valid. Line breaks elsewhere,
// including one at the end, stay.
void trimSystemMessage(std::wstring& message) {
    if (message.size() > 256 && message[255] == L'\r' && message[256] == L'\n') message.erase(255, 2);
}

namespace {

// Counts the terminating null as well. It is the longest result myGetShortPath hands back and the
// step by which myGetPrivateProfileString grows its buffer.
constexpr std::size_t kMaxPath = 260;

// Writes one code point as one to four UTF-8 bytes, six payload bits per trailing byte: 0x20AC
// becomes E2 82 AC. It does not check the upper limit, so the caller must keep code at or below
// 0x10FFFF.
void appendCode(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

void appendUtf8(std::string& out, std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto code = static_cast<std::uint32_t>(text[i]);
        if (code < 0x80) {
            out += static_cast<char>(code);
            continue;
        }
        // At the last unit this falls back to 0, which is no low surrogate, so the pair test below
        // fails without reading past the view.
        const auto next = i + 1 < text.size() ? static_cast<std::uint32_t>(text[i + 1]) : 0u;
        if (code >= 0xD800 && code <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra increment then keeps the low half from being encoded a second time.
            code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        }
        appendCode(out, code > 0x10FFFF ? 0xFFFD : code);
    }
}

}  // namespace tivolt

CString EscapeNonAlpha(CString text) {
    std::wstring out;
    out.reserve(text.str().size() * 2);
    for (const wchar_t c : text.str()) {
        if (!StringUtil::IsAsciiAlnum(c)) out += L'\\';
        out += c;
    }
    return CString(std::move(out));
}

CString UnEscapeNonAlpha(CString text) {
    std::wstring out;
    const std::wstring& in = text.str();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == L'\\') {
            // Steps onto the escaped character so that it is copied literally, even when it is a
            // backslash. A lone backslash at the end has nothing to escape and is dropped.
            if (++i == in.size()) break;
        }
        out += in[i];
    }
    return CString(std::move(out));
}

// With remove nonzero, strips at most one trailing separator; with zero, adds one unless it is
// already there. Empty text stays empty, so adding a slash never turns it into a root path.
void HandleSlash(CString& path, wchar_t separator, int remove) {
    std::wstring& text = path.str();
    if (text.empty()) return;
    if (remove != 0) {
        if (text.back() == separator) text.pop_back();
    } else if (text.back() != separator) {
        text += separator;
    }
}

// Here size is the capacity in characters, terminator included. A buffer with no terminator inside
// that range is left alone, as is an empty one.
void HandleSlash(wchar_t* buffer, std::size_t size, wchar_t separator, int remove) {
    if (buffer == nullptr || size == 0) return;
    const std::size_t length = wcsnlen(buffer, size);
    if (length == 0 || length == size) return;
    // Adding needs room for the separator and a new terminator. With size 5, "abc" fits exactly (3
    // + 2), while "abcd" stays unchanged and the caller gets no signal.
    if (remove != 0) {
        if (buffer[length - 1] == separator) buffer[length - 1] = L'\0';
    } else if (buffer[length - 1] != separator && length + 2 <= size) {
        buffer[length] = separator;
        buffer[length + 1] = L'\0';
    }
}

void AddTrailingBackSlash(CString& path) { HandleSlash(path, L'\\', 0); }
void AddTrailingBackSlash(wchar_t* buffer, std::size_t size) { HandleSlash(buffer, size, L'\\', 0); }
void RemoveTrailingBackSlash(CString& path) { HandleSlash(path, L'\\', 1); }
void RemoveTrailingBackSlash(wchar_t* buffer, std::size_t size) { HandleSlash(buffer, size, L'\\', 1); }
void RemoveTrailingForwardSlash(CString& path) { HandleSlash(path, L'/', 1); }
void RemoveTrailingForwardSlash(wchar_t* buffer, std::size_t size) { HandleSlash(buffer, size, L'/', 1); }

// Null and empty paths count as failures. Besides letters and digits only the listed punctuation
// passes, so a path written with forward slashes is rejected.
bool PathIsAscii(const wchar_t* path) {
    if (path == nullptr || *path == L'\0') return false;
    for (const wchar_t* c = path; *c != L'\0'; ++c)
        if (!StringUtil::IsAsciiAlnum(*c) && std::wcschr(L"_-.\\:() ", *c) == nullptr) return false;
    return true;
}

CString myGetTempPath() { return CString(platform::tempFolder()); }

// The meaning of length depends on the outcome: 0 when the lookup fails and the original path
// comes back, the needed size with terminator when the result is too long and an empty string
// comes back, otherwise the character count without terminator.
CString myGetShortPath(CString path, int& length) {
    std::wstring shortPath;
    if (platform::shortPathName(path.str(), shortPath) != platform::kErrorSuccess) {
        length = 0;
        return path;
    }
    // The terminator counts here: 259 characters still pass, while 260 return an empty string and
    // a length of 261.
    if (shortPath.size() + 1 > tivolt::kMaxPath) {
        length = static_cast<int>(shortPath.size() + 1);
        return CString();
    }
    length = static_cast<int>(shortPath.size());
    return CString(std::move(shortPath));
}

// Builds the path in a local string and assigns result last, so the arguments may point into the
// old text of result. Null or empty parts are skipped. Nothing is inserted between drive and
// directory: "C", "dir", "a", "txt" give "C:dir\a.txt".
void myMakePath(CString& result, const wchar_t* drive, const wchar_t* directory, const wchar_t* fileName,
                const wchar_t* extension) {
    std::wstring path;
    if (drive != nullptr && *drive != L'\0') {
        path += drive[0];
        path += L':';
    }
    if (directory != nullptr && *directory != L'\0') {
        path += directory;
        if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    }
    if (fileName != nullptr) path += fileName;
    if (extension != nullptr && *extension != L'\0') {
        if (*extension != L'.') path += L'.';
        path += extension;
    }
    result = CString(std::move(path));
}

// The parts keep their punctuation, so joining them gives the input back: "C:\a\b.tar.gz" splits
// into "C:", "\a\", "b.tar" and ".gz". A null path leaves the outputs untouched, and null outputs
// are skipped.
void mySplitPath(const wchar_t* path, CString* drive, CString* directory, CString* fileName, CString* extension) {
    if (path == nullptr) return;
    std::wstring_view rest(path);
    std::wstring_view drivePart;
    if (rest.size() >= 2 && rest[1] == L':') {
        drivePart = rest.substr(0, 2);
        rest.remove_prefix(2);
    }
    const auto lastSlash = rest.find_last_of(L"\\/");
    const std::wstring_view directoryPart = lastSlash == std::wstring_view::npos ? std::wstring_view() : rest.substr(0, lastSlash + 1);
    const std::wstring_view name = lastSlash == std::wstring_view::npos ? rest : rest.substr(lastSlash + 1);
    // Searches only behind the last slash, so a dot in a folder name is not taken for an
    // extension. A name such as ".cfg" yields an empty file name and the extension ".cfg".
    const auto dot = name.find_last_of(L'.');
    if (drive != nullptr) *drive = CString(drivePart);
    if (directory != nullptr) *directory = CString(directoryPart);
    if (fileName != nullptr) *fileName = CString(dot == std::wstring_view::npos ? name : name.substr(0, dot));
    if (extension != nullptr) *extension = CString(dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot));
}

CString GetTimeString() { return tivolt::formatTime(tivolt::localNow()); }

CString GetDateString() { return tivolt::formatDate(tivolt::localNow()); }

// An empty host name is treated as failure, and name then keeps its old value.
bool myGetComputerName(CString& name) {
    std::wstring computer = platform::computerName();
    if (computer.empty()) return false;
    name = CString(std::move(computer));
    return true;
}

// The return value counts the terminator, so a two-character text gives 3. Zero means failure and
// leaves text unchanged.
int GetLocaleInfoW(DWORD localeId, DWORD infoType, CString& text) {
    const auto info = platform::localeInfo(localeId, infoType);
    if (!info) return 0;
    text = CString(*info);
    return static_cast<int>(info->size() + 1);
}

// Clears text before the lookup, so after a failure the caller finds it empty rather than holding
// an earlier message.
bool GetSystemMessage(DWORD messageId, CString& text, WORD languageId) {
    text.Empty();
    auto message = platform::systemMessage(messageId, languageId);
    if (!message) return false;
    tivolt::trimSystemMessage(*message);
    text = CString(std::move(*message));
    return true;
}

// Rereads the value with a buffer 260 characters larger each time until it no longer fills the
// buffer. Null strings are passed on as empty ones. The result is the length without terminator.
DWORD myGetPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                CString& value, const wchar_t* fileName, DWORD maxSize) {
    value.Empty();
    DWORD bufferSize = 0;
    DWORD copied = 0;
    do {
        bufferSize += tivolt::kMaxPath;
        std::wstring read = platform::privateProfileString(section != nullptr ? section : L"", key != nullptr ? key : L"",
                                                           defaultValue != nullptr ? defaultValue : L"", bufferSize,
                                                           fileName != nullptr ? fileName : L"");
        copied = static_cast<DWORD>(read.size());
        value = CString(std::move(read));
    } while (bufferSize <= maxSize && copied + 1 >= bufferSize);
    return copied;
}

// Only encoding 1 is handled, and it produces UTF-8; other values and null text give an empty
// string.
CStringA WideToAnsi(const wchar_t* text, DWORD encoding) {
    if (encoding != 1 || text == nullptr) return CStringA();
    std::string out;
    tivolt::appendUtf8(out, text);
    return CStringA(std::move(out));
}

CStringA ToAnsi(const wchar_t* text, DWORD encoding) { return WideToAnsi(text, encoding); }

// The reverse of WideToAnsi, again only for encoding 1; null or empty input gives an empty string.
CString AnsiToWide(const char* text, DWORD encoding) {
    if (encoding != 1 || text == nullptr || *text == '\0') return CString();
    return CString(platform::fromUtf8(text));
}

CString AnsiToText(const char* text, DWORD encoding) { return AnsiToWide(text, encoding); }

CString WideToText(const wchar_t* text, DWORD encoding) { return CString(text); }
