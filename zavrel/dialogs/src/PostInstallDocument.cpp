// PostInstallDocument.cpp — steps of `PostInstallMessage` into an HTML list, the list into a
// private UTF-16 file, and the verdict on each navigation of the page's browser.
#include "PostInstallDocument.h"

#include "LinkTargets.h"
#include "TextSplitting.h"

#include <zavrel/shared/InstallLog.h>

#include <platform/Guid.h>
#include <platform/HostPath.h>
#include <platform/RestartActions.h>
#include <platform/WindowsErrors.h>

#include <cstdio>
#include <cwctype>
#include <fstream>

namespace frollin {

namespace {

// Turns the post-install message into an HTML file and decides what happens to clicks in it. The
// message is split into steps, each step is rendered, the items are joined with the package's page
// texts, and the result is written as UTF-16 into a fresh private folder. Two kinds of text stay
// apart all the way: property text goes through EscapeHtml, package text through BracesToTags. No
// state is kept between calls, so the caller supplies the text lookups and says whether the
// browser has navigated before.
constexpr int kPrivateFolderAttempts = 8;

// The number sign is not an id character, which is what makes the scan in RenderPostInstallStep
// stop at a closing one. Which letters beyond ASCII count depends on the C locale in force.
bool isIdCharacter(wchar_t c) { return std::iswalnum(static_cast<wint_t>(c)) || c == L' ' || c == L'.' || c == L'_'; }

bool startsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix) {
    // Keeps the loop inside the text when the prefix is longer. An empty prefix matches any text.
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(text[i])) != std::towlower(static_cast<wint_t>(prefix[i]))) return false;
    }
    return true;
}

bool endsWithIgnoringCase(std::wstring_view text, std::wstring_view suffix) {
    // The size test has to come first: the sizes are unsigned, so the subtraction would wrap for a
    // text shorter than the suffix.
    return text.size() >= suffix.size() && startsWithIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// The text as UTF-16 little-endian bytes; characters beyond the basic plane as surrogate pairs.
void appendUtf16le(std::string& out, std::wstring_view text) {
    // Low byte first, so 0xFEFF is written as FF FE.
    auto unit = [&out](std::uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (const wchar_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        // Example: U+1F600 gives v = 0xF600, high unit 0xD800 + 0x3D = 0xD83D and low unit 0xDC00
        // + 0x200 = 0xDE00. Where wchar_t has 16 bits this branch is not reached, and surrogates
        // already in the text pass through unchanged.
        if (code >= 0x10000 && code <= 0x10FFFF) {
            const std::uint32_t v = code - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(code > 0x10FFFF ? 0xFFFD : code);
        }
    }
}

// Eight hex digits from data1 and four from data2, 12 characters in all, so the buffer of 32 is
// ample. An empty result means that no GUID could be made, and makePrivateFolder then gives up.
std::wstring randomSuffix() {
    platform::Guid guid;
    if (!platform::createGuid(guid)) return {};
    wchar_t text[32];
    std::swprintf(text, 32, L"%08x%04x", static_cast<unsigned>(guid.data1), static_cast<unsigned>(guid.data2));
    return text;
}

// A new owner-only folder below the user's temporary folder; empty when none could be made.
std::wstring makePrivateFolder() {
    const std::wstring temp = platform::tempFolder();
    for (int attempt = 0; attempt < kPrivateFolderAttempts; ++attempt) {
        const std::wstring suffix = randomSuffix();
        if (suffix.empty()) break;
        // No separator is added, so the folder lands inside the temporary folder only if
        // tempFolder() ends with one.
        const std::wstring candidate = temp + L"PostInstall-" + suffix;
        const std::uint32_t error = platform::createPrivateFolder(candidate);
        if (error == platform::kErrorSuccess) return candidate + L"\\";
        // Only a name that is already taken is worth another attempt with a new suffix. An
        // existing folder is not reused, since its owner and rights are unknown. Other errors end
        // the loop at once.
        if (error != platform::kErrorAlreadyExists) break;
    }
    return {};
}

}  // namespace

std::vector<std::wstring> SplitPostInstallMessage(std::wstring_view message) {
    std::vector<std::wstring> pieces;
    SplitByString(std::wstring(message), std::wstring(kPostInstallSeparator), pieces);
    return pieces;
}

// Works in a single pass over the source, so the ampersands it writes are not escaped a second
// time.
std::wstring EscapeHtml(std::wstring_view text) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
            case L'&': escaped += L"&amp;"; break;
            case L'<': escaped += L"&lt;"; break;
            case L'>': escaped += L"&gt;"; break;
            case L'"': escaped += L"&quot;"; break;
            case L'\'': escaped += L"&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::wstring BracesToTags(std::wstring text) {
    for (auto& c : text) {
        if (c == L'{') c = L'<';
        else if (c == L'}') c = L'>';
    }
    return text;
}

