// PrerequisiteActionsTest.cpp — the prerequisite actions over a product context that answers the
// engine's prerequisite properties and holds a feature tree: the flags, the walks over id lists
// and the tree, the log lines, and the flags a failing action leaves behind.
#include <product/plenko/Plenko.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/special/PrerequisiteSpecialPropertyBank.h>
#include <zavrel/core/state/IFeatureInfo.h>
#include <zavrel/executors/Kelvash.h>

#include "PlenkoTestSupport.h"
#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

using Properties = std::map<std::wstring, std::wstring>;
using Lines = std::vector<std::pair<Severity, std::wstring>>;

/// A feature node: its id, whether its prerequisites passed, its children.
class Feature final : public IFeatureInfo {
public:
    // Children are passed in already built, so a tree is written from the inside out and each node
    // shares ownership of its children.
    Feature(std::wstring id, bool enabled, std::initializer_list<std::shared_ptr<Feature>> children = {})
        : id_(std::move(id)), enabled_(enabled), children_(children.begin(), children.end()) {}
    std::shared_ptr<std::wstring> GetId() override { return std::make_shared<std::wstring>(id_); }
    std::shared_ptr<std::wstring> GetName() override { return GetId(); }
    std::shared_ptr<std::wstring> GetDescription() override { return std::make_shared<std::wstring>(); }
    // No parent is kept: the walks under test go down from the root, and a back link held as
    // shared_ptr would make an ownership cycle.
    std::shared_ptr<IFeatureInfo> GetParent() override { return nullptr; }
    std::shared_ptr<FeatureInfoList> GetChildren() override { return std::make_shared<FeatureInfoList>(children_); }
    bool IsEnabled() override { return enabled_; }
    InstalledState GetInstalledState() override { return {}; }
    InstallingState GetInstallingState(bool) override { return {}; }
    void SetInstallingState(const InstallingState&) override {}
    InstallModel::FeatureDisplay GetDisplay() override { return {}; }
    InstallModel::FeatureDefaultState GetDefaultState() override { return {}; }
    std::shared_ptr<IInstance> GetInstance() override { return nullptr; }

private:
    std::wstring id_;
    bool enabled_;
    FeatureInfoList children_;
};

std::shared_ptr<Feature> feature(const wchar_t* id, bool enabled, std::initializer_list<std::shared_ptr<Feature>> children = {}) {
    return std::make_shared<Feature>(id, enabled, children);
}

/// A product context that answers the engine's prerequisite properties from a table (an id it
/// does not hold reads as the empty text), formats "#id#" as "<id>", and records what the
/// action logged and set. An argument it does not hold reads as the empty text. It throws on
/// reading `throwOnValue`.
class PrereqContext final : public actiontest::RecordingProductContext {
public:
    // `values` are the engine's answers to getValue(), while `arguments` go to the base class as
    // the action's own arguments. The two tables do not mix: FeatureID has to be an argument, a
    // "$product$prereq..." id a value.
    PrereqContext(Properties values, Properties arguments = {})
        : RecordingProductContext(std::move(arguments)), values_(std::move(values)) {
        missingArgumentIsEmpty = true;
    }

    // The id is recorded before the throw, so wasRead() also knows a read that failed. The throw
    // comes before the bank, and a set bank hides the table completely, including for ids that the
    // bank does not know.
    std::wstring getValue(const std::wstring& id) override {
        read.push_back(id);
        if (id == throwOnValue) throw std::runtime_error("property bank is gone");
        if (bank) return bank->getValue(id);
        const auto found = values_.find(id);
        return found == values_.end() ? L"" : found->second;
    }
    std::wstring FormatString(const std::wstring& text, const std::wstring&) override {
        std::wstring out = text;
        // The size check leaves "##" as it is, because there is no name between the marks.
        // "#desc.a#" has 8 characters, so 6 are taken from position 1 and the result is
        // "<desc.a>". Angle brackets in a log line or property thus show that the action sent the
        // text through the context's formatting.
        if (out.size() > 2 && out.front() == L'#' && out.back() == L'#') out = L"<" + out.substr(1, out.size() - 2) + L">";
        return out;
    }

    Lines at(Severity severity) const {
        Lines out;
        for (const auto& line : lines)
            if (line.first == severity) out.push_back(line);
        return out;
    }
    bool wasRead(const std::wstring& id) const { return std::find(read.begin(), read.end(), id) != read.end(); }

