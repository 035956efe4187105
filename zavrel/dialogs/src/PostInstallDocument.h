// PostInstallDocument.h — internal: the HTML list of the post-install instructions page, the
// private file it is shown from, and which of the page's link clicks are handed to the system.
//
// The steps come from the property `PostInstallMessage`, which actions of the run fill: that
// text is data, never markup. Only the package's own texts (the UI texts the page looks up and
// the translations of text keys written between number signs inside a step) may write HTML
// tags, with braces ("{b}" gives "<b>"). Property text is HTML-escaped and its braces stay
// braces.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace frollin {

/// The separator of the steps in `PostInstallMessage`.
inline constexpr std::wstring_view kPostInstallSeparator = L"_!!_";
/// The name of the page's HTML file (inside a private folder of the run).
inline constexpr std::wstring_view kPostInstallFileName = L"PostInstsall.html";

/// The steps of a `PostInstallMessage` value: SplitByString at every "_!!_" (each piece
/// stripped of leading and trailing spaces; a piece before a separator kept even when empty,
/// what follows the last separator only when it is not empty).
std::vector<std::wstring> SplitPostInstallMessage(std::wstring_view message);

/// `&`, `<`, `>`, `"` and `'` as character references; everything else as it stands.
std::wstring EscapeHtml(std::wstring_view text);
/// Every "{" becomes "<" and every "}" becomes ">" (for the package's own texts only).
std::wstring BracesToTags(std::wstring text);

/// A text lookup of the page: gives the translation of a text (the page text lookup).
using TextLookup = std::function<std::wstring(const std::wstring&)>;

/// One step as HTML. Runs of "#", an id of letters, digits, blanks, "." and "_", and "#" are
/// looked up through `lookUpRun` (the raw page text lookup); a run whose lookup gives a text
/// other than the run itself is the package's text and goes through BracesToTags; everything
/// else (the property's own characters, untranslated runs) is escaped. "##" is one "#".
std::wstring RenderPostInstallStep(std::wstring_view step, const TextLookup& lookUpRun);

/// The page texts the document needs: `pageText` looks a key up wrapped in number signs,
/// `lookUpRun` looks a "#id#" run up as written.
struct PostInstallTexts {
    TextLookup pageText;
    TextLookup lookUpRun;
};

/// The whole document: prefix, header (only with steps), the items ("<li>" step "</li>" for
/// each step that renders non-empty), a space and the suffix.
std::wstring BuildPostInstallDocument(const std::vector<std::wstring>& steps, bool uninstall, const PostInstallTexts& texts);

/// Writes the document, byte-order mark first, as UTF-16 little-endian text into
/// "PostInstsall.html" of a new folder that only the current user may use, made below the
/// user's temporary folder for this showing (never a name another user could have planted).
/// Returns the Windows path of the file; empty, and an error logged, when no folder or file
/// could be made.
[[nodiscard]] std::wstring WritePostInstallFile(const std::wstring& document);

/// What the page does with a navigation of its browser.
enum class NavigationVerdict {
    Show,      ///< the page's own first navigation: the browser goes there
    HandOver,  ///< cancelled in the browser and opened with the system's default action
    Drop,      ///< cancelled and nothing opened
};

/// The verdict for a navigation to `url`. The first navigation is the page's own; after it,
/// an "http:" address (any case) or an existing folder, or a document (IsOpenableLinkTarget)
/// whose address ends in ".doc", ".rtf" or ".txt" (any case), is handed over; anything else is
/// dropped.
NavigationVerdict JudgeNavigation(bool navigatedBefore, std::wstring_view url,
                                  const std::function<bool(const std::wstring&)>& isExistingFolder);

}  // namespace frollin
