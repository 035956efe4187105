// LangPackActions.cpp — ConfigYoldraLangPack and RollbackConfigYoldraLangPack: the portal's
// language-pack batch file run once per selected language, with the root folders of the chosen
// IIS web sites on its command line.
//
// Only the modes "INSTALL" and "UNINSTALL" run anything; any other mode is refused (1) in both
// directions. A site whose root folder cannot be read is left out with a Warning. Every piece of
// outside text reaches the batch file as one argument by the Windows rules. A batch run that
// cannot start or ends with a non-zero exit code fails the action (1) after the other languages
// have had their turn.
#include <zavrel/uncategorized/Uncategorized.h>

#include "ActionGuard.h"
#include "SharePointTools.h"
#include "SiteRootPath.h"

#include <zavrel/windows/Logging.h>

namespace {

using uncategorized::ReadArgument;

constexpr const wchar_t* kInstall = L"INSTALL";
constexpr const wchar_t* kUninstall = L"UNINSTALL";
constexpr const wchar_t* kInvalidMode = L"YOLDRACONFIGMODE invalid. sMode: ";

/// The language codes of ";"-separated text, empty pieces dropped.
std::vector<std::wstring> LanguageCodes(const std::wstring& text) { return uncategorized::SplitDropEmpty(text, L";"); }

/// A language code as one argument: a plain code (letters, digits, "_", "-") as it is, which is
/// what the batch files expect; anything else quoted, so that it cannot add an argument.
std::wstring LanguageArgument(const std::wstring& code) {
    for (const wchar_t ch : code) {
        const bool plain = (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z') || (ch >= L'0' && ch <= L'9') || ch == L'_' ||
                           ch == L'-';
        if (!plain) return uncategorized::QuotedArgument(code);
    }
    return code;
}

/// The root folders of the sites, each quoted, separated by one blank; unreadable ones left out.
std::wstring SiteList(const std::shared_ptr<IActionContext>& c, const std::wstring& siteIds) {
    std::wstring list;
    for (const std::wstring& id : uncategorized::SplitAtBlanks(siteIds)) {
        const std::wstring root = uncategorized::getSiteRootPath(id);
        if (root.empty()) {
            c->LogMessage(Severity::Warning, L"The root folder of IIS site " + id + L" cannot be read; the site is left out.");
            continue;
        }
        if (!list.empty()) list += L' ';
        list += uncategorized::QuotedArgument(root);
    }
    return list;
}

/// Runs the batch file of the mode once per selected language.
std::int32_t runLangPackBatch(const std::shared_ptr<IActionContext>& c, const std::wstring& mode) {
    LogMessage(c, L"Running ConfigYoldraLangPack");
    const std::wstring languages = ReadArgument(*c, L"SELECTEDLANGPACK");
    std::wstring batch = ReadArgument(*c, L"YOLDRALANGPACKBATCH");
    const std::wstring siteIds = ReadArgument(*c, L"IISID");
    if (mode == kUninstall) batch = ReadArgument(*c, L"DELETEYOLDRALANGPACKBATCH");

    const std::vector<std::wstring> codes = LanguageCodes(languages);
    if (batch.empty() || codes.empty()) return ActionResult::Success;
    const std::wstring sites = SiteList(c, siteIds);
    const std::wstring program = uncategorized::QuotedProgram(batch);
    std::int32_t result = ActionResult::Success;
    for (const std::wstring& code : codes) {
        std::wstring commandLine = program + L" 123 " + LanguageArgument(code);
        if (!sites.empty()) commandLine += L" " + sites;
        if (!uncategorized::RunTool(c, commandLine, true, L"Unable to execute: " + commandLine + L": "))
            result = ActionResult::Failed;
    }
    return result;
}

}  // namespace

extern "C" std::int32_t ConfigYoldraLangPack(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"ConfigYoldraLangPack crashed.", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        const std::wstring mode = ReadArgument(*c, L"YOLDRACONFIGMODE");
        if (mode != kInstall && mode != kUninstall) {
            c->LogMessage(Severity::Error, kInvalidMode + mode);
            return ActionResult::Failed;
        }
        return runLangPackBatch(c, mode);
    });
}

extern "C" std::int32_t RollbackConfigYoldraLangPack(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"ConfigYoldraLangPack crashed.", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        LogMessage(c, L"Running RollbackConfigYoldraLangPack");
        const std::wstring mode = ReadArgument(*c, L"YOLDRACONFIGMODE");
        // Only an install has something to take back.
        if (mode != kInstall) {
            c->LogMessage(Severity::Error, kInvalidMode + mode);
            return ActionResult::Failed;
        }
        return runLangPackBatch(c, kUninstall);
    });
}
