// InstallerConstantsTest.cpp — the composite constants are built from their parts, in order.
#include <zavrel/shared/InstallerConstants.h>

#include <gtest/gtest.h>

namespace ic = InstallerConstants;

// Built from other constants at load time: a wrong order would leave them empty or short.
TEST(InstallerConstants, CompositesHoldTheirFullTexts) {
    // Each expected text is written out in full instead of being joined from the same parts, so a
    // part that was still empty when its composite was built shows up as a difference.
    struct Case { const char* name; const std::wstring& value; std::wstring expected; };
    // The folder rows all end in a backslash, so a file name can be appended directly. In the
    // property ids a `$` separates the prefix from the property name: `_` and `features` give
    // `_$features`.
    const Case cases[] = {
        {"InstallCacheFolder", ic::InstallCacheFolder, L"InstallData\\InstallCache\\"},
        {"InstallDataInvocationDataFolder", ic::InstallDataInvocationDataFolder, L"InstallData\\InvocationData\\"},
        {"InstallDataLogsFolder", ic::InstallDataLogsFolder, L"InstallData\\logs\\"},
        {"InstallDataTempFolder", ic::InstallDataTempFolder, L"InstallData\\tmp\\"},
        {"SetupTempEngineFolder", ic::SetupTempEngineFolder, L"quenex_setup\\engine\\"},
        {"ActionsFolder", ic::ActionsFolder, L"actions\\"},
        {"InstallDirPropertyId", ic::InstallDirPropertyId, L"setup.core.prime-4.0-core$InstallDir"},
        {"SetupUILanguagePropertyId", ic::SetupUILanguagePropertyId, L"setup.core.prime-4.0-core$SetupUILanguage"},
        {"InstallNeedsRebootPropertyId", ic::InstallNeedsRebootPropertyId, L"setup.core.prime-4.0-core$InstallNeedsReboot"},
        {"DUCachingPolicyPropertyId", ic::DUCachingPolicyPropertyId, L"setup.core.prime-4.0-core$DUCachingPolicy"},
        {"IsRootDirFinalizedPropertyId", ic::IsRootDirFinalizedPropertyId, L"_$IsRootDirFinalized"},
        {"FeaturesPropertyId", ic::FeaturesPropertyId, L"_$features"},
        {"SelectedLanguagePacksPropertyId", ic::SelectedLanguagePacksPropertyId, L"_$SelectedLanguagePacks"},
    };
    for (const auto& c : cases) {
        // A failed EXPECT_EQ does not end the loop, and every row fails on the same source line,
        // so the trace is what names the constant concerned.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value, c.expected);
    }
    // Unlike the folders above, the key has no trailing backslash, and it names no registry hive.
    EXPECT_EQ(ic::InstallerRegistryKey, L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer");
    EXPECT_EQ(ic::StepUpdateEngine, L"framework.UpdateZavrel");
}
