// FeatureStateActionsTest.cpp — the feature-state actions on the engine's feature tree over the
// sample product (reports > reports.server, reports.samples), run by the native action executor:
// state words, the walk and its lines, seed defaults, the tree dump and the failure paths.
#include <product/plenko/Plenko.h>

#include "PlenkoTestSupport.h"

#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/PackageModels.h>
#include <zavrel/core/state/FeatureInfoTree.h>
#include <zavrel/executors/Kelvash.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <ShortAgentWaits.h>
#include <SourceTree.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

/// Fails the prerequisites of the named features.
class Prerequisites final : public IFeatureInfoFromEngineProvider {
public:
    explicit Prerequisites(std::set<std::wstring> failing) : failing_(std::move(failing)) {}
    bool FeaturePrereqsPassed(const std::wstring& featureName, bool) override { return failing_.count(featureName) == 0; }

private:
    std::set<std::wstring> failing_;
};

/// A product context over a real feature tree that records every log line. An argument it does
/// not hold reads as the empty text, as in the engine's contexts.
class TreeContext final : public actiontest::RecordingProductContext {
public:
    TreeContext(std::shared_ptr<IFeatureInfo> tree, std::map<std::wstring, std::wstring> arguments)
        : RecordingProductContext(std::move(arguments)) {
        // A product run: the executor runs the action in-process. Without the name it runs in the agent.
        arguments_.emplace(L"$product.shortname", L"reports");
        arguments_.emplace(L"$zavrel$folder", L"C:\\Zavrel\\");
        arguments_.emplace(L"$logs.folder", L"C:\\logs\\");
        root = std::move(tree);
        missingArgumentIsEmpty = true;
    }

    std::shared_ptr<IFeatureInfo> GetRootFeature() override {
        if (throwOnRoot) throw std::runtime_error("tree gone");
        return RecordingProductContext::GetRootFeature();
    }

    /// The lines of one severity that the action itself wrote: the executor's own lines around
    /// the call (path changes, the entry point's start and return) are left out.
    std::vector<std::wstring> actionTexts(Severity severity) const {
        std::vector<std::wstring> out;
        bool inAction = false;
        for (const auto& line : lines) {
            if (line.second == L"Kelvash: calling action entry point.") {
                inAction = true;
            } else if (line.second == L"Kelvash: restoring path.") {
                inAction = false;
            } else if (inAction && line.first == severity) {
                out.push_back(line.second);
            }
        }
        return out;
    }

    bool throwOnRoot = false;
};

class PlenkoFeatureStates : public ::testing::Test {
protected:
    void SetUp() override {
        // The declaration names C:\acts\Plenko.dll: the built library and its neighbours lie there.
        const fs::path acts = platform::toHostPath(L"C:\\acts");
        fs::create_directories(acts);
        // The agent, for a run outside a product sequence.
        const fs::path engine = platform::toHostPath(L"C:\\Zavrel");
        fs::create_directories(engine / "plat64");
        fs::create_symlink(testprograms::buildFolder() / "Wendra", engine / "Wendra");
        for (const char* file : {"libPlenko.so", "libTivolt.so", "libNembra.so", "libMorvane.so", "libzavrel_platform.so"})
            fs::create_symlink(testprograms::buildFolder() / file, acts / file);
        const fs::path package = platform::toHostPath(L"C:\\pkg");
        fs::create_directories(package);
        fs::copy(testsupport::samplePackageFolder(), package, fs::copy_options::recursive);
        editProductSeed(package / "dunit" / "quenex.reports-4.0-core-nu" / "product.seed.xml");
        models_ = LoadPackageModels(manager_, L"C:\\pkg\\");
        ASSERT_FALSE(models_.products.empty());
    }

    /// Changes the copied product seed before it is read; the sample stays as it is.
    virtual void editProductSeed(const fs::path&) {}

    /// The engine's tree over the sample product: `installed` features recorded as installed,
    /// `failing` features with failed prerequisites, no states stored.
    std::shared_ptr<IFeatureInfo> tree(std::set<std::wstring> installed = {}, std::set<std::wstring> failing = {}) {
        return CreateFeatureInfoTree(models_.products.at(0).product->getRootFeature(),
                                     std::make_shared<const std::set<std::wstring>>(std::move(installed)),
                                     std::make_shared<Prerequisites>(std::move(failing)), false, false);
    }

    static std::int32_t run(const std::wstring& action, const std::shared_ptr<TreeContext>& context) {
        return GetKelvash(L"")->ExecuteAction(context, plenkotest::PlenkoAction(action));
    }

    /// "id=state" of every feature in pre-order, the stored states.
    static std::wstring states(const std::shared_ptr<IFeatureInfo>& node) {
        std::wstring text = *node->GetId() + L"=" + InstallingState::ToString(node->GetInstallingState(false));
        const auto children = node->GetChildren();
        for (const auto& child : *children) text += L" " + states(child);
        return text;
    }