    std::vector<std::wstring> read;
    std::wstring throwOnValue;
    /// When set, every value is read from it in place of the table.
    std::shared_ptr<IPropertyProvider> bank;

private:
    Properties values_;
};

/// The properties of product prerequisite `id`.
void productPrereq(Properties& p, const std::wstring& id, const wchar_t* passed, const wchar_t* type) {
    // For id "a" this makes $product$prereq$a$passed and, with the same stem, $type, $description
    // and $reason. The texts carry # marks so that a text logged without formatting stands out.
    p[L"$product$prereq$" + id + L"$passed"] = passed;
    p[L"$product$prereq$" + id + L"$type"] = type;
    p[L"$product$prereq$" + id + L"$description"] = L"#desc." + id + L"#";
    p[L"$product$prereq$" + id + L"$reason"] = L"#why." + id + L"#";
}
void featurePrereq(Properties& p, const std::wstring& f, const std::wstring& id, const wchar_t* passed, const wchar_t* type) {
    // The feature id sits between the prefix and the prerequisite id, as in
    // $feature$prereq$Core$e1$passed, so the same prerequisite can have different results under
    // two features. There is no description, because the feature tests expect just the reason.
    p[L"$feature$prereq$" + f + L"$" + id + L"$passed"] = passed;
    p[L"$feature$prereq$" + f + L"$" + id + L"$type"] = type;
    p[L"$feature$prereq$" + f + L"$" + id + L"$reason"] = L"#why." + id + L"#";
}

/// A declared prerequisite as the seed reader makes it: id, kind, reason and description.
class SeedPrerequisite final : public InstallModel::IPrerequisite {
public:
    SeedPrerequisite(const wchar_t* id, const wchar_t* type, const wchar_t* reason, const wchar_t* description)
        : id_(text(id)), type_(text(type)), reason_(text(reason)), description_(text(description)) {}
    InstallModel::SeedText getId() const override { return id_; }
    InstallModel::SeedText getRef() const override { return nullptr; }
    InstallModel::SeedText getPrerequisiteType() const override { return type_; }
    InstallModel::SeedText getReason() const override { return reason_; }
    InstallModel::SeedText getDescription() const override { return description_; }
    std::shared_ptr<const InstallModel::DUSeedElementList> getChildElements() const override {
        return std::make_shared<const InstallModel::DUSeedElementList>();
    }
    // No condition is needed, because FailingEvaluator decides by the id and ignores the rest of
    // the prerequisite.
    std::shared_ptr<InstallModel::ICondition> getCondition() const override { return nullptr; }

private:
    static InstallModel::SeedText text(const wchar_t* value) { return std::make_shared<const std::wstring>(value); }
    InstallModel::SeedText id_, type_, reason_, description_;
};

/// Stands in for the sequence executor's run of a prerequisite: it fails the ids it is given.
class FailingEvaluator final : public IPrerequisiteEvaluator {
public:
    explicit FailingEvaluator(std::set<std::wstring> failing) : failing_(std::move(failing)) {}
    bool EvaluatePrerequisites(const std::shared_ptr<InstallModel::IPrerequisite>& prerequisite,
                               const std::shared_ptr<IActionDeclarationProvider>&, const std::shared_ptr<IFeatureInfo>&,
                               const std::shared_ptr<IPropertyProvider>&, const std::shared_ptr<InstallData>&,
                               ObjectModel) override {
        // Returns true for passed. An id outside the set passes, so an empty set makes the whole
        // run succeed. The id is dereferenced without a null check, which works because
        // SeedPrerequisite creates its id text in the constructor.
        return failing_.count(*prerequisite->getId()) == 0;
    }

private:
    std::set<std::wstring> failing_;
};

}  // namespace

