// ProductInfoTest.cpp — the product information actions: a text formatted by a product
// context, default install folders from the registry and the shell folders of a temporary
// system root, and patch levels from installed revisions.
#include <zavrel/setupcore/Sketto.h>

#include <platform/MachineFacts.h>
#include <platform/Registry.h>
#include <platform/ShellFolders.h>

#include "SkettoTestSupport.h"

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

using namespace skettotest;
namespace reg = platform::registry;

namespace {

/// A product context whose formatting puts the value of "[Name]" in place.
class FormattingContext final : public actiontest::RecordingProductContext {
public:
    using RecordingProductContext::RecordingProductContext;
    // Stands in for the product's own formatting, so the test can tell that the action passed its
    // text through the context and stored the answer. The expectation inside also checks that the
    // action hands over an empty second argument.
    std::wstring FormatString(const std::wstring& text, const std::wstring& ignored) override {
        EXPECT_EQ(ignored, L"");
        std::wstring result = text;
        // The 6 is the length of "[Name]". The first occurrence is replaced, and a text without it
        // comes back unchanged.
        if (const auto at = result.find(L"[Name]"); at != std::wstring::npos) result.replace(at, 6, L"Quenex");
        return result;
    }
};

class SkettoProductInfo : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;

    // Fixes the folder name and the target property, so a test varies just the three inputs that
    // decide the location.
    static ActionRun location(const std::wstring& use64, const std::wstring& chosen, const std::wstring& perUser) {
        return runAction(&GetProductOSDefaultInstallLocation, {{L"InstallFolderName", L"Quenex App"},
                                                               {L"PerUserInstall", perUser},
                                                               {L"PropertyName", L"INSTALLDIR"},
                                                               {L"InstallDirValue", chosen},
                                                               {L"Use64BitLocation", use64}});
    }
};

}  // namespace

// The action is called directly here because it needs a context with product functions. Given the
// ordinary context that runAction() supplies, it answers 1 with one error and sets no property.
TEST_F(SkettoProductInfo, FormatStringNeedsAProductContext) {
    auto product = std::make_shared<FormattingContext>(std::map<std::wstring, std::wstring>{{L"StringToFormat", L"Welcome to [Name]"}});
    EXPECT_EQ(ProductAction_FormatString(product), 0);
    EXPECT_EQ(product.use_count(), 1);
    EXPECT_EQ(product->properties[L"FormattedString"], L"Welcome to Quenex");

    ActionRun plain = runAction(&ProductAction_FormatString, {{L"StringToFormat", L"x"}});
    EXPECT_EQ(plain.result, 1);
    EXPECT_EQ(plain.context->count(Severity::Error), 1);
    EXPECT_TRUE(plain.context->properties.empty());
}

TEST_F(SkettoProductInfo, DefaultInstallLocationBySource) {
    // This fixture sets no user profile of its own, so the expected path is built from the profile
    // the platform reports.
    const std::wstring localAppData = platform::userProfileFolder() + L"\\AppData\\Local\\Quenex App\\";
    struct Case { const char* name; std::wstring use64, chosen, perUser, expected; };
    // The sources are tried in order: the 64-bit folder, then a chosen folder, then per user, then
    // the 32-bit program folder. " YES" is accepted despite its blank and capitals, while "True"
    // is not taken as per user, which wants the exact lower case word. A chosen folder must be
    // longer than one character and is used untouched, with no folder name or closing backslash
    // added.
    const Case cases[] = {
        {"64-bit folder ignores the chosen one", L" YES", L"D:\\Chosen\\", L"", L"C:\\Program Files\\Quenex App\\"},
        {"a chosen folder as given", L"no", L"D:\\Chosen", L"true", L"D:\\Chosen"},
        {"one character is no folder", L"", L"\\", L"", L"C:\\Program Files (x86)\\Quenex App\\"},
        {"per user only for exactly true", L"", L"", L"True", L"C:\\Program Files (x86)\\Quenex App\\"},
        {"per user", L"", L"", L"true", localAppData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionRun run = location(c.use64, c.chosen, c.perUser);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.context->properties[L"INSTALLDIR"], c.expected);
    }
}

