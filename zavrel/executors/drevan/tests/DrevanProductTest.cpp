// DrevanProductTest.cpp — the product commands of Perl actions in product sequences, against the
// engine's own product context over the sample product's feature tree, directly and from a
// script; and Perl actions run through the engine's executor registry with the engine's contexts.
#include "DrevanTestSupport.h"

#include "Drevan.h"
#include "ProductActionContextAdapter.h"

#include "LogCapture.h"
#include "RecordingActionContext.h"

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/seed/ProductSeedParser.h>
#include <zavrel/core/sequence/ActionContexts.h>
#include <zavrel/core/sequence/ActionExecution.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/sequence/ProductContext.h>
#include <zavrel/core/state/FeatureInfoTree.h>
#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/executors/drevan/Drevan.h>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace drevantest;

// Checks the replies, error lines and feature states that command texts beginning with two at
// signs produce. The fixture holds a property bank, an argument map and a feature tree, and stacks
// an adapter on a wrapper with a fixed disk cost on the engine's product context. Some tests call
// the adapter through command(); others run the script routine "command", which reads its text
// from the argument of that name and leaves the answer in the property "reply". Commands change
// the tree that root points to, so a test can set a state by command and read it from the feature.
// makeProduct replaces both root and product_, so features must be looked up after it.
const std::wstring kProductFolder = L"C:\\Zavrel\\dunit\\quenex.reports-4.0-core-nu\\";

// Gives each id back as it came and calls every id declared, so the tests can write and read
// properties such as "reply" under their plain names.
class PlainResolver final : public IPropertyResolver {
public:
    std::wstring ResolvePropertyId(const std::wstring& id, const std::wstring&) override { return id; }
    std::wstring GetQualifiedId(const std::wstring& id, const std::wstring&) override { return id; }
    bool IsDeclared(const std::wstring&, const std::wstring&) override { return true; }
};

/// Every feature may be selected.
class AllowAll final : public IFeatureInfoFromEngineProvider {
public:
    bool FeaturePrereqsPassed(const std::wstring&, bool) override { return true; }
};

/// The engine's product context with a fixed disk cost (the engine's own needs a costed package).
class CostedProductContext final : public IProductContext {
public:
    CostedProductContext(std::shared_ptr<ProductContext> inner, std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> cost)
        : inner_(std::move(inner)), cost_(std::move(cost)) {}
    void LogMessage(Severity severity, const std::wstring& text) override { inner_->LogMessage(severity, text); }
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        // Only a non-empty contextType replaces the engine's answer, and only for this one name;
        // every other name, commands included, still reaches the inner context.
        if (name == L"$internal.contextType" && !contextType.empty()) return std::make_shared<std::wstring>(contextType);
        return inner_->GetArgument(name);
    }
    // Goes through to the inner context, which writes to the fixture's bank; that is why the tests
    // can read a script's "reply" from the bank.
    void SetProperty(const std::wstring& name, const std::wstring& value) override { inner_->SetProperty(name, value); }
    void PercentComplete(std::int32_t percent) override { inner_->PercentComplete(percent); }
    bool IsCanceled() override { return inner_->IsCanceled(); }
    std::shared_ptr<std::list<std::wstring>> GetInstalledProducts() override { return inner_->GetInstalledProducts(); }
    std::shared_ptr<IFeatureInfo> GetRootFeature() override { return inner_->GetRootFeature(); }
    InstalledState GetDUInstalledState(const std::wstring& id) override { return inner_->GetDUInstalledState(id); }
    InstallingState GetDUInstallingState(const std::wstring& id) override { return inner_->GetDUInstallingState(id); }
    // Hands out the one list given at construction, not a fresh one for each call, so a caller
    // that changed it would change later answers too.
    std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> GetDiskCost() override { return cost_; }
    std::wstring FormatString(const std::wstring& text, const std::wstring& ignored) override {
        return inner_->FormatString(text, ignored);
    }
    void RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts, std::int32_t flags) override {
        inner_->RaiseUserError(text, std::move(texts), flags);
    }
    std::shared_ptr<Property> getProperty(const std::wstring& id) override { return inner_->getProperty(id); }
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override { return inner_->getPropertyIds(); }
    std::wstring getValue(const std::wstring& id) override { return inner_->getValue(id); }

    /// Answers "$internal.contextType" in place of the engine's context when set.
    std::wstring contextType;

private:
    std::shared_ptr<ProductContext> inner_;
    std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> cost_;
};