TEST(PlenkoPrerequisites, ProductFlagIsRaisedOnlyByAFailedErrorPrerequisite) {
    struct Case {
        const char* name;
        const wchar_t* allPassed;
        const wchar_t* ids;
        const wchar_t* flag;
    };
    // e: failed error; w: failed warn; p: passed error; F: "False" (not failed); n: no values.
    const Case cases[] = {
        {"all passed, ids not read", L"true", L"e", L"0"},
        {"empty, no ids", L"", L"", L"0"},
        {"TRUE is not true", L"TRUE", L"", L"0"},
        {"false, no ids", L"false", L"", L"0"},
        {"failed warn", L"false", L"w", L"0"},
        {"passed and False", L"false", L"p;F;n", L"0"},
        {"failed error among others", L"false", L";;w;;e;", L"1"},
        {"all passed wins over a failed error", L"true", L"e", L"0"},
    };
    // Id n has no entries, so its reads come back empty. Neither that empty text nor "False"
    // equals "false", and so neither counts as failed.
    Properties values;
    productPrereq(values, L"e", L"false", L"error");
    productPrereq(values, L"w", L"false", L"warn");
    productPrereq(values, L"p", L"true", L"error");
    productPrereq(values, L"F", L"False", L"error");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Properties v = values;
        v[L"$product$prereqspassed"] = c.allPassed;
        v[L"$product$prereqids"] = c.ids;
        const auto context = std::make_shared<PrereqContext>(v);
        // The action returns 0 even when it finds a blocking prerequisite; the finding is in the
        // flag, and a nonzero result is kept for runs that could not decide.
        EXPECT_EQ(CheckForBlockingProductPreReqs(context), 0);
        EXPECT_EQ(context->properties, (Properties{{L"HasBlockingPreReq", c.flag}}));
        // The id list is read exactly when the first property is not the literal "true". "TRUE"
        // therefore leads to the walk, which finds no ids and leaves the flag at 0.
        EXPECT_EQ(context->wasRead(L"$product$prereqids"), std::wstring(c.allPassed) != L"true");
    }
}

TEST(PlenkoPrerequisites, ProductWalkLogsEachPrerequisiteAndTheBlockingOnesAtError) {
    // Splitting at ";" gives empty pieces at both ends and in the middle. They are skipped, which
    // leaves a, b and a, in that order and with the repeat.
    Properties v{{L"$product$prereqspassed", L"false"}, {L"$product$prereqids", L";a;;b;a;"}};
    productPrereq(v, L"a", L"false", L"error");
    productPrereq(v, L"b", L"false", L"warn");
    const auto context = std::make_shared<PrereqContext>(v);
    ASSERT_EQ(CheckForBlockingProductPreReqs(context), 0);
    EXPECT_EQ(context->properties, (Properties{{L"HasBlockingPreReq", L"1"}}));
    // Two lines for the overall state, then three for each id examined: 2 + 3 * 3 = 11. The empty
    // pieces leave none.
    EXPECT_EQ(context->at(Severity::Info),
              (Lines{{Severity::Info, L"isallpassed = false"}, {Severity::Info, L"prereqids: ;a;;b;a;"},
                     {Severity::Info, L"curprereqid: a"}, {Severity::Info, L"ispassed: false"}, {Severity::Info, L"prereqtype: error"},
                     {Severity::Info, L"curprereqid: b"}, {Severity::Info, L"ispassed: false"}, {Severity::Info, L"prereqtype: warn"},
                     {Severity::Info, L"curprereqid: a"}, {Severity::Info, L"ispassed: false"}, {Severity::Info, L"prereqtype: error"}}));
    // The texts pass through the context's formatting; a named twice is examined twice.
    const Lines blocking{{Severity::Error, L"Blocking pre-req failed: <desc.a>"}, {Severity::Error, L"Reason: <why.a>"}};
    Lines twice = blocking;
    twice.insert(twice.end(), blocking.begin(), blocking.end());
    // b failed too, but as a warning, so it adds nothing at Error. The two examinations of a give
    // 2 * 2 = 4 lines.
    EXPECT_EQ(context->at(Severity::Error), twice);
}

