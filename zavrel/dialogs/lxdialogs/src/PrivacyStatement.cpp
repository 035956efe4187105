// PrivacyStatement.cpp — finding and reading the privacy statement.
#include "PrivacyStatement.h"

#include <zavrel/shared/InstallLog.h>

#include <platform/HostPath.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace lxdialogs {

namespace {

// Ends with a backslash because the file name is appended to it directly.
constexpr wchar_t kFolder[] = L"WebUpdate\\";
constexpr wchar_t kEnglishFile[] = L"ISUSMsg_en.rtf";
constexpr wchar_t kMissingFile[] = L"Missing file: ";

// The whole file when it exists as a regular file and can be read; nothing otherwise.
std::optional<std::string> ReadExistingFile(const std::wstring& windowsPath) {
    const std::filesystem::path host = platform::toHostPath(windowsPath);
    std::error_code error;
    // The error_code overload reports a failed lookup as "no regular file" instead of throwing, so
    // the caller goes on to its next candidate.
    if (!std::filesystem::is_regular_file(host, error)) return std::nullopt;
    std::ifstream in(host, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;  // a read error ends the stream: nothing is shown
    return content;
}

}  // namespace

bool IsPlainLanguageCode(const std::wstring& language) {
    if (language.empty()) return false;
    for (const wchar_t c : language) {
        // Explicit ASCII ranges keep the result independent of the locale. "pt-BR" passes; "..\x"
        // fails at its first dot, so no separator can get into the file name.
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                           c == L'-' || c == L'_';
        if (!plain) return false;
    }
    return true;
}

// For example "\\server\share\" with "a.rtf" gives "\\?\UNC\server\share\a.rtf", and "C:\res\"
// gives "\\?\C:\res\a.rtf".
std::wstring ExtendedLengthPath(const std::wstring& folder, const std::wstring& file) {
    if (folder.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + folder.substr(2) + file;
    return L"\\\\?\\" + folder + file;
}

PrivacyStatementText ReadPrivacyStatement(const std::wstring& resourcesFolder, const std::wstring& language) {
    PrivacyStatementText result;
    if (resourcesFolder.empty()) {
        InstallLog::Warn("The privacy statement cannot be read: $ui.resources.dir is empty");
        result.path = std::wstring(kFolder) + kEnglishFile;
        result.missingText = kMissingFile + result.path;
        return result;
    }
    // The order is the order of preference. The first slot stays empty when the language is
    // refused, and the loop skips it.
    std::wstring files[2] = {std::wstring(), kEnglishFile};
    if (IsPlainLanguageCode(language))
        files[0] = L"ISUSMsg_" + language + L".rtf";
    else
        InstallLog::Warn(L"The setup language \"" + language + L"\" names no privacy statement; the English one is shown");
    const std::wstring folder = resourcesFolder + kFolder;
    for (const auto& file : files) {
        if (file.empty()) continue;
        // Overwritten on each pass, so after the loop it holds the English path, which is the one
        // the missing text names.
        result.path = ExtendedLengthPath(folder, file);
        InstallLog::Info(L"Privacy statement: " + result.path);
        // An empty file still gives an engaged optional: it counts as found and ends the search
        // without the English fallback.
        if (auto rtf = ReadExistingFile(result.path)) {
            result.rtf = std::move(rtf);
            return result;
        }
    }
    result.missingText = kMissingFile + result.path;
    return result;
}

}  // namespace lxdialogs
