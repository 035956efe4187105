// PrivacyStatement.h — the privacy statement of the setup language: which file the privacy page
// reads, in extended-length form, with the English statement as the fallback.
#pragma once

#include <optional>
#include <string>

namespace lxdialogs {

/// The property that holds the setup language as the core DU keeps it.
inline constexpr const wchar_t* kSetupLanguageProperty = L"setup.core.prime-4.0-core$SetupUILanguage";

/// True for a language that may name a file: one or more ASCII letters, digits, "-" or "_".
bool IsPlainLanguageCode(const std::wstring& language);

/// `file` in `folder` (which ends with a backslash) in extended-length form: "\\?\UNC\" and the
/// path without its leading pair for a share, "\\?\" and the path otherwise.
std::wstring ExtendedLengthPath(const std::wstring& folder, const std::wstring& file);

/// What the page shows: the statement's RTF when a file could be read, else the text for the
/// statement box ("Missing file: " and the path last tried).
struct PrivacyStatementText {
    std::optional<std::string> rtf;
    std::wstring path;         ///< the file read, or the last one tried
    std::wstring missingText;  ///< set when no file could be read
};

/// Reads "ISUSMsg_<language>.rtf" from "<resourcesFolder>WebUpdate\", then "ISUSMsg_en.rtf"
/// there. A language that is no plain code is never put into a path (the English file is read);
/// an empty resources folder reads nothing and names "WebUpdate\ISUSMsg_en.rtf" as missing.
/// Each path tried is logged at Info.
PrivacyStatementText ReadPrivacyStatement(const std::wstring& resourcesFolder, const std::wstring& language);

}  // namespace lxdialogs