TEST(PlenkoPrerequisites, FeatureFlagAndReasonsOfTheFailedErrorPrerequisites) {
    struct Case {
        const char* name;
        const wchar_t* allPassed;
        const wchar_t* ids;
        Properties expected;
    };
    // The feature flag follows another rule than the product flag: whatever is not the literal
    // "true" raises it, even with an empty id list or with failed warnings alone. The walk over
    // the ids then just collects the reasons of failed error prerequisites. In the last row e1 and
    // e2 give their texts, each followed by two line feeds, the last one included, while w is a
    // warning and F holds "False". With "true" the reason property is not written at all.
    const Case cases[] = {
        {"all passed", L"true", L"e1", {{L"HasBlockingFeaturePreReq", L"0"}}},
        {"empty, no ids", L"", L"", {{L"HasBlockingFeaturePreReq", L"1"}, {L"MissingFeaturePreReqReason", L""}}},
        {"TRUE, no ids", L"TRUE", L"", {{L"HasBlockingFeaturePreReq", L"1"}, {L"MissingFeaturePreReqReason", L""}}},
        {"failed warn adds no reason", L"false", L"w", {{L"HasBlockingFeaturePreReq", L"1"}, {L"MissingFeaturePreReqReason", L""}}},
        {"two failed errors", L"false", L";e1;w;;F;e2;",
         {{L"HasBlockingFeaturePreReq", L"1"}, {L"MissingFeaturePreReqReason", L"<why.e1>\n\n<why.e2>\n\n"}}},
    };
    Properties values;
    featurePrereq(values, L"Core", L"e1", L"false", L"error");
    featurePrereq(values, L"Core", L"e2", L"false", L"error");
    featurePrereq(values, L"Core", L"w", L"false", L"warn");
    featurePrereq(values, L"Core", L"F", L"False", L"error");
    // The same ids under another feature are not read.
    featurePrereq(values, L"Other", L"w", L"false", L"error");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Properties v = values;
        v[L"$feature$Core$prereqspassed"] = c.allPassed;
        v[L"$feature$Core$prereqids"] = c.ids;
        const auto context = std::make_shared<PrereqContext>(v, Properties{{L"FeatureID", L"Core"}});
        EXPECT_EQ(EvaluateTargetFeaturePreReqs(context), 0);
        EXPECT_EQ(context->properties, c.expected);
        // In contrast to the product action, the reasons go into a property and nothing is logged
        // at Error, not even for the two failed errors.
        EXPECT_TRUE(context->at(Severity::Error).empty());
        EXPECT_EQ(context->lines.front(), (std::pair<Severity, std::wstring>{Severity::Info, L"Check pre-requisites for feature Core"}));
    }
}

