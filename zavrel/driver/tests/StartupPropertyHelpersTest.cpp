// StartupPropertyHelpersTest.cpp — the install folder's written form, the framework bank from
// the response file and the command line, and the setup UI language.
#include <zavrel/driver/StartupPropertyHelpers.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/shared/InstallerConstants.h>

#include "DriverTestSupport.h"
#include "LogCapture.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

namespace {

using InstallerConstants::InstallDirPropertyId;
using InstallerConstants::SetupUILanguagePropertyId;

class StartupPropertyHelpersTest : public ::testing::Test {
protected:
    std::shared_ptr<InstallData> data() const {
        auto result = std::make_shared<InstallData>(L"C:\\Zavrel\\", L"C:\\Media\\", dialogs_);
        result->SetPropertyResolver(resolver_);
        result->SetPropertyAttributeProvider(attributes_);
        auto specials = std::make_shared<BasicPropertyBank>();
        // The list of setup languages that the language test chooses from, separated by
        // semicolons.
        specials->setValue(L"$available.ui.langs", L"de;en;ja");
        result->SetSpecialPropBank(specials);
        return result;
    }

    testsupport::TempSystemRoot root_;  // a fresh machine: the program files folders are seeded
    std::shared_ptr<drivertest::RecordingDialogs> dialogs_ = std::make_shared<drivertest::RecordingDialogs>();
    std::shared_ptr<drivertest::TableResolver> resolver_ = std::make_shared<drivertest::TableResolver>();
    std::shared_ptr<drivertest::TableAttributes> attributes_ = std::make_shared<drivertest::TableAttributes>();
};

TEST_F(StartupPropertyHelpersTest, TheInstallFolderGetsOneWrittenForm) {
    // In the first case slashes become backslashes, the blanks around each segment and the empty
    // segment go, and a closing backslash is added. A 32-bit product is moved from the 64-bit
    // program files folder to the (x86) one; on drive D its path stays. If nothing remains after
    // trimming, the call fails and leaves the value as it was.
    const struct {
        const char* name;
        std::wstring value;
        bool true64;
        bool result;
        std::wstring expected;
    } cases[] = {
        {"slashes, blanks and an empty segment", L" C:/Program Files//Tools / x", true, true, L"C:\\Program Files\\Tools\\x\\"},
        {"below 64-bit program files, 32-bit product", L"C:\\Program Files\\Tool", false, true,
         L"C:\\Program Files (x86)\\Tool\\"},
        {"below 64-bit program files, true 64-bit product", L"C:\\Program Files\\Tool", true, true,
         L"C:\\Program Files\\Tool\\"},
        {"elsewhere, 32-bit product", L"D:\\Tools", false, true, L"D:\\Tools\\"},
        {"only blanks and slashes", L" / // ", true, false, L" / // "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bank = std::make_shared<BasicPropertyBank>();
        bank->setValue(InstallDirPropertyId, c.value);
        testsupport::LogCapture log;
        EXPECT_EQ(FixUpInstallDir(bank, c.true64), c.result);
        EXPECT_EQ(bank->getValue(InstallDirPropertyId), c.expected);
        // The error line has to appear exactly when the call fails, so the successful cases are
        // tested for its absence.
        EXPECT_EQ(log.contains("Error: Install Dir cannot be properly expanded: "), !c.result);
    }
    testsupport::LogCapture log;
    // A bank without the install folder is not an error: the call reports success and just logs
    // that there was nothing to do.
    EXPECT_TRUE(FixUpInstallDir(std::make_shared<BasicPropertyBank>(), false));
    EXPECT_TRUE(log.contains("Install Dir not defined -- not fixing it up."));
}

TEST_F(StartupPropertyHelpersTest, TheCommandLineWinsOverTheResponseFileAndHiddenValuesStayMasked) {
    // The resolver maps the short names to their qualified ids. The command line below spells them
    // in lower case and still has to reach the same properties. Stray is not declared, so it has
    // no qualified id.
    resolver_->declared[L"InstallDir"] = InstallDirPropertyId;
    resolver_->declared[L"Password"] = L"quenex.db-4.0-core$Password";
    attributes_->declare(L"quenex.db-4.0-core$Password", true);
    auto responseFile = std::make_shared<BasicPropertyBank>();
    responseFile->setValue(L"InstallDir", L"C:/From/File");
    responseFile->setValue(L"Password", L"file-secret");
    responseFile->setValue(L"Stray", L"1");
    auto commandLine = std::make_shared<BasicPropertyBank>();
    commandLine->setValue(L"installdir", L"C:/From/Command Line");
    commandLine->setValue(L"password", L"line-secret");
    commandLine->setValue(L"$debug", L"true");  // asks for undeclared values: hidden ones stay masked
    auto defaults = std::make_shared<BasicPropertyBank>();
    defaults->setValue(L"quenex.db-4.0-core$Port", L"5432");

    for (const bool replaceBase : {true, false}) {
        SCOPED_TRACE(replaceBase ? "replacing the base bank" : "chained over the base bank");
        // New install data for each pass, so the bank built by the replacing pass cannot show
        // through in the chained one.
        const auto installData = data();
        auto base = std::make_shared<BasicPropertyBank>();
        base->setValue(L"quenex.db-4.0-core$Host", L"db.local");
        installData->SetBasePropBank(base);
        testsupport::LogCapture log;
        BuildFrameworkPropertyBank(commandLine, responseFile, defaults, installData, replaceBase, true);
        const auto bank = installData->GetPropBank();
        EXPECT_EQ(bank->getValue(L"quenex.db-4.0-core$Password"), L"line-secret");
        EXPECT_EQ(bank->getValue(L"quenex.db-4.0-core$Port"), L"5432");
        // Replacing, the base is the merged bank alone: unqualified ids are dropped and the
        // install folder is fixed up; chained, the earlier base stays readable.
        EXPECT_EQ(bank->getValue(InstallDirPropertyId), replaceBase ? L"C:\\From\\Command Line\\" : L"C:/From/Command Line");
        EXPECT_EQ(bank->getProperty(L"Stray") != nullptr, !replaceBase);
        // getValue gives an empty text for a property that is not there, so the empty text means
        // that the earlier base is gone.
        EXPECT_EQ(bank->getValue(L"quenex.db-4.0-core$Host"), replaceBase ? L"" : L"db.local");
        EXPECT_TRUE(log.contains("Contents of the framework property bank after merging command line and response file "
                                 "properties:"));
        EXPECT_TRUE(log.contains("Default properties:"));
        // Both passwords contain this word, so one search covers the value that won and the one
        // from the response file that lost.
        EXPECT_FALSE(log.contains("secret"));
    }
}

TEST_F(StartupPropertyHelpersTest, TheSetupLanguageIsOneWithTexts) {
    // The available texts are de, en and ja. For "fr" the result is "en", so the calculation does
    // not simply take the first entry. A language that is kept stays as written: "DE" is not
    // changed to "de".
    const struct {
        const char* name;
        std::wstring current;
        bool useAvailable;
        std::wstring expected;
    } cases[] = {
        {"available stays", L"ja", true, L"ja"},
        {"available in other case stays", L"DE", true, L"DE"},
        {"not available is calculated", L"fr", true, L"en"},
        {"set and not checked stays", L"fr", false, L"fr"},
        {"unset is calculated from the engine's texts", L"", false, L"en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto installData = data();
        auto base = std::make_shared<BasicPropertyBank>();
        // For the unset case the property is left out of the bank altogether, not stored with an
        // empty value.
        if (!c.current.empty()) base->setValue(SetupUILanguagePropertyId, c.current);
        installData->SetBasePropBank(base);
        FixUpSetupUILanguage(installData, c.useAvailable);
        EXPECT_EQ(installData->GetPropBank()->getValue(SetupUILanguagePropertyId), c.expected);
    }
}

}  // namespace
