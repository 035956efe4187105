// LinkTargets.cpp — the link rules of the shared pages: what may be opened, the web address
// in a message and the "file:" form of a path.
#include "LinkTargets.h"

#include <platform/Shell.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <string_view>

namespace {

std::wstring Lowered(std::wstring_view text) {
    std::wstring result(text);
    for (wchar_t& c : result) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return result;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && Lowered(text.substr(0, prefix.size())) == prefix;
}

bool IsDriveLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// "C:\" or "C:/" at the start.
bool IsDrivePath(std::wstring_view text) {
    return text.size() >= 3 && IsDriveLetter(text[0]) && text[1] == L':' && (text[2] == L'\\' || text[2] == L'/');
}

bool IsSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

// Extensions the shell runs, installs, executes as script or follows to another target.
constexpr std::array<std::wstring_view, 56> kProgramExtensions = {
    L"exe", L"com", L"bat", L"cmd", L"pif", L"scr", L"cpl", L"msc", L"msi", L"msp", L"mst", L"vb", L"vbs", L"vbe",
    L"js", L"jse", L"ws", L"wsf", L"wsc", L"wsh", L"ps1", L"ps1xml", L"ps2", L"ps2xml", L"psc1", L"psc2", L"psm1",
    L"psd1", L"hta", L"jar", L"lnk", L"url", L"reg", L"inf", L"scf", L"shs", L"shb", L"application", L"appref-ms",
    L"gadget", L"chm", L"hlp", L"dll", L"sys", L"ocx", L"drv", L"settingcontent-ms", L"library-ms",
    L"searchconnector-ms", L"search-ms", L"website", L"xbap", L"appx", L"msix", L"appinstaller", L"diagcab"};

// A local or UNC document path (backslashes or slashes) that is not a program.
bool IsDocumentPath(std::wstring_view path) {
    const bool unc = path.size() > 2 && IsSlash(path[0]) && IsSlash(path[1]) && !IsSlash(path[2]);
    if (!IsDrivePath(path) && !unc) return false;
    // A control character (a decoded "%00" above all) names no document: the shell's C string
    // would end there, and "x.exe\0.txt" would open "x.exe".
    if (std::any_of(path.begin(), path.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; })) return false;
    // A colon past the drive names a data stream, or a device; neither is a document.
    if (path.find(L':', unc ? 0 : 2) != std::wstring_view::npos) return false;
    const auto lastSlash = std::find_if(path.rbegin(), path.rend(), IsSlash);
    std::wstring_view name = path.substr(static_cast<std::size_t>(path.rend() - lastSlash));
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.remove_suffix(1);
    const auto dot = name.rfind(L'.');
    if (dot == std::wstring_view::npos || dot + 1 == name.size()) return false;
    const std::wstring extension = Lowered(name.substr(dot + 1));
    return std::find(kProgramExtensions.begin(), kProgramExtensions.end(), extension) == kProgramExtensions.end();
}

}  // namespace

bool IsOpenableLinkTarget(const std::wstring& target) {
    if (StartsWithNoCase(target, L"http://") || StartsWithNoCase(target, L"https://")) return true;
    // The shell decodes the escapes of a "file:" link before it opens the path ("x.ex%65" is
    // "x.exe"), so the path is judged as the shell will read it.
    if (StartsWithNoCase(target, L"file:")) return IsDocumentPath(platform::windowsPathOfFileLink(target));
    return IsDocumentPath(target);
}

std::optional<std::wstring> FindWebAddress(const std::wstring& message) {
    const auto start = message.find(L"www.");
    if (start == std::wstring::npos) return std::nullopt;
    const auto end = message.find_first_of(L" \t\r\n", start);
    std::wstring address = L"http://" + message.substr(start, end == std::wstring::npos ? end : end - start);
    while (!address.empty() && address.back() == L'.') address.pop_back();
    return address;
}

std::wstring LinkTargetFromPath(const std::wstring& value) {
    std::wstring link = value;
    std::replace(link.begin(), link.end(), L'\\', L'/');
    std::wstring_view rest = link;
    if (StartsWithNoCase(link, L"file:")) {
        rest.remove_prefix(5);
        while (!rest.empty() && rest.front() == L'/') rest.remove_prefix(1);
        return (IsDrivePath(rest) ? L"file:///" : L"file://") + std::wstring(rest);
    }
    if (IsDrivePath(link)) return L"file:///" + link;
    if (link.size() > 2 && link[0] == L'/' && link[1] == L'/' && link[2] != L'/') return L"file:" + link;
    return link;
}