// GoogleTest makes a new fixture object for each test, so the bank, the arguments and the feature
// tree start afresh. The Perl machine and the product folder copied into its root are shared by
// the tests of the process.
class DrevanProduct : public ::testing::Test {
protected:
    DrevanProduct() {
        PerlMachine::instance();
        const auto productFolder = PerlMachine::instance().host(kProductFolder);
        // The folder stays after the first test that copies it. Copying again would throw, because
        // fs::copy without an overwrite option reports an existing file as an error.
        if (!fs::exists(productFolder))
            fs::copy(fs::path(DREVAN_TEST_SAMPLES) / "package/dunit/quenex.reports-4.0-core-nu", productFolder,
                     fs::copy_options::recursive);
        bank->setValue(L"InstallDir", L"C:\\Program Files\\Reports\\");
        // The id contains the character that separates command arguments, so "@@getvalue:a:b" can
        // only answer "colon" if "a:b" is kept as one id instead of being split into two
        // arguments.
        bank->setValue(L"a:b", L"colon");
        makeProduct({});
    }

    // The engine's product context over the sample product's feature tree, with the features
    // named installed.
    void makeProduct(std::set<std::wstring> installed) {
        // The seed is read anew on every call and yields a new tree, so installing states set by
        // earlier commands are gone afterwards. An empty set of installed ids makes the features
        // report Absent.
        const auto product = GetProductModel(kProductFolder + L"product.seed.xml");
        root = CreateFeatureInfoTree(product->getRootFeature(), std::make_shared<const std::set<std::wstring>>(installed),
                                     std::make_shared<AllowAll>(), true, false);
        auto cost = std::make_shared<std::list<std::shared_ptr<DiskCostInfo>>>();
        // Both paths end in a backslash and the sizes differ, so the expected reply
        // "C:\=1024;D:\data\=7" shows that paths are passed on unchanged, each size stays with its
        // path and the entries keep the list's order.
        cost->push_back(std::make_shared<DiskCostInfo>(DiskCostInfo{std::make_shared<std::wstring>(L"C:\\"), 1024}));
        cost->push_back(std::make_shared<DiskCostInfo>(DiskCostInfo{std::make_shared<std::wstring>(L"D:\\data\\"), 7}));
        product_ = std::make_shared<CostedProductContext>(
            std::make_shared<ProductContext>(
                root, bank,
                CreateSequenceExecutorArgProvider(CreateMapArgProvider(arguments), ContextType::ProductContext),
                InstallLogLogger::GetInstallLogLogger(), std::make_shared<PlainResolver>(), nullptr, nullptr),
            cost);
    }

    // Each call uses a new adapter, so only the product context and its tree carry anything from
    // one command to the next. The pointer is returned as it comes: it is null for a refused
    // command, so a test may dereference it directly only where a reply is expected.
    std::shared_ptr<std::wstring> command(const std::wstring& text) {
        return drevan::ProductActionContextAdapter(product_).GetArgument(text);
    }

    // Declared first, so it is constructed before the other members and before the constructor's
    // body, and destroyed after them; lines logged while the product is built are captured too.
    testsupport::LogCapture log{PerlMachine::instance().root()};
    // The argument named "@@" has a value of its own, so a lookup that took the two bare signs for
    // a command would not give "two signs".
    std::map<std::wstring, std::wstring> arguments{{L"plain", L"value"}, {L"@@", L"two signs"}};
    std::shared_ptr<BasicPropertyBank> bank = std::make_shared<BasicPropertyBank>();
    std::shared_ptr<IFeatureInfo> root;
    std::shared_ptr<CostedProductContext> product_;
};