    testsupport::TempSystemRoot root_;
    testsupport::ShortAgentWaits waits_;
    InstallModelManager manager_;
    PackageModels models_;
};

/// The sample product with two more levels below the samples: reports > reports.samples >
/// reports.samples.web > reports.samples.web.admin (hidden).
class PlenkoFeatureStatesDeep : public PlenkoFeatureStates {
protected:
    void editProductSeed(const fs::path& seed) override {
        std::string text;
        {
            std::ifstream in(seed, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::string samplesEnd = "        </prerequisite>\n      </feature>";
        const auto at = text.find(samplesEnd);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, samplesEnd.size(),
                     "        </prerequisite>\n"
                     "        <feature id=\"reports.samples.web\" name=\"web\" description=\"web\">\n"
                     "          <feature id=\"reports.samples.web.admin\" name=\"admin\" description=\"admin\" display=\"hidden\"/>\n"
                     "        </feature>\n"
                     "      </feature>");
        std::ofstream(seed, std::ios::binary | std::ios::trunc) << text;
    }
};

}  // namespace

TEST_F(PlenkoFeatureStates, StateWordsChangeTheNamedFeatureWithoutRegardToCase) {
    const std::wstring nochange = InstallingState::ToString(InstallingState::NoChange);
    const std::wstring install = InstallingState::ToString(InstallingState::Install);
    const std::wstring uninstall = InstallingState::ToString(InstallingState::Uninstall);
    const std::wstring repair = InstallingState::ToString(InstallingState::Repair);
    struct Row {
        const char* name;
        std::wstring word, feature, trace, expected;
    };
    // reports.server is installed, reports.samples is not; selecting a feature selects its parent.
    const Row rows[] = {
        {"lower case", L"install", L"reports.samples", L"state is install",
         L"reports=" + install + L" reports.server=" + nochange + L" reports.samples=" + install},
        {"upper case", L"INSTALL", L"reports.samples", L"state is install",
         L"reports=" + install + L" reports.server=" + nochange + L" reports.samples=" + install},
        {"uninstall an installed feature", L"Uninstall", L"reports.server", L"state is uninstall",
         L"reports=" + nochange + L" reports.server=" + uninstall + L" reports.samples=" + nochange},
        {"repair", L"rePair", L"reports.server", L"state is repair",
         L"reports=" + nochange + L" reports.server=" + repair + L" reports.samples=" + nochange},
        {"nochange", L"NOCHANGE", L"reports.server", L"state is nochange",
         L"reports=" + nochange + L" reports.server=" + nochange + L" reports.samples=" + nochange},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto root = tree({L"reports.server"});
        auto c = std::make_shared<TreeContext>(root, std::map<std::wstring, std::wstring>{{L"State", row.word}, {L"FeatureID", row.feature}});
        EXPECT_EQ(run(L"ChangeFeatureState", c), 0) << c->all();
        EXPECT_EQ(states(root), row.expected);
        const auto trace = c->actionTexts(Severity::Trace);
        EXPECT_NE(std::find(trace.begin(), trace.end(), row.trace), trace.end());
        EXPECT_TRUE(c->actionTexts(Severity::Error).empty()) << c->all();
        EXPECT_EQ(c->actionTexts(Severity::Info), std::vector<std::wstring>{L"successfully exiting ChangeFeatureState"});
        EXPECT_TRUE(c->properties.empty());
    }
}

TEST_F(PlenkoFeatureStates, AnUnknownStateWordChangesNothingAndFailsNamingTheWord) {
    for (const wchar_t* word : {L"Installed", L"", L"Patch"}) {
        SCOPED_TRACE(platform::toUtf8(word));
        const auto root = tree();
        root->SetInstallingState(InstallingState::Install);
        const std::wstring before = states(root);
        auto c = std::make_shared<TreeContext>(root, std::map<std::wstring, std::wstring>{{L"State", word}, {L"FeatureID", L"reports.samples"}});
        EXPECT_EQ(run(L"ChangeFeatureState", c), 1);
        EXPECT_EQ(states(root), before);
        const auto errors = c->actionTexts(Severity::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(L"Unknown state: \"" + std::wstring(word) + L"\"", 0), 0u) << platform::toUtf8(errors[0]);
        EXPECT_TRUE(c->actionTexts(Severity::Info).empty());  // no success line for a failed run
    }
}

