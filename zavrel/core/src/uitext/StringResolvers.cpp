// StringResolvers.cpp — the engine's, the page runtime's and the single-library resolvers.
#include <zavrel/core/uitext/StringResolver.h>

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/uitext/StringLibrary.h>
#include <zavrel/core/uitext/StringLibraryFactory.h>

#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>

namespace {

// Translates texts with the string libraries of the setup UI language, which is read from a
// property and guessed, with a warning, while that is empty. ZavrelStringResolver compares the
// language before each lookup and rebuilds its chain when it has changed. DialogStringResolver
// loads in its constructor, looks at the language again only in SetDialog, and swaps the current
// page's library in and out of a fixed slot. BasicStringResolver works on one library handed to it
// and knows no properties.
const std::wstring& kSetupUILanguagePropertyId = InstallerConstants::SetupUILanguagePropertyId;
// The values of these three properties are put directly before a file name, so they must end with
// a separator; an empty one trips the assertion in the matching Create function.
const std::wstring kProductUITextDir = L"$product.uitext.dir";
const std::wstring kFrameworkUITextDir = L"$framework.uitext.dir";
const std::wstring kDialogUITextDir = L"$dialog.uitext.dir";

void warnLanguageGuessed(const std::wstring& guessed) {
    InstallLog::Warn("SetupUILanguage property has not been set before initializing the string library.");
    InstallLog::Warn(L"Guessing language as: " + guessed);
}

}  // namespace

// The value comes straight from the bank; the resolver takes no part, hence its missing name.
std::wstring GetSetupUILanguage(const std::shared_ptr<IPropertyResolver>&, const std::shared_ptr<IPropertyProvider>& bank) {
    return bank->getValue(kSetupUILanguagePropertyId);
}

// ---- ZavrelStringResolver -------------------------------------------------------------

ZavrelStringResolver::ZavrelStringResolver(std::shared_ptr<InstallData> installData)
    : installData_(std::move(installData)) {}

// Has to run before library_ is used: the first call builds the chain, later ones mostly just
// compare languages.
void ZavrelStringResolver::EnsureLibrary() {
    const auto bank = installData_->GetPropBankWithSpecials();
    const auto resolver = installData_->GetPropertyResolver();
    std::wstring language = GetSetupUILanguage(resolver, bank);
    // An empty property does not discard a loaded chain, so the guess is made once. After guessing
    // "de", setting the property to "de" changes nothing, while "fr" reloads.
    if (library_ && (language.empty() || language == loadedLanguage_)) return;

    if (language.empty()) {
        language = GetInstallerLanguage(installData_->GetEngineFolder());
        warnLanguageGuessed(language);
    }
    // Product and framework fall back to English separately, so one chain can mix languages; the
    // engine's library has no fall-back.
    auto product = StringLibraryFactoryUtil::CreateProductStringLibrary(language, bank->getValue(kProductUITextDir));
    auto framework = StringLibraryFactoryUtil::CreateFrameworkStringLibrary(language, bank->getValue(kFrameworkUITextDir));
    auto engine = StringLibraryFactoryUtil::CreateStringLibrary(language, installData_->GetEngineFolder());
    // Lookups prefer the product's text, then the framework's, then the engine's.
    library_ = std::make_shared<ChainedStringLibrary>(
        std::vector<std::shared_ptr<IStringLibrary>>{std::move(engine), std::move(framework), std::move(product)});
    // Set last, so a creation that throws leaves the old chain and its language paired. It holds
    // the language asked for, not the English fall-back, so a missing file does not cause a reload
    // on each call.
    loadedLanguage_ = language;
}

// The bank and resolvers are fetched anew for each text, so current property values are used.
std::wstring ZavrelStringResolver::Translate(const std::wstring& text) {
    EnsureLibrary();
    return StringLibraryUtility::FormatStringWithProperties(text, library_, installData_->GetPropBankWithSpecials(),
                                                            installData_->GetPropertyResolver(),
                                                            installData_->GetPropertyAttributeProvider());
}

