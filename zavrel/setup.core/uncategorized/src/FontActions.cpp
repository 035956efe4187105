// FontActions.cpp — a font file added to the desktop's fonts, or taken out again.
//
// A registered font is added for the logon session and kept in the machine's persistent font
// list (HKLM "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts", 64-bit view: the value "<file
// name without extension> (TrueType)" or "(OpenType)" naming the file's full path), so it is
// still there after the user logs off. Removal takes the font out of both: out of the session,
// and every value of the list that names the file (paths compared without regard to case).
// A font that could not be added, or a list that could not be written, fails the action (1);
// removing a font that is in neither place has nothing to do and is logged.
#include <zavrel/uncategorized/Uncategorized.h>

#include "ActionGuard.h"

#include <zavrel/windows/InstallRegistry.h>
#include <zavrel/windows/Logging.h>

#include <platform/Fonts.h>
#include <platform/WindowsErrors.h>

#include <cwctype>

namespace {

namespace fonts = platform::fonts;

std::wstring foldedPath(std::wstring text) {
    for (wchar_t& c : text) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

/// The name the font has in the machine's list: the file name without its extension and the
/// kind of outlines it holds.
std::wstring listedName(const std::wstring& path, fonts::FontKind kind) {
    std::wstring name = path.substr(path.find_last_of(L"\\/") == std::wstring::npos ? 0 : path.find_last_of(L"\\/") + 1);
    if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0) name.resize(dot);
    return name + (kind == fonts::FontKind::OpenType ? L" (OpenType)" : L" (TrueType)");
}

/// Adds the font's value to the machine's list; false (logged at Error) when it cannot be written.
bool keepInMachineList(const std::shared_ptr<IActionContext>& c, const std::wstring& path) {
    fonts::FontKind kind{};
    int count = 0;
    if (const std::uint32_t error = fonts::readFontKind(path, kind, count); error != 0) {
        LogError(c, L"RegisterFont: cannot read the font file again (error " + std::to_wstring(error) + L")");
        return false;
    }
    CInstallRegistry list;
    const std::wstring name = listedName(path, kind);
    if (list.CreateKey(HKEY_LOCAL_MACHINE, fonts::kInstalledFontsKey, true) && list.SetString(name, path)) return true;
    LogError(c, L"RegisterFont: cannot write the font list value '" + name + L"' [" + std::to_wstring(GetLastError()) + L"]");
    return false;
}

/// Deletes every value of the machine's list that names the file. `removed` tells whether any
/// did; false (logged at Error) when the list cannot be read or a value cannot be deleted.
bool dropFromMachineList(const std::shared_ptr<IActionContext>& c, const std::wstring& path, bool& removed) {
    removed = false;
    if (path.empty()) return true;  // names no file: a value with empty data is not this font's
    CInstallRegistry list;
    if (!list.OpenKey(HKEY_LOCAL_MACHINE, fonts::kInstalledFontsKey, KEY_ALL_ACCESS | KEY_WOW64_64KEY)) {
        if (GetLastError() == platform::kErrorFileNotFound) return true;  // no list: nothing names the file
        LogError(c, L"UnRegisterFont: cannot open the font list [" + std::to_wstring(GetLastError()) + L"]");
        return false;
    }
    std::vector<CString> names;
    bool first = true;
    for (CString name; list.EnumValues(name, first); first = false) names.push_back(name);
    const std::wstring wanted = foldedPath(path);
    bool ok = true;
    for (const CString& name : names) {
        CString data;
        if (!list.GetString(name, data) || foldedPath(data.str()) != wanted) continue;
        if (list.DeleteValue(name)) {
            removed = true;
        } else {
            LogError(c, L"UnRegisterFont: cannot delete the font list value '" + name + L"' [" + std::to_wstring(GetLastError()) + L"]");
            ok = false;
        }
    }
    return ok;
}

}  // namespace

extern "C" std::int32_t RegisterFont(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"RegisterFont crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        const std::wstring path = uncategorized::ReadArgument(*c, L"FontPath");
        LogMessage(c, L"RegisterFont file: [" + path + L"]");
        int added = 0;
        if (const std::uint32_t error = fonts::addFontResource(path, added); error != 0 || added == 0) {
            LogError(c, L"[ERROR]: AddFontResource fails to register that font file. (" + std::to_wstring(error) + L")");
            return ActionResult::Failed;
        }
        return keepInMachineList(c, path) ? ActionResult::Success : ActionResult::Failed;
    });
}

extern "C" std::int32_t UnRegisterFont(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"UnRegisterFont crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        const std::wstring path = uncategorized::ReadArgument(*c, L"FontPath");
        LogMessage(c, L"UnRegisterFont file: [" + path + L"]");
        const std::uint32_t sessionError = fonts::removeFontResource(path);
        bool listed = false;
        const bool listOk = dropFromMachineList(c, path, listed);
        if (sessionError == 0 || listed) return listOk ? ActionResult::Success : ActionResult::Failed;
        // Held nowhere: when the session simply does not hold it, there is nothing to undo.
        const bool nothingHeld = sessionError == platform::kErrorFileNotFound;
        const CString line = L"[ERROR] Fails to unregister font file with error code (" + std::to_wstring(sessionError) + L")";
        if (nothingHeld && listOk) {
            LogMessage(c, line);
            return ActionResult::Success;
        }
        LogError(c, line);
        return ActionResult::Failed;
    });
}