// Collects the property's characters in `literal` and moves them to `html` escaped, while
// translations go to `html` with their tags. Example: for "R&D #Key# {x}", where #Key# translates
// to "{b}go{/b}", the ampersand is escaped, "go" becomes bold and {x} keeps its braces.
std::wstring RenderPostInstallStep(std::wstring_view step, const TextLookup& lookUpRun) {
    std::wstring html;
    std::wstring literal;  // the property's own characters, escaped when flushed
    auto flush = [&] {
        html += EscapeHtml(literal);
        literal.clear();
    };
    std::size_t i = 0;
    while (i < step.size()) {
        if (step[i] != L'#') {
            literal += step[i++];
            continue;
        }
        std::size_t end = i + 1;
        while (end < step.size() && isIdCharacter(step[end])) ++end;
        // Only the number sign itself is consumed, so the scan resumes right behind it and can
        // still find a later run. In "#a-#Key#" the first sign stops at the hyphen and stays text,
        // and #Key# is then looked up.
        if (end >= step.size() || step[end] != L'#') {  // a "#" that starts no run
            literal += step[i++];
            continue;
        }
        if (end == i + 1) {  // "##" is one "#"
            literal += L'#';
            i = end + 1;
            continue;
        }
        // The run keeps both number signs, because the lookup takes it as written and hands the
        // same text back when there is no translation.
        const std::wstring run(step.substr(i, end - i + 1));
        const std::wstring translated = lookUpRun(run);
        if (translated == run) {
            literal += run;  // no translation: still the property's text
        } else {
            // The text before the run has to go out first, or it would end up behind the
            // translation.
            flush();
            html += BracesToTags(translated);
        }
        i = end + 1;
    }
    flush();
    return html;
}

std::wstring BuildPostInstallDocument(const std::vector<std::wstring>& steps, bool uninstall, const PostInstallTexts& texts) {
    std::wstring header;
    // The header depends on the number of steps, not on what they render to, so a list holding
    // only empty steps still gets its header.
    if (!steps.empty()) header = BracesToTags(texts.pageText(uninstall ? L"PostUninstallStep_Header" : L"PostInstallStep_Header"));
    std::wstring items;
    for (const auto& step : steps) {
        const std::wstring item = RenderPostInstallStep(step, texts.lookUpRun);
        if (!item.empty()) items += BracesToTags(L"{li}") + item + BracesToTags(L"{/li}");
    }
    return BracesToTags(texts.pageText(L"PostInstallStep_HTML_Prefix")) + header + items + L" " +
           BracesToTags(texts.pageText(L"PostInstallStep_HTML_Suffix"));
}

std::wstring WritePostInstallFile(const std::wstring& document) {
    const std::wstring folder = makePrivateFolder();
    if (folder.empty()) {
        InstallLog::Error(L"Post-install page: no private folder could be made in " + platform::tempFolder());
        return {};
    }
    const std::wstring path = folder + std::wstring(kPostInstallFileName);
    std::string bytes;
    // Two bytes for the byte-order mark and two for each character. This is only a reservation;
    // surrogate pairs make the string grow past it.
    bytes.reserve(2 + document.size() * 2);
    // The mark tells the browser that the file is UTF-16 little-endian; the HTML gets no other
    // encoding hint here.
    appendUtf16le(bytes, L"\xFEFF");
    appendUtf16le(bytes, document);
    std::ofstream out(platform::toHostPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after close, so one check covers a failed open, a failed write and a failed flush of
    // the last bytes.
    if (!out) {
        InstallLog::Error(L"Post-install page: could not write " + path);
        return {};
    }
    return path;
}

NavigationVerdict JudgeNavigation(bool navigatedBefore, std::wstring_view url,
                                  const std::function<bool(const std::wstring&)>& isExistingFolder) {
    if (!navigatedBefore) return NavigationVerdict::Show;
    // The folder test touches the file system and is skipped when the prefix already matches.
    if (startsWithIgnoringCase(url, L"http:") || isExistingFolder(std::wstring(url))) return NavigationVerdict::HandOver;
    // The ending alone proves nothing ("x.exe%00.txt", "javascript:...//.txt"): the address must
    // also be a document that the link rules let the shell open.
    for (const std::wstring_view document : {L".doc", L".rtf", L".txt"}) {
        // The first matching ending settles the verdict, and an address that the link rules refuse
        // is dropped.
        if (endsWithIgnoringCase(url, document))
            return IsOpenableLinkTarget(std::wstring(url)) ? NavigationVerdict::HandOver : NavigationVerdict::Drop;
    }
    return NavigationVerdict::Drop;
}

}  // namespace frollin