TEST_F(PlenkoFeatureStates, TheWalkStopsAtTheFirstMatchAndLogsItsWayBackUp) {
    // The root itself: no child is visited.
    auto root = tree();
    auto c = std::make_shared<TreeContext>(root, std::map<std::wstring, std::wstring>{{L"State", L"Install"}, {L"FeatureID", L"reports"}});
    EXPECT_EQ(run(L"ChangeFeatureState", c), 0);
    EXPECT_EQ(c->actionTexts(Severity::Trace),
              (std::vector<std::wstring>{L"start of change features state", L"state is install", L"featureId is reports",
                                         L"start of changefeaturestatehelper: reports", L"changed state of reports"}));

    // The second child: the first is visited on the way, the line without a blank comes back up.
    root = tree();
    c = std::make_shared<TreeContext>(root, std::map<std::wstring, std::wstring>{{L"State", L"Install"}, {L"FeatureID", L"reports.samples"}});
    EXPECT_EQ(run(L"ChangeFeatureState", c), 0);
    EXPECT_EQ(c->actionTexts(Severity::Trace),
              (std::vector<std::wstring>{L"start of change features state", L"state is install", L"featureId is reports.samples",
                                         L"start of changefeaturestatehelper: reports", L"current feature is reports.server",
                                         L"start of changefeaturestatehelper: reports.server", L"current feature is reports.samples",
                                         L"start of changefeaturestatehelper: reports.samples",
                                         L"changed state of reports.samples", L"changed state ofreports.samples"}));
    // Selecting a child selects its parent by the tree's own rule.
    EXPECT_EQ(InstallingState::Install, root->GetInstallingState(false));

    // An id that differs only in case is not found: logged, nothing changed, still success.
    root = tree();
    c = std::make_shared<TreeContext>(root, std::map<std::wstring, std::wstring>{{L"State", L"Install"}, {L"FeatureID", L"Reports.Samples"}});
    EXPECT_EQ(run(L"ChangeFeatureState", c), 0);
    EXPECT_EQ(c->actionTexts(Severity::Error), std::vector<std::wstring>{L"Feature Reports.Samples Not found while attempting to change state"});
    const std::wstring nochange = InstallingState::ToString(InstallingState::NoChange);
    EXPECT_EQ(states(root), L"reports=" + nochange + L" reports.server=" + nochange + L" reports.samples=" + nochange);
}

TEST_F(PlenkoFeatureStates, DefaultsGiveInstallOrNoChangeNeverUninstall) {
    // Everything installed and marked for removal: a "notInstalled" default must not keep or
    // become Uninstall.
    const auto root = tree({L"reports", L"reports.server", L"reports.samples"});
    root->SetInstallingState(InstallingState::Uninstall);
    auto c = std::make_shared<TreeContext>(root, std::map<std::wstring, std::wstring>{});
    EXPECT_EQ(run(L"SetFeatureStateToDefault", c), 0) << c->all();
    // Installed features asked to install end as NoChange by the tree's rule; the point is
    // that no Uninstall survives.
    const std::wstring nochange = InstallingState::ToString(InstallingState::NoChange);
    EXPECT_EQ(states(root), L"reports=" + nochange + L" reports.server=" + nochange + L" reports.samples=" + nochange);

    const auto fresh = tree();
    c = std::make_shared<TreeContext>(fresh, std::map<std::wstring, std::wstring>{});
    EXPECT_EQ(run(L"SetFeatureStateToDefault", c), 0);
    const std::wstring install = InstallingState::ToString(InstallingState::Install);
    // The server has no defaultState attribute: it counts as "install"; samples is "notInstalled".
    EXPECT_EQ(states(fresh), L"reports=" + install + L" reports.server=" + install + L" reports.samples=" + nochange);
    EXPECT_EQ(c->actionTexts(Severity::Info),
              (std::vector<std::wstring>{L"[SetFeatureStateToDefault] set all features state to default",
                                         L"[SetFeatureStateToDefaultHelper] reports", L"[SetFeatureStateToDefaultHelper] reports.server",
                                         L"[SetFeatureStateToDefaultHelper] reports.samples", L"[SetFeatureStateToDefault] success"}));
}

TEST_F(PlenkoFeatureStates, TheDumpIndentsByDepthAndShowsFailedPrerequisitesAsNoChange) {
    const auto root = tree({L"reports.server"}, {L"reports.samples"});
    root->SetInstallingState(InstallingState::Uninstall);  // the server (installed) takes it
    auto c = std::make_shared<TreeContext>(root, std::map<std::wstring, std::wstring>{});
    EXPECT_EQ(run(L"DisplayFeatureInstallingState", c), 0);
    EXPECT_EQ(c->actionTexts(Severity::Info),
              (std::vector<std::wstring>{L"[DisplayFeatureInstallingState] display feature selection",
                                         L"reports: absent to nochange", L" reports.server: installed to uninstall",
                                         L" reports.samples: absent to nochange"}));

    // A stored Install on a feature whose prerequisites failed still shows as nochange.
    const auto failed = tree({}, {L"reports.samples"});
    failed->SetInstallingState(InstallingState::Install);
    c = std::make_shared<TreeContext>(failed, std::map<std::wstring, std::wstring>{});
    EXPECT_EQ(run(L"DisplayFeatureInstallingState", c), 0);
    const auto lines = c->actionTexts(Severity::Info);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], L"reports: absent to install");
    EXPECT_EQ(lines[3], L" reports.samples: absent to nochange");
}