TEST(PlenkoPrerequisites, FeatureTreeIsSearchedInPreOrderUntilADisabledFeature) {
    struct Case {
        const char* name;
        std::shared_ptr<Feature> root;
        std::vector<std::wstring> visited;
        const wchar_t* flag;
    };
    // The one switch is the leaf A2x. Enabled, the walk covers all seven nodes; disabled, it ends
    // at the fifth, and B and B1 are not looked at.
    const auto tree = [](bool leafEnabled) {
        return feature(L"root", true,
                       {feature(L"A", true, {feature(L"A1", true), feature(L"A2", true, {feature(L"A2x", leafEnabled)})}),
                        feature(L"B", true, {feature(L"B1", true)})});
    };
    // The last row has two traps behind the disabled A: its child A1 and its sibling B. The
    // expected walk is root, A, so neither is visited and the flag comes from A alone.
    const Case cases[] = {
        {"disabled root", feature(L"root", false, {feature(L"A", false)}), {L"root"}, L"1"},
        {"deep disabled leaf", tree(false), {L"root", L"A", L"A1", L"A2", L"A2x"}, L"1"},
        {"all enabled", tree(true), {L"root", L"A", L"A1", L"A2", L"A2x", L"B", L"B1"}, L"0"},
        {"children of a disabled feature are skipped",
         feature(L"root", true, {feature(L"A", false, {feature(L"A1", true)}), feature(L"B", false)}), {L"root", L"A"}, L"1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto context = std::make_shared<PrereqContext>(Properties{});
        context->root = c.root;
        EXPECT_EQ(EvaluateFeaturePreReqs(context), 0);
        EXPECT_EQ(context->properties, (Properties{{L"HasDisabledFeature", c.flag}}));
        Lines expected;
        for (std::size_t i = 0; i < c.visited.size(); ++i) {
            expected.emplace_back(Severity::Info, L"Check enabled state of: " + c.visited[i]);
            // The walk stops at the first disabled feature, so a false state can stand at the last
            // visited node alone, and it does so exactly when the flag is "1". For the deep leaf
            // that is the fifth pair of lines, 10 lines in all.
            const bool last = i + 1 == c.visited.size();
            expected.emplace_back(Severity::Info, last && *c.flag == L'1' ? L"isenabled: false" : L"isenabled: true");
        }
        EXPECT_EQ(context->lines, expected);
    }
}

TEST(PlenkoPrerequisites, AnActionThatCannotDecideFailsAndLeavesItsFlagRaised) {
    using Entry = std::int32_t (*)(std::shared_ptr<IActionContext>);
    struct Case {
        const char* name;
        Entry entry;
        const wchar_t* action;
        const wchar_t* flag;
        const wchar_t* throwOn;
    };
    // The throw is placed at different depths: the product action fails on the type, after it has
    // seen that a did not pass, the feature action already on the passed value. The double $ in
    // the feature id is the empty FeatureID, since this test passes no arguments.
    const Case cases[] = {
        {"product", CheckForBlockingProductPreReqs, L"CheckForBlockingProductPreReqs", L"HasBlockingPreReq", L"$product$prereq$a$type"},
        {"feature", EvaluateTargetFeaturePreReqs, L"EvaluateTargetFeaturePreReqs", L"HasBlockingFeaturePreReq",
         L"$feature$prereq$$a$passed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The all-passed properties are missing and read as empty, not "true", so both actions go
        // on to the id list and reach the id that throws.
        Properties v{{L"$product$prereqids", L"a"}, {L"$feature$$prereqids", L"a"}};
        productPrereq(v, L"a", L"false", L"error");
        const auto thrown = std::make_shared<PrereqContext>(v);
        thrown->throwOnValue = c.throwOn;
        EXPECT_EQ(c.entry(thrown), 1);
        // The flag ends up at "1" although nothing was decided: a caller that ignores the result
        // still sees a blocking prerequisite.
        EXPECT_EQ(thrown->properties, (Properties{{c.flag, L"1"}}));
        EXPECT_EQ(thrown->at(Severity::Error).back().second, std::wstring(c.action) + L" crashed: property bank is gone");
        // No reference to the context may outlive the action, also on the exception path.
        EXPECT_EQ(thrown.use_count(), 1);

        // A context that is not a product context has no prerequisite results.
        const auto plain = std::make_shared<actiontest::RecordingContext>();
        EXPECT_EQ(c.entry(plain), 1);
        EXPECT_EQ(plain->properties, (Properties{{c.flag, L"1"}}));
        EXPECT_EQ(plain->count(Severity::Error), 1);
    }
    const auto plain = std::make_shared<actiontest::RecordingContext>();
    EXPECT_EQ(EvaluateFeaturePreReqs(plain), 1);
    EXPECT_EQ(plain->properties, (Properties{{L"HasDisabledFeature", L"1"}}));

    // A product context of the right type is not enough: root was not set, and the missing tree
    // counts as undecided, not as a tree without disabled features.
    const auto noTree = std::make_shared<PrereqContext>(Properties{});
    EXPECT_EQ(EvaluateFeaturePreReqs(noTree), 1);
    EXPECT_EQ(noTree->properties, (Properties{{L"HasDisabledFeature", L"1"}}));
    EXPECT_EQ(noTree->at(Severity::Error),
              (Lines{{Severity::Error, L"EvaluateFeaturePreReqs found no feature tree in its context"}}));
}

/// The engine's prerequisite bank answers the ids the actions read (feature ids in any case): a
/// failed "error" prerequisite raises the flags, with its formatted texts.
TEST(PlenkoPrerequisites, FlagsFromTheEnginesPrerequisiteBank) {
    auto product = std::make_shared<InstallModel::PrerequisiteList>();
    product->push_back(std::make_shared<SeedPrerequisite>(L"DiskOk", L"warn", L"#noDisk#", L"Disk"));
    product->push_back(std::make_shared<SeedPrerequisite>(L"OsOk", L"error", L"#oldOs#", L"#osCheck#"));
    auto features = std::make_shared<FeaturePrerequisiteMap>();
    (*features)[L"core"] = std::make_shared<InstallModel::PrerequisiteList>(InstallModel::PrerequisiteList{
        std::make_shared<SeedPrerequisite>(L"DbOk", L"error", L"#noDb#", L"Db"),
        std::make_shared<SeedPrerequisite>(L"WebOk", L"warn", L"#noWeb#", L"Web")});
    (*features)[L"extra"] = std::make_shared<InstallModel::PrerequisiteList>(InstallModel::PrerequisiteList{
        std::make_shared<SeedPrerequisite>(L"WebOk", L"warn", L"#noWeb#", L"Web")});
    const auto tree = feature(L"Core", true, {feature(L"Extra", true)});
    struct Case {
        const char* name;
        std::set<std::wstring> failing;
        Properties product, core, extra;
    };
    // With OsOk and DbOk failing, the product flag goes up through OsOk and Core's through DbOk,
    // whose reason "#noDb#" comes back as "<noDb>". Extra declares nothing but the warning WebOk,
    // so its flag stays at "0" in each row. That differs from the table test above, where a failed
    // warning raised the feature flag: there the overall property was set to "false" by hand, here
    // the bank computes it.
    const Case cases[] = {
        {"all pass", {}, {{L"HasBlockingPreReq", L"0"}}, {{L"HasBlockingFeaturePreReq", L"0"}}, {{L"HasBlockingFeaturePreReq", L"0"}}},
        // The bank counts failed warnings as passed, so they raise no flag.
        {"warnings fail",
         {L"DiskOk", L"WebOk"},
         {{L"HasBlockingPreReq", L"0"}},
         {{L"HasBlockingFeaturePreReq", L"0"}},
         {{L"HasBlockingFeaturePreReq", L"0"}}},
        {"errors and warnings fail",
         {L"OsOk", L"DbOk", L"WebOk", L"DiskOk"},
         {{L"HasBlockingPreReq", L"1"}},
         {{L"HasBlockingFeaturePreReq", L"1"}, {L"MissingFeaturePreReqReason", L"<noDb>\n\n"}},
         {{L"HasBlockingFeaturePreReq", L"0"}}},
        {"errors fail",
         {L"OsOk", L"DbOk"},
         {{L"HasBlockingPreReq", L"1"}},
         {{L"HasBlockingFeaturePreReq", L"1"}, {L"MissingFeaturePreReqReason", L"<noDb>\n\n"}},
         {{L"HasBlockingFeaturePreReq", L"0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bank = CreatePrerequisiteSpecialPropertyBank(product, features, nullptr, tree, std::make_shared<BasicPropertyBank>(),
                                                                nullptr, ObjectModel::_32, std::make_shared<FailingEvaluator>(c.failing));
        // Each call gets a fresh context, so the properties compared belong to one action. The
        // value table stays empty because the bank answers in its place.
        const auto run = [&](std::int32_t (*entry)(std::shared_ptr<IActionContext>), const wchar_t* featureId) {
            const auto context = std::make_shared<PrereqContext>(Properties{}, Properties{{L"FeatureID", featureId}});
            context->bank = bank;
            EXPECT_EQ(entry(context), 0);
            return context;
        };
        const auto productRun = run(CheckForBlockingProductPreReqs, L"");
        EXPECT_EQ(productRun->properties, c.product);
        // OsOk is the product prerequisite of type error, so its description and reason are the
        // two lines expected; a failed DiskOk must not add any.
        if (c.product.at(L"HasBlockingPreReq") == L"1") {
            EXPECT_EQ(productRun->at(Severity::Error),
                      (Lines{{Severity::Error, L"Blocking pre-req failed: <osCheck>"}, {Severity::Error, L"Reason: <oldOs>"}}));
        }
        EXPECT_EQ(run(EvaluateTargetFeaturePreReqs, L"Core")->properties, c.core);
        EXPECT_EQ(run(EvaluateTargetFeaturePreReqs, L"Extra")->properties, c.extra);
    }
}

/// The engine's executor loads the library and runs the exports in process, as a product sequence does.
TEST(PlenkoPrerequisites, TheEngineRunsTheExportsFromTheLibrary) {
    testsupport::TempSystemRoot root;
    testsupport::ScopedEnvironmentVariable fixedC{"ZAVREL_DRIVE_TYPE_C", "fixed"};
    const fs::path acts = root.path() / "drives" / "c" / "acts";
    fs::create_directories(acts);
    for (const char* file : {"libPlenko.so", "libTivolt.so", "libNembra.so", "libMorvane.so", "libzavrel_platform.so"})
        fs::create_symlink(testprograms::buildFolder() / file, acts / file);
    // Core counts as passed here, yet the tree below marks it as disabled. The two actions read
    // different sources, so the outcome is HasDisabledFeature "1" next to HasBlockingFeaturePreReq
    // "0".
    Properties v{{L"$product$prereqspassed", L"false"}, {L"$product$prereqids", L"a"},
                 {L"$feature$Core$prereqspassed", L"true"}};
    productPrereq(v, L"a", L"false", L"error");
    // One context serves the three runs, so their flags gather in it and are compared together at
    // the end.
    const auto context = std::make_shared<PrereqContext>(v, Properties{{L"FeatureID", L"Core"}, {L"$product.shortname", L"TestProduct"}});
    context->root = feature(L"root", true, {feature(L"Core", false)});
    for (const wchar_t* entry : {L"CheckForBlockingProductPreReqs", L"EvaluateFeaturePreReqs", L"EvaluateTargetFeaturePreReqs"}) {
        SCOPED_TRACE(platform::toUtf8(entry));
        EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, plenkotest::PlenkoAction(entry)), 0);
    }
    EXPECT_EQ(context->properties,
              (Properties{{L"HasBlockingPreReq", L"1"}, {L"HasDisabledFeature", L"1"}, {L"HasBlockingFeaturePreReq", L"0"}}));
}