bool ZavrelStringResolver::HasString(const std::wstring& id) {
    EnsureLibrary();
    return library_->HasString(id);
}

// ---- DialogStringResolver -------------------------------------------------------------

DialogStringResolver::DialogStringResolver(std::shared_ptr<IPropertyBank> bank, std::shared_ptr<IPropertyResolver> resolver,
                                           std::wstring defaultLanguage)
    : bank_(std::move(bank)), resolver_(std::move(resolver)), defaultLanguage_(std::move(defaultLanguage)) {
    // Loading here means library_ is set before the first Translate or HasString.
    LoadLanguage();
}

// The chain holds its own copy of the slots, so a change to slots_ has no effect on lookups until
// this has run.
void DialogStringResolver::rebuildChain() { library_ = std::make_shared<ChainedStringLibrary>(slots_); }

void DialogStringResolver::LoadLanguage() {
    std::wstring language = GetSetupUILanguage(resolver_, bank_);
    if (language.empty()) {
        language = defaultLanguage_;
        warnLanguageGuessed(language);
    }
    currentLanguage_ = language;
    auto product = StringLibraryFactoryUtil::CreateProductStringLibrary(language, bank_->getValue(kProductUITextDir));
    auto framework = StringLibraryFactoryUtil::CreateFrameworkStringLibrary(language, bank_->getValue(kFrameworkUITextDir));
    // The cached page libraries are in the previous language; SetDialog makes them again when
    // needed.
    pageLibraries_.clear();
    // Lookups prefer the product's text, then the page's, then the framework's.
    slots_ = {std::move(framework), nullptr, std::move(product)};
    rebuildChain();
}

void DialogStringResolver::SetDialog(const std::wstring& dialogName, std::shared_ptr<IPropertyBank> bank) {
    bank_ = std::move(bank);
    // Must come before the reference into pageLibraries_ is taken below, because LoadLanguage
    // empties that map and would leave it dangling.
    if (bank_->getValue(kSetupUILanguagePropertyId) != currentLanguage_) LoadLanguage();
    if (dialogName.empty()) {
        ClearDialog();
        return;
    }
    // A new name inserts a null entry that is filled through the reference. If the creation
    // throws, the entry stays null and the next call tries again.
    auto& pageLibrary = pageLibraries_[dialogName];
    if (!pageLibrary) {
        InstallLog::Trace(L"String library: Dialog " + dialogName + L"has not been initialized; init'ng now...");
        pageLibrary = StringLibraryFactoryUtil::CreateDialogStringLibrary(currentLanguage_, bank_->getValue(kDialogUITextDir),
                                                                          dialogName);
    }
    // Slot 1 lies between framework (0) and product (2), so the page's text overrides the
    // framework's but not the product's.
    slots_[1] = pageLibrary;
    rebuildChain();
}

void DialogStringResolver::ClearDialog() {
    // Without a page the chain is already right. A page taken out stays cached in pageLibraries_,
    // so showing it again does not read its file twice.
    if (!slots_[1]) return;
    slots_[1] = nullptr;
    rebuildChain();
}

// Uses the bank of the last SetDialog; a language changed in it since then has no effect before
// the next SetDialog.
std::wstring DialogStringResolver::Translate(const std::wstring& text) {
    return StringLibraryUtility::FormatStringWithProperties(text, library_, bank_, resolver_);
}

bool DialogStringResolver::HasString(const std::wstring& id) { return library_->HasString(id); }

// ---- BasicStringResolver --------------------------------------------------------------

BasicStringResolver::BasicStringResolver(std::shared_ptr<IStringLibrary> library) : library_(std::move(library)) {}

std::wstring BasicStringResolver::Translate(const std::wstring& text) {
    return StringLibraryUtility::FormatString(text, library_);
}

// Without a library, no id is known.
bool BasicStringResolver::HasString(const std::wstring& id) { return library_ && library_->HasString(id); }