// Tells three outcomes apart. A valid command replies, possibly with empty text; an unknown
// feature id replies with empty text and logs an error; a malformed or unknown command gives null
// and logs an error. A trailing colon already counts as an argument, which is why
// "@@getrootfeatureid:" is refused while the same text without it answers "reports".
TEST_F(DrevanProduct, CommandsReplyFromTheProductContextAndItsFeatures) {
    const std::optional<std::wstring> none;
    // An absent reply stands for a null pointer and differs from an empty text. A null logged
    // means that the log is not checked for that row.
    struct Case {
        std::wstring text;
        std::optional<std::wstring> reply;
        const char* logged;
    } cases[] = {
        {L"@@GetValue:InstallDir", L"C:\\Program Files\\Reports\\", nullptr},
        {L"@@getvalue:a:b", L"colon", nullptr},  // the last argument takes the rest
        {L"@@getvalue:Unset", L"", nullptr},
        {L"@@getpropertyids", L"a:b;installdir", nullptr},  // the bank's ids in its order
        {L"@@getdiskcost", L"C:\\=1024;D:\\data\\=7", nullptr},
        {L"@@formatstring:#feature.reports.name#", L"#feature.reports.name#", nullptr},
        {L"@@getrootfeatureid", L"reports", nullptr},
        {L"@@getfeaturename:REPORTS.SERVER", L"#feature.server.name#", nullptr},
        {L"@@getfeaturedescription:reports.samples", L"#feature.samples.description#", nullptr},
        {L"@@getfeaturechildren:reports", L"reports.server;reports.samples", nullptr},
        {L"@@getfeaturechildren:reports.samples", L"", nullptr},
        {L"@@getfeatureinfo:reports:yes", L"Absent;Install;Expand;true", nullptr},
        {L"@@getfeatureinfo:reports.samples: No ", L"Absent;NoChange;Collapse;true", nullptr},
        {L"@@getfeaturename:nosuch", L"", "No feature found with id nosuch.  argString: @@getfeaturename:nosuch"},
        {L"@@getrootfeatureid:", none,
         "DoProductContextGetArgumentCommand(): Unexpected argument in command string: @@getrootfeatureid:"},
        {L"@@getfeatureinfo:core", none,
         "DoProductContextGetArgumentCommand(): Expecting 2 arguments in command string: @@getfeatureinfo:core"},
        {L"@@getvalue", none, "DoProductContextGetArgumentCommand(): Expecting 1 arguments in command string: @@getvalue"},
        {L"@@nosuchcommand:x", none,
         "DoProductContextGetArgumentCommand(): Unrecognized argument command string: @@nosuchcommand:x"},
        // Not a command: two characters only, or signs not at the start.
        {L"@@", L"two signs", nullptr},
        {L"plain", L"value", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PocoWrapper::toNarrow(c.text));
        const auto reply = command(c.text);
        // Compared as optionals, so null and empty text do not pass for each other and a null
        // reply is not dereferenced.
        EXPECT_EQ(reply ? std::optional<std::wstring>(*reply) : std::nullopt, c.reply);
        if (c.logged) {
            EXPECT_TRUE(log.contains(std::string("Error: ") + c.logged));
        }
    }
}

// The command replies with empty text for a known and for an unknown word alike, so only the
// feature's state and the log show what happened. The state is Uninstall before "patch" is sent
// and must still be Uninstall after it.
TEST_F(DrevanProduct, InstallingStatesAreSetByWordAndUnknownWordsChangeNothing) {
    makeProduct({L"reports", L"reports.samples"});  // repair needs an installed feature
    // Must follow makeProduct: a feature found in the earlier tree would not be the object that
    // the commands on the new product_ change.
    const auto samples = FeatureUtil::FindFeature(root, L"reports.samples");
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(*command(L"@@setinstallingstate:reports.samples:Repair"), L"");
    EXPECT_EQ(samples->GetInstallingState(false), InstallingState::Repair);
    EXPECT_EQ(*command(L"@@setinstallingstate:reports.samples:UNINSTALL"), L"");
    EXPECT_EQ(samples->GetInstallingState(false), InstallingState::Uninstall);
    EXPECT_EQ(*command(L"@@getfeatureinfo:reports.samples:true"), L"Installed;Uninstall;Collapse;true");

    EXPECT_EQ(*command(L"@@setinstallingstate:reports.samples:patch"), L"");
    EXPECT_EQ(samples->GetInstallingState(false), InstallingState::Uninstall);
    const auto errors = log.errors();
    // Must stop the test when there are fewer than three errors, since stepping back three places
    // from the end would otherwise leave the container.
    ASSERT_GE(errors.size(), 3u);
    // Only the last three errors are compared, in order, so errors logged earlier in the test do
    // not matter.
    EXPECT_EQ(std::vector<std::string>(errors.end() - 3, errors.end()),
              (std::vector<std::string>{
                  "DoProductContextGetArgumentCommand(): command string: @@setinstallingstate:reports.samples:patch",
                  "DoProductContextGetArgumentCommand(): Unrecognized installing state string: patch",
                  "DoProductContextGetArgumentCommand(): expecting nochange, install, uninstall, or repair"}));
}