// No folder from the registry: result 1 and no property, never a drive root.
TEST_F(SkettoProductInfo, UnreadableRegistryFolderFailsWithoutAResult) {
    const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    // Takes away the value that the 64-bit choice reads. The "1" in the call below selects that
    // choice; the other locations come from the shell and would not notice.
    ASSERT_EQ(reg::deleteValue(reg::Hive::LocalMachine, key, L"ProgramFilesDir"), 0u);
    ActionRun run = location(L"1", L"", L"");
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.context->logged(Severity::Error, L"ReadValueFromRegistry:: failed to query registry value to get value length."));
    EXPECT_TRUE(run.context->properties.empty());
}

// The shell's folders are the platform's shell folders, whatever the registry's values say.
TEST_F(SkettoProductInfo, ShellFoldersComeFromTheShell) {
    // Plants a misleading folder in the 32-bit registry view. If the action read its 32-bit
    // location from there, the result would start with D:\Elsewhere.
    ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir",
                              reg::Value::string(L"D:\\Elsewhere"), reg::View::Registry32),
              0u);
    // Asks the platform for the same folders the action should use, so the comparison holds
    // whatever paths the temporary root provides.
    const std::wstring programFiles = *platform::specialFolderPath(platform::csidl::kProgramFiles, reg::View::Registry32);
    const std::wstring localAppData = *platform::specialFolderPath(platform::csidl::kLocalAppData);
    EXPECT_EQ(location(L"", L"", L"").context->properties[L"INSTALLDIR"], programFiles + L"\\Quenex App\\");
    EXPECT_EQ(location(L"", L"", L"true").context->properties[L"INSTALLDIR"], localAppData + L"\\Quenex App\\");
}

// The level is taken from the third field of a revision, with product and family weighed against
// each other. The action reads both revisions from properties whose names are built from the two
// identifiers.
TEST_F(SkettoProductInfo, PatchLevelFromInstalledRevisions) {
    struct Case { const wchar_t* product; const wchar_t* family; int result; const wchar_t* level; };
    const Case cases[] = {
        {L"14.0.2.100", L"14.1.3.5", 0, L"3"}, {L"14.0.0.1", L"14.1.3.5", 0, L"0"}, {L"14.0.1.1", L"14.1.0.5", 0, L"1"},
        {L"14.0.1.1", L"14.1.2.5", 0, L"2"},   {L"14.2.0.1", L"14.1.7.5", 0, L"7"}, {L"14.0.4.1", L"", 0, L"4"},
        {L"", L"14.1.3.5", 0, L""},            {L"14..0..2", L"", 0, L"2"},
        // Fields that are not numbers end the action with an error line.
        {L"14.0", L"14.1.3.5", 1, nullptr},    {L"14.x.2.1", L"14.1.3.5", 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.product) + L" / " + c.family);
        std::map<std::wstring, std::wstring> arguments{{L"ProductDUID", L"p.core-1.0"},
                                                       {L"ProductFamilyDUID", L"p.family-1.0"},
                                                       {L"PropertyName", L"PatchLevel"}};
        // An empty revision in the table is not passed at all, so those cases stand for a product
        // or family that has none recorded.
        if (*c.product) arguments[L"$du$p.core-1.0$installedrevision"] = c.product;
        if (*c.family) arguments[L"$du$p.family-1.0$installedrevision"] = c.family;
        ActionRun run = runAction(&GetProductPatchLevel, arguments);
        EXPECT_EQ(run.result, c.result);
        // A null level marks the cases that must fail, which are checked for a single error line
        // instead of a value.
        if (c.level)
            EXPECT_EQ(run.context->properties[L"PatchLevel"], c.level);
        else
            EXPECT_EQ(run.context->count(Severity::Error), 1);
    }
}
