// EngineSpecialPropertiesTest.cpp — the run's own special values, the UI bank with the product
// DU folder and install-mode word, the bank chain of each install mode read through the
// install data, and the view of the install data.
#include <zavrel/driver/CommandLineOptionUtil.h>
#include <zavrel/driver/EngineSpecialProperties.h>

#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/special/PrerequisiteSpecialPropertyBank.h>
#include <zavrel/core/special/SpecialPropertyBank.h>
#include <zavrel/core/state/IInstallStateCalculations.h>
#include <zavrel/core/ui/MessageDialogProvider.h>

#include "LogCapture.h"
#include "SourceTree.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The product folder as the code under test sees it: a Windows path, while the files sit on disk
// below the temporary root under drives/c. It ends in a backslash because the expected values
// append to it directly, as in kMediaDU + L"actions\\".
const std::wstring kMediaDU = L"C:\\media\\dunit\\quenex.reports-4.0-core-nu\\";

/// Lets every prerequisite pass and counts the evaluations.
class PassingEvaluator final : public IPrerequisiteEvaluator {
public:
    bool EvaluatePrerequisites(const std::shared_ptr<InstallModel::IPrerequisite>&,
                               const std::shared_ptr<IActionDeclarationProvider>&, const std::shared_ptr<IFeatureInfo>&,
                               const std::shared_ptr<IPropertyProvider>&, const std::shared_ptr<InstallData>&,
                               ObjectModel) override {
        // A constant true is what makes $product$prereqspassed read "true" in the chain test,
        // whatever prerequisites the sample package declares.
        return true;
    }
};

/// The first product sequence computes no transaction: only the language-pack query is asked.
class FirstSequenceCalculations final : public IInstallStateCalculations {
public:
    std::wstring GetInstanceKey(const std::shared_ptr<IFeatureInfo>&) override { return {}; }
    std::shared_ptr<InstallDelta> GetInstallDelta(const std::shared_ptr<IProcessedInstallState>&,
                                                  const std::shared_ptr<IProcessedInstallState>&,
                                                  const std::shared_ptr<IFeatureInfo>&, bool,
                                                  const std::shared_ptr<InstallModel::IProduct>&) override {
        return nullptr;
    }
    std::set<std::wstring> CollectRequiredPropertyIds(const std::shared_ptr<InstallDelta>&,
                                                      const std::shared_ptr<IProcessedInstallState>&,
                                                      const std::shared_ptr<IProcessedInstallState>&, ObjectModel,
                                                      const std::shared_ptr<IInstallModelManager>&,
                                                      const std::shared_ptr<InstallData>&,
                                                      const std::shared_ptr<InstallModel::IProduct>&) override {
        return {};
    }
    std::shared_ptr<std::set<std::wstring>> GetSelectedLangPacks(const std::shared_ptr<InstallData>&) override {
        // The set is empty but not null, so a caller can walk it without a null check and finds no
        // selected language pack.
        return std::make_shared<std::set<std::wstring>>();
    }
    std::shared_ptr<IInstallState> CalculateTargetInstallState(const std::shared_ptr<IInstallState>&,
                                                               const std::shared_ptr<InstallModel::IProduct>&,
                                                               const std::wstring&, const std::shared_ptr<IFeatureInfo>&,
                                                               const std::wstring&,
                                                               const std::shared_ptr<std::set<std::wstring>>&,
                                                               const std::shared_ptr<IInstallModelManager>&) override {
        return nullptr;
    }
    std::shared_ptr<IProcessedInstallState> GetProcessedInstallState(const std::shared_ptr<IInstallState>&,
                                                                     const std::shared_ptr<IInstallModelManager>&,
                                                                     bool) override {
        return nullptr;
    }
};

