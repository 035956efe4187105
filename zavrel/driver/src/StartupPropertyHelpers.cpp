// StartupPropertyHelpers.cpp — the framework bank, the install folder and the setup UI language.
#include <zavrel/driver/StartupPropertyHelpers.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyId.h>
#include <zavrel/core/uitext/StringLibraryFactory.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/core/util/WinUtil.h>
#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>

#include <algorithm>

namespace {

// Prepares the properties a run starts from. Values from the response file and the command line
// are merged into the base bank that InstallData holds, the defaults are handed over next, and the
// install folder and setup UI language are then corrected by writing back into the bank.
// BuildFrameworkPropertyBank runs the folder correction itself when it replaces the base bank. The
// language correction is a separate call that reads its banks through InstallData.
const std::wstring kAvailableUILanguages = L"$available.ui.langs";

}  // namespace

// With replaceBase the merged bank becomes the base and ids that stay unqualified are dropped.
// Otherwise every id is kept and the merged bank is chained with the existing base. Either source
// may be null.
void BuildFrameworkPropertyBank(std::shared_ptr<IPropertyBank> commandLineProperties,
                                std::shared_ptr<IPropertyProvider> responseFileProperties,
                                std::shared_ptr<IPropertyProvider> defaultProperties,
                                const std::shared_ptr<InstallData>& installData, bool replaceBase, bool isTrue64BitProduct) {
    auto merged = std::make_shared<BasicPropertyBank>();
    const auto resolver = installData->GetPropertyResolver();
    // The command line comes second, so its value replaces the response file's when both resolve
    // to the same id.
    for (const std::shared_ptr<IPropertyProvider>& source :
         {responseFileProperties, std::static_pointer_cast<IPropertyProvider>(commandLineProperties)}) {
        if (!source) continue;
        const auto ids = source->getPropertyIds();
        for (const auto& id : *ids) {
            const std::wstring resolved = resolver ? resolver->GetQualifiedId(id, PropertyId::kProductScope) : id;
            // The value is fetched under the source's own id; only the stored entry uses the
            // resolved one.
            if (!replaceBase || PropertyId::IsQualified(resolved)) merged->setValue(resolved, source->getValue(id));
        }
    }
    if (replaceBase) installData->SetBasePropBank(merged);
    else installData->SetBasePropBank(ChainedPropertyBank::Create(installData->GetBasePropBank(), merged));

    InstallLog::Debug(L"Contents of the framework property bank after merging command line and response file properties:");
    PropertyUtil::DumpPropertyBank(merged, installData->GetPropertyAttributeProvider());
    installData->SetDefaultPropBank(defaultProperties);
    InstallLog::Debug(L"Default properties:");
    if (defaultProperties) PropertyUtil::DumpPropertyBank(defaultProperties, installData->GetPropertyAttributeProvider());

    if (replaceBase) (void)FixUpInstallDir(installData->GetPropBank(), isTrue64BitProduct);
}

bool FixUpInstallDir(const std::shared_ptr<IPropertyBank>& bank, bool isTrue64BitProduct) {
    const auto property = bank->getProperty(InstallerConstants::InstallDirPropertyId);
    if (!property) {
        InstallLog::Info(L"Install Dir not defined -- not fixing it up.");
        return true;
    }
    std::wstring folder = PathUtil::NormalizeSlashes(bank->getValue(InstallerConstants::InstallDirPropertyId));
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    // Nothing but separators names no folder: it would become a drive's or the share's root.
    if (folder.find_first_not_of(L'\\') == std::wstring::npos) {
        InstallLog::Error(L"Install Dir cannot be properly expanded: " + folder);
        return false;
    }
    InstallLog::Info(L"Expanded Install Dir is: " + folder);
    folder = PathUtil::AddTrailingBackslash(folder);
    if (!isTrue64BitProduct) folder = WinUtil::GetProgramFilesFolder(folder);
    bank->setValue(InstallerConstants::InstallDirPropertyId, folder);
    return true;
}

void FixUpSetupUILanguage(const std::shared_ptr<InstallData>& installData, bool useAvailableLanguages) {
    const std::wstring current = installData->GetPropBank()->getValue(InstallerConstants::SetupUILanguagePropertyId);
    std::wstring language;
    if (useAvailableLanguages) {
        const std::wstring available = installData->GetBasePropBankWithSpecials()->getValue(kAvailableUILanguages);
        // A current language that is on the available list is kept; otherwise one is calculated
        // from that list.
        language = StringUtil::ListContains(current, available)
                       ? current
                       : CalculateInstallerLanguage(available, InstallLogLogger::GetInstallLogLogger());
    } else if (current.empty()) {
        language = GetInstallerLanguage(installData->GetEngineFolder());
    }
    // An empty language means nothing was chosen, so the value already in the bank stays.
    if (!language.empty()) installData->GetPropBank()->setValue(InstallerConstants::SetupUILanguagePropertyId, language);
}