TEST_F(PlenkoFeatureStates, NoExceptionLeavesAnActionAndAMissingTreeFails) {
    const auto root = tree();
    auto c = std::make_shared<TreeContext>(root, std::map<std::wstring, std::wstring>{{L"State", L"Install"}, {L"FeatureID", L"reports"}});
    c->throwOnArgumentName = L"FeatureID";
    EXPECT_EQ(run(L"ChangeFeatureState", c), 1);
    EXPECT_EQ(c->actionTexts(Severity::Error), std::vector<std::wstring>{L"ChangeFeatureState crashed: argument store is gone"});

    c = std::make_shared<TreeContext>(root, std::map<std::wstring, std::wstring>{});
    c->throwOnRoot = true;
    EXPECT_EQ(run(L"SetFeatureStateToDefault", c), 1);
    EXPECT_EQ(c->actionTexts(Severity::Error), std::vector<std::wstring>{L"[SetFeatureStateToDefault] crashed: tree gone"});
    c->lines.clear();
    EXPECT_EQ(run(L"DisplayFeatureInstallingState", c), 1);
    EXPECT_EQ(c->actionTexts(Severity::Info), std::vector<std::wstring>{L"[DisplayFeatureInstallingState] crashed"});

    // A product context without a tree fails each action with one error line.
    for (const wchar_t* action : {L"ChangeFeatureState", L"SetFeatureStateToDefault", L"DisplayFeatureInstallingState"}) {
        SCOPED_TRACE(platform::toUtf8(action));
        auto empty = std::make_shared<TreeContext>(nullptr, std::map<std::wstring, std::wstring>{{L"State", L"Install"}});
        EXPECT_EQ(run(action, empty), 1);
        EXPECT_EQ(empty->actionTexts(Severity::Error).size(), 1u) << empty->all();
    }
}

TEST_F(PlenkoFeatureStatesDeep, AFeatureThreeLevelsDownIsFoundAndReportedOnEveryLevelBackUp) {
    const auto root = tree();
    auto c = std::make_shared<TreeContext>(root, std::map<std::wstring, std::wstring>{{L"State", L"Install"}, {L"FeatureID", L"reports.samples.web.admin"}});
    EXPECT_EQ(run(L"ChangeFeatureState", c), 0) << c->all();
    EXPECT_EQ(c->actionTexts(Severity::Trace),
              (std::vector<std::wstring>{L"start of change features state", L"state is install", L"featureId is reports.samples.web.admin",
                                         L"start of changefeaturestatehelper: reports", L"current feature is reports.server",
                                         L"start of changefeaturestatehelper: reports.server", L"current feature is reports.samples",
                                         L"start of changefeaturestatehelper: reports.samples", L"current feature is reports.samples.web",
                                         L"start of changefeaturestatehelper: reports.samples.web",
                                         L"current feature is reports.samples.web.admin",
                                         L"start of changefeaturestatehelper: reports.samples.web.admin",
                                         L"changed state of reports.samples.web.admin", L"changed state ofreports.samples.web.admin",
                                         L"changed state ofreports.samples.web.admin", L"changed state ofreports.samples.web.admin"}));

    c = std::make_shared<TreeContext>(root, std::map<std::wstring, std::wstring>{});
    EXPECT_EQ(run(L"DisplayFeatureInstallingState", c), 0);
    EXPECT_EQ(c->actionTexts(Severity::Info),
              (std::vector<std::wstring>{L"[DisplayFeatureInstallingState] display feature selection", L"reports: absent to install",
                                         L" reports.server: absent to nochange", L" reports.samples: absent to install",
                                         L"  reports.samples.web: absent to install", L"   reports.samples.web.admin: absent to install*"}));
}

TEST_F(PlenkoFeatureStates, OutsideAProductSequenceTheActionsFailWithALine) {
    // In the agent the context is a proxy without a feature tree.
    for (const wchar_t* action : {L"ChangeFeatureState", L"SetFeatureStateToDefault", L"DisplayFeatureInstallingState"}) {
        SCOPED_TRACE(platform::toUtf8(action));
        auto c = std::make_shared<TreeContext>(tree(), std::map<std::wstring, std::wstring>{
                                                           {L"$product.shortname", L""}, {L"State", L"Install"}, {L"FeatureID", L"reports"}});
        EXPECT_EQ(run(action, c), 1);
        EXPECT_TRUE(c->loggedContaining(L"runs only in a product sequence; its context has no feature tree")) << c->all();
    }
}