// The function is called directly because the adapter passes names without the two leading signs
// on as ordinary arguments. GoogleTest runs suites whose names end in DeathTest before the others.
TEST(DrevanProductDeathTest, ACommandTextWithoutItsSignsFailsTheAssertion) {
    testsupport::TempSystemRoot root;
    EXPECT_DEATH(
        {
            testsupport::LogToStderr();
            actiontest::RecordingProductContext product;
            (void)drevan::DoProductContextGetArgumentCommand(product, L"@x");
        },
        "Invalid argString: @x");
}

// From a script: "$internal.contextType" of the engine's product context gives the script the
// commands; the engine's own action context passes "@@" names on as ordinary arguments.
TEST_F(DrevanProduct, ScriptsInProductSequencesGetTheCommandsThroughTheRegistry) {
    ActionExecutorRegistry::SetNativeExecutorFactory([](const std::wstring&) { return nullptr; });
    ActionExecutorRegistry::SetExecutorFactory(L"perl", [](const std::wstring& folder) { return GetDrevan(folder); });
    bank->setValue(L"$zavrel$folder", kEngineFolder);
    bank->setValue(L"$du.dir", kDuFolder);

    // Set before both contexts are built, since each makes its argument provider from this map.
    // The mixed letter case also shows that command names match in any case.
    arguments[L"command"] = L"@@getFeatureInfo:reports.server:true";
    // Built without the wrapper that fixes the disk cost, so the context type the executor reads
    // is the engine's own answer.
    const auto productContext = std::make_shared<ProductContext>(
        root, bank, CreateSequenceExecutorArgProvider(CreateMapArgProvider(arguments), ContextType::ProductContext),
        InstallLogLogger::GetInstallLogLogger(), std::make_shared<PlainResolver>(), nullptr, nullptr);
    EXPECT_EQ(ExecuteAction(productContext, testAction(L"command")), 0);
    EXPECT_EQ(bank->getValue(L"reply"), L"Absent;Install;Collapse;true");

    const auto actionContext = CreateDefaultActionContext(
        bank, CreateSequenceExecutorArgProvider(CreateMapArgProvider(arguments), ContextType::ActionContext),
        InstallLogLogger::GetInstallLogLogger(), std::make_shared<PlainResolver>(), L"$$product", nullptr);
    // "reply" still holds the feature text of the first run, so the empty text read next shows
    // that this script ran and wrote it.
    EXPECT_EQ(ExecuteAction(actionContext, testAction(L"command")), 0);
    EXPECT_EQ(bank->getValue(L"reply"), L"");  // the engine's context has no such argument
    EXPECT_TRUE(log.contains("Error: Attempt to read non-context argument: @@getFeatureInfo:reports.server:true"));
}

// The context type is compared in any letter case; a context that calls itself a product context
// but is none gets no commands (the name goes to the context as an ordinary argument).
TEST_F(DrevanProduct, TheContextTypeDecidesWhetherTheScriptGetsTheCommands) {
    const auto executor = GetDrevan(kEngineFolder);
    arguments[L"command"] = L"@@getrootfeatureid";
    // The context made by the constructor was built before "command" was in the map, so it is
    // built again here.
    makeProduct({});
    // The product type comes first and leaves "reports" in the bank; the second run must overwrite
    // that with empty text, so a stale reply cannot pass.
    for (const std::wstring type : {L"pRODUCTcONTEXT", L"ActionContext"}) {
        SCOPED_TRACE(PocoWrapper::toNarrow(type));
        product_->contextType = type;
        EXPECT_EQ(executor->ExecuteAction(product_, testAction(L"command")), 0);
        EXPECT_EQ(bank->getValue(L"reply"), type == L"ActionContext" ? L"" : L"reports");
    }
    EXPECT_TRUE(log.contains("Error: ProductContext: Attempt to read non-context argument: @@getrootfeatureid"));

    const auto plain = std::make_shared<RecordingContext>(std::map<std::wstring, std::wstring>{
        {L"$internal.contextType", L"ProductContext"}, {L"command", L"@@getrootfeatureid"}});
    EXPECT_EQ(executor->ExecuteAction(plain, testAction(L"command")), 0);
    // This context has no value for the name, which reaches the script as undef, whereas the
    // engine's context above answered with empty text.
    EXPECT_EQ(plain->properties.at(L"reply"), L"<undef>");
    EXPECT_EQ(plain->asked.back(), L"@@getrootfeatureid");
}

}  // namespace
