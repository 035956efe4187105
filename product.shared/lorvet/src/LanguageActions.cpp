// LanguageActions.cpp — the user's UI language in the installer's choices.
#include <product/lorvet/Lorvet.h>

#include <zavrel/core/uitext/StringLibraryFactory.h>
#include <zavrel/core/util/StringUtil.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The product-scoped id of the language-pack selection.
constexpr const wchar_t* kSelectedLanguagePacks = L"_$SelectedLanguagePacks";

// The context as the logger of the language mapping; it lives as long as the action's context.
class ContextLogger final : public ILogger {
public:
    explicit ContextLogger(IActionContext& context) : context_(context) {}
    void LogMessage(Severity severity, const std::wstring& message) override { context_.LogMessage(severity, message); }

private:
    IActionContext& context_;
};

std::wstring Argument(IActionContext& context, const std::wstring& name) {
    const auto value = context.GetArgument(name);
    return value ? *value : std::wstring();
}

// The code the user's UI language maps to among the ";" list `available` ("en" when not offered).
std::wstring UserLanguage(IActionContext& context, const std::wstring& available) {
    return CalculateInstallerLanguage(available, std::make_shared<ContextLogger>(context));
}

// A ";" code list: every piece, empty ones too, trimmed of blanks; an empty list has none.
std::vector<std::wstring> Codes(const std::wstring& list) {
    std::vector<std::wstring> codes;
    if (list.empty()) return codes;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = list.find(L';', start);
        codes.push_back(StringUtil::Trim(list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return codes;
}

}  // namespace

LORVET_ACTION MapSystemLocaleToInstallerLangCode(std::shared_ptr<IActionContext> context) {
    IActionContext& c = *context;
    const std::wstring propertyName = Argument(c, L"SystemLocale");
    if (propertyName.empty()) {
        c.LogMessage(Severity::Error, L"SystemLocale argument is empty.");
        return 1;
    }
    c.SetProperty(propertyName, UserLanguage(c, Argument(c, L"$available.ui.langs")));
    return 0;
}

LORVET_ACTION SetSelectedLangPacksWithSystemLocale(std::shared_ptr<IActionContext> context) {
    IActionContext& c = *context;
    const std::wstring current = Argument(c, L"CurrentLangPacks");
    const std::wstring required = Argument(c, L"RequiredLangPacks");
    const std::wstring system = UserLanguage(c, Argument(c, L"$available.langpack.langs"));

    // Required codes are tested against the selection as it was read, not against what is added.
    std::set<std::wstring> selected;
    bool systemSelected = false;
    for (const std::wstring& code : Codes(current)) {
        selected.insert(PocoWrapper::toLower(code));
        systemSelected = systemSelected || PocoWrapper::icompare(code, system) == 0;
    }
    std::wstring result = current;
    const auto append = [&result](const std::wstring& code) {
        if (!result.empty()) result += L";";
        result += code;
    };
    if (!systemSelected) append(system);
    // An empty piece ("en;" or "en; ;de") names no language pack and is not appended.
    for (const std::wstring& code : Codes(required)) {
        if (!code.empty() && selected.count(PocoWrapper::toLower(code)) == 0) append(code);
    }
    c.SetProperty(kSelectedLanguagePacks, result);
    return 0;
}