// GoogleTest builds a new fixture object for each test, so properties set in one test's bank and
// files written below its root do not reach the next.
class EngineSpecialPropertiesTest : public ::testing::Test {
protected:
    // The order matters: the package is copied and completed on disk first, then the install data
    // is created, and only then is the product model loaded from the media path.
    void SetUp() override {
        const fs::path sample = testsupport::samplePackageFolder() / "dunit/quenex.reports-4.0-core-nu";
        const fs::path media = root_.path() / "drives/c/media/dunit/quenex.reports-4.0-core-nu";
        fs::create_directories(media);
        fs::copy(sample, media, fs::copy_options::recursive);
        // The two uitext files are the source of the "en;fr" expected in $available.ui.langs;
        // adding or removing a language here changes that value. They are written after the copy,
        // into the product's own uitext folder.
        testsupport::writeFile(media / "setup.ui.framework/uitext/reports/product.lang_en.uitext.xml", "<uitext/>");
        testsupport::writeFile(media / "setup.ui.framework/uitext/reports/product.lang_fr.uitext.xml", "<uitext/>");
        installData_ = std::make_shared<InstallData>(L"C:\\media\\zavrel\\", L"C:\\media\\", nullptr);
        // The run info test expects this folder back as logsFolder, and as the prefix of
        // userErrorLog.
        installData_->SetLogsFolder(L"C:\\logs\\run\\");
        product_ = models_->GetProductModel(kMediaDU);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // dereference product_ without checking it again.
        ASSERT_NE(product_, nullptr);
    }

    // Gives every test the same 64-bit target and run info, so that only the mode and the
    // maintenance flag vary. A test that needs more, such as fromInstalledCopy, sets it on the
    // returned copy.
    UILayerInputs inputs(InstallMode mode, bool maintenance) const {
        UILayerInputs in;
        in.installMode = mode;
        in.maintenance = maintenance;
        in.models = models_;
        in.targetObjectModel = ObjectModel::_64;
        // The run info is filled by position, so these values must stay in the order in which
        // EngineRunInfo declares its fields. The flags are passed as the words "true" and "false",
        // not as bool; the first one comes back as $isSilent.
        in.runInfo = {L"true", L"C:\\media\\zavrel\\", L"C:\\logs\\run\\", L"false", L"C:\\logs\\run\\user.errors.log"};
        return in;
    }

    // Declared first so that it is constructed before the other members and destroyed after them;
    // the install data and models are gone by the time the temporary root is.
    testsupport::TempSystemRoot root_;
    std::shared_ptr<InstallData> installData_;
    std::shared_ptr<InstallModelManager> models_ = std::make_shared<InstallModelManager>();
    std::shared_ptr<InstallModel::IProduct> product_;
};

}  // namespace

TEST_F(EngineSpecialPropertiesTest, RunInfoFollowsTheCommandLineUnlessSilenceIsForbidden) {
    bool ok = false;
    const auto quiet = CommandLineOptionUtil::BuildOptionTable({L"Zavrel", L"-q"}, ok, nullptr);
    const auto loud = CommandLineOptionUtil::BuildOptionTable({L"Zavrel"}, ok, nullptr);
    // Nothing here sets the folders directly: the engine folder is the first constructor argument
    // of the install data, and the logs folder is the one set in SetUp.
    EngineRunInfo info = MakeEngineRunInfo(installData_, *quiet, true, false, false);
    EXPECT_EQ(info.silent, L"true");
    EXPECT_EQ(info.debug, L"true");
    EXPECT_EQ(info.engineFolder, L"C:\\media\\zavrel\\");
    EXPECT_EQ(info.logsFolder, L"C:\\logs\\run\\");
    EXPECT_EQ(info.userErrorLog, L"C:\\logs\\run\\user.errors.log");
    // The same -q option table gives silent "true" above and "false" here, because the last
    // argument is true and overrides the option.
    EXPECT_EQ(MakeEngineRunInfo(installData_, *quiet, false, false, true).silent, L"false");
    EXPECT_EQ(MakeEngineRunInfo(installData_, *loud, false, false, false).silent, L"false");
}

TEST_F(EngineSpecialPropertiesTest, UIBankHoldsProductFoldersLanguagesAndTheModeWord) {
    struct Case {
        InstallMode mode;
        bool maintenance;
        const wchar_t* word;
    };
    // The maintenance flag does not act alike on all modes. Uninstall gives "uninstall" without it
    // and "maintenance" with it, Maintenance gives "maintenance" either way, and Repair stays
    // "new" even when it is set.
    const std::vector<Case> cases = {
        {InstallMode::Install, false, L"new"},      {InstallMode::Repair, false, L"new"},
        {InstallMode::Modify, false, L"new"},       {InstallMode::Unknown, false, L"new"},
        {InstallMode::Upgrade, false, L"upgrade"},  {InstallMode::Maintenance, false, L"maintenance"},
        {InstallMode::Uninstall, false, L"uninstall"},
        // From the media on an installed product whose install folder is not known yet: the
        // language-pack query has no folder to read and finds none (it never asserts).
        {InstallMode::Uninstall, true, L"maintenance"},     {InstallMode::Maintenance, true, L"maintenance"},
        {InstallMode::Repair, true, L"new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToString(c.mode));
        // A new capture for each row, opened before the bank is built, so the language-pack note
        // checked at the end has to come from this row's own call.
        testsupport::LogCapture log(root_.path());
        const auto bank = SetUpUILayer(product_, installData_, inputs(c.mode, c.maintenance));
        EXPECT_EQ(bank->getValue(L"$InstallMode"), c.word);
        EXPECT_EQ(bank->getValue(L"$du.dir"), kMediaDU);
        EXPECT_EQ(bank->getValue(L"$product.shortname"), L"reports");
        EXPECT_EQ(bank->getValue(L"$product.installiverseId"), L"quenex.suite-4.0");
        EXPECT_EQ(bank->getValue(L"$ui.binary.dir"), kMediaDU + L"actions\\");
        EXPECT_EQ(bank->getValue(L"$product.uitext.dir"), kMediaDU + L"setup.ui.framework\\uitext\\reports\\");
        EXPECT_EQ(bank->getValue(L"$available.ui.langs"), L"en;fr");
        EXPECT_EQ(bank->getValue(L"$product$targetobjectmodel"), L"64");
        EXPECT_EQ(bank->getValue(L"$isSilent"), L"true");
        EXPECT_EQ(bank->getValue(L"$wasCanceled"), L"false");
        // SetUp creates no langs folder below the media, so the list is empty and the note is
        // logged.
        EXPECT_EQ(bank->getValue(L"$available.langpack.langs"), L"");
        EXPECT_TRUE(log.contains("Note: no available language packs were detected."));
    }
}

TEST_F(EngineSpecialPropertiesTest, InstalledCopyGivesTheFoldersAndUninstallReadsMaintenance) {
    // The installed copy of the product, at the revision of the media's product.
    const std::wstring revision = product_->getId().Revision();
    // The cache layout is install folder, InstallData, InstallCache, product folder, revision. The
    // revision is narrowed character by character, which holds for ASCII text only.
    const fs::path cached = root_.path() / "drives/c/Root/InstallData/InstallCache/quenex.reports-4.0-core-nu" /
                            std::string(revision.begin(), revision.end());
    fs::create_directories(cached);
    fs::copy(testsupport::samplePackageFolder() / "dunit/quenex.reports-4.0-core-nu", cached, fs::copy_options::recursive);
    installData_->GetBasePropBank()->setValue(L"setup.core.prime-4.0-core$InstallDir", L"C:\\Root\\");
    UILayerInputs in = inputs(InstallMode::Uninstall, true);
    in.fromInstalledCopy = true;
    testsupport::LogCapture log(root_.path());
    const auto bank = SetUpUILayer(product_, installData_, in);
    EXPECT_EQ(bank->getValue(L"$du.dir"),
              L"C:\\Root\\InstallData\\InstallCache\\quenex.reports-4.0-core-nu\\" + revision + L"\\");
    EXPECT_EQ(bank->getValue(L"$InstallMode"), L"maintenance");
}

TEST_F(EngineSpecialPropertiesTest, LanguagePacksOfTheInstallerAreJoined) {
    // For "de" this writes langs/de/dunit/quenex.reports-4.0-de-nu/product.seed.xml below the
    // media. An empty productSeed element is enough for the pack to be found.
    for (const std::string pack : {"de", "fr"}) {
        testsupport::writeFile(root_.path() / "drives/c/media/langs" / pack / "dunit" /
                                   ("quenex.reports-4.0-" + pack + "-nu") / "product.seed.xml",
                               "<productSeed/>");
    }
    const auto bank = SetUpUILayer(product_, installData_, inputs(InstallMode::Install, false));
    const std::wstring packs = bank->getValue(L"$available.langpack.langs");
    // The order of the joined packs is not part of the contract, so both are accepted. The value
    // is narrowed for the failure message because the stream takes narrow text.
    EXPECT_TRUE(packs == L"de;fr" || packs == L"fr;de") << std::string(packs.begin(), packs.end());
}

TEST_F(EngineSpecialPropertiesTest, ChainOfEachModeIsReadThroughTheInstallData) {
    // An ordinary property set before any chain exists; it must still be readable through the bank
    // with specials in every mode.
    installData_->GetBasePropBank()->setValue(L"AcceptLicense", L"yes");
    for (const InstallMode mode : {InstallMode::Unknown, InstallMode::Install, InstallMode::Repair, InstallMode::Modify,
                                   InstallMode::Upgrade, InstallMode::Maintenance, InstallMode::Uninstall}) {
        SCOPED_TRACE(ToString(mode));
        SequenceBankChainInputs in;
        in.product = product_;
        in.calculations = std::make_shared<FirstSequenceCalculations>();
        in.prerequisiteEvaluator = std::make_shared<PassingEvaluator>();
        in.ui = inputs(mode, false);
        // The call returns the prerequisite bank and also attaches the chain to the install data,
        // so it has to come before GetPropBankWithSpecials. All passes share one install data, so
        // each new chain must take the place of the previous one for $InstallMode to match the
        // current mode.
        const auto prerequisites = BuildSequenceBankChain(installData_, in);
        ASSERT_NE(prerequisites, nullptr);
        const auto bank = installData_->GetPropBankWithSpecials();
        // The expected word comes from the same helper for each mode; the literal words are pinned
        // in the table of the UI bank test.
        EXPECT_EQ(bank->getValue(L"$InstallMode"), InstallModeSpecialValues::InstallModeWord(mode, false));
        EXPECT_EQ(bank->getValue(L"$product.shortname"), L"reports");
        EXPECT_EQ(bank->getValue(L"$logs.folder"), L"C:\\logs\\run\\");
        EXPECT_EQ(bank->getValue(L"$product.id"), product_->getId().w_str());
        EXPECT_EQ(bank->getValue(L"AcceptLicense"), L"yes");
        EXPECT_EQ(prerequisites->getValue(L"$product$prereqspassed"), L"true");
    }
}

TEST_F(EngineSpecialPropertiesTest, ViewForwardsToTheInstallDataWithOrWithoutSpecials) {
    SequenceBankChainInputs in;
    in.product = product_;
    in.calculations = std::make_shared<FirstSequenceCalculations>();
    in.prerequisiteEvaluator = std::make_shared<PassingEvaluator>();
    in.ui = inputs(InstallMode::Install, false);
    (void)BuildSequenceBankChain(installData_, in);
    // The flag chooses the bank: false reads the base properties alone, true reads through the
    // chain built just above. Without that chain the second view would have no $InstallMode to
    // return.
    InstallDataPropertyBankView plain(installData_, false);
    InstallDataPropertyBankView special(installData_, true);
    plain.setValue(L"Written", L"through");
    EXPECT_EQ(installData_->GetBasePropBank()->getValue(L"Written"), L"through");
    EXPECT_EQ(special.getValue(L"Written"), L"through");
    EXPECT_EQ(plain.getValue(L"$InstallMode"), L"");
    EXPECT_EQ(special.getValue(L"$InstallMode"), L"new");
    const auto ids = plain.getPropertyIds();
    // The property was set as "Written" but is listed as "written": ids are reported in lower
    // case.
    EXPECT_NE(std::find(ids->begin(), ids->end(), L"written"), ids->end());
}

TEST_F(EngineSpecialPropertiesTest, ViewInsideTheChainDoesNotKeepTheInstallDataAlive) {
    SequenceBankChainInputs in;
    in.product = product_;
    in.calculations = std::make_shared<FirstSequenceCalculations>();
    in.prerequisiteEvaluator = std::make_shared<PassingEvaluator>();
    in.ui = inputs(InstallMode::Install, false);
    // The returned bank is held until the end of the test, so the expiry check also proves that
    // the chain itself owns no strong reference to the install data.
    const auto prerequisites = BuildSequenceBankChain(installData_, in);
    const std::weak_ptr<InstallData> watched = installData_;
    // The third argument makes the view non-owning. With a strong reference here, the reset below
    // would leave the install data alive and the weak pointer would not expire.
    auto view = std::make_shared<InstallDataPropertyBankView>(installData_, false, false);
    installData_.reset();
    EXPECT_TRUE(watched.expired());
    // Once the install data is gone the view acts as an empty bank: reads give an empty string,
    // writes are dropped without an error, and the id list is empty but not null.
    EXPECT_EQ(view->getValue(L"anything"), L"");
    view->setValue(L"dropped", L"1");
    EXPECT_TRUE(view->getPropertyIds()->empty());
}
