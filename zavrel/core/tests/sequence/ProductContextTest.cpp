// ProductContextTest.cpp — condition evaluation on every attribute and operator, the product
// context's arguments, writes, deprecated operations and disk cost without a coster.
#include "sequence/ProductSequenceTestSupport.h"

#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/sequence/ProductContext.h>

using namespace prodseqtest;

namespace {

// Conditions run against a bank this fixture owns instead of the inherited engine bank, so the id
// count at the end of the condition test covers just what that test wrote.
class ProductContextTest : public ProductSequenceMachine {
protected:
    // The parsed text lives until this call returns, and the answer is a plain bool, so nothing
    // points into the freed buffer afterwards. The resolver is the one Product() uses, which is
    // why a bare name such as Upper finds the value stored under its product-scope id.
    bool Evaluate(const std::string& condition) {
        Xml xml(condition);
        return EvaluateProductCondition(SeedParserUtil::getCondition(xml.root()), conditionBank, resolver);
    }
    std::shared_ptr<BasicPropertyBank> conditionBank = std::make_shared<BasicPropertyBank>();
};

TEST_F(ProductContextTest, ConditionsOnEveryAttributeAndOperator) {
    conditionBank->setValue(Product(L"Upper"), L"ABC");
    conditionBank->setValue(Product(L"Padded"), L"a");
    conditionBank->setValue(Product(L"Q"), L"ABC");
    conditionBank->setValue(Product(L"Empty"), L"");
    conditionBank->setValue(Product(L"On"), L"On");
    conditionBank->setValue(Product(L"Zero"), L"0");
    conditionBank->setValue(L"plain", L"x");
    // A null logged means the row makes no claim about the log, not that the log must stay silent.
    struct Case {
        const char* condition;
        bool expected;
        const char* logged;
    };
    // The rows build on the values set above. With trim, " a " becomes "a" and equals Padded;
    // without it the blanks count and the row is false. "[Q]" is formatted to ABC before it is
    // compared with Upper. In the deepest row istrue on Zero is false, isset on Empty is false and
    // its not is true, so the or is true and the outer not gives false.
    const Case cases[] = {
        {R"(<condition property="Unset" value=""/>)", true, "no property has been set named: Unset"},
        {R"(<condition property="Unset" value="x"/>)", false, nullptr},
        {R"(<condition property="Upper" value="abc" casesensitive="no"/>)", true, nullptr},
        {R"(<condition property="Upper" value="abc"/>)", false, nullptr},
        {R"(<condition property="Padded" value=" a " trim="yes"/>)", true, nullptr},
        {R"(<condition property="Padded" value=" a "/>)", false, nullptr},
        {R"(<condition property="Upper" value="[Q]"/>)", true, nullptr},
        {R"(<condition property="plain" value="x"/>)", true, nullptr},  // an id the bank holds as given
        {R"(<condition property="Upper"/>)", false, "expecting value attribute to be set when property is set."},
        {R"(<condition isfalse="Unset"/>)", true, nullptr},
        {R"(<condition isfalse="On"/>)", false, nullptr},
        {R"(<condition isfalse="Zero"/>)", true, nullptr},
        {R"(<condition istrue="On"/>)", true, nullptr},
        {R"(<condition istrue="Unset"/>)", false, nullptr},
        {R"(<condition isset="Empty"/>)", false, nullptr},
        {R"(<condition isset="Upper"/>)", true, nullptr},
        {R"(<condition isset=""/>)", false, nullptr},
        {R"(<condition/>)", false, "Don't know how to evaluate condition"},
        {R"(<condition><and/></condition>)", true, nullptr},
        {R"(<condition><or/></condition>)", false, nullptr},
        {R"(<condition><and><condition istrue="On"/><condition isset="Upper"/></and></condition>)", true, nullptr},
        {R"(<condition><and><condition istrue="Zero"/><condition isset="Upper"/></and></condition>)", false, nullptr},
        {R"(<condition><or><condition istrue="Zero"/><condition isset="Upper"/></or></condition>)", true, nullptr},
        {R"(<condition><not><condition istrue="On"/></not></condition>)", false, nullptr},
        {R"(<condition><not><or><condition istrue="Zero"/><not><condition isset="Empty"/></not></or></not></condition>)",
         false, nullptr},
        // The operator decides; the attribute beside it is not read.
        {R"(<condition property="Upper" value="nope"><and/></condition>)", true, nullptr},
    };
    // The trace puts the condition text into a failure message, since the rows share the same two
    // checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(Evaluate(c.condition), c.expected);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
    // Evaluation writes nothing into the bank it reads.
    EXPECT_EQ(conditionBank->getPropertyIds()->size(), 7u);
}

TEST_F(ProductContextTest, ArgumentsAreFormattedOnceAndUnknownOnesReadEmpty) {
    bank->setValue(Product(L"Folder"), L"C:\\one");
    auto context =
        std::make_shared<ProductContext>(nullptr, bank, CreateMapArgProvider({{L"dir", L"[Folder]\\x"}}),
                                         InstallLogLogger::GetInstallLogLogger(), resolver, nullptr, nullptr);
    EXPECT_EQ(*context->GetArgument(L"dir"), L"C:\\one\\x");
    // The first read turned [Folder]\x into C:\one\x. Changing Folder now shows that the formatted
    // text is kept: an action reading its argument twice gets the same answer even if the bank has
    // moved on.
    bank->setValue(Product(L"Folder"), L"C:\\two");
    EXPECT_EQ(*context->GetArgument(L"dir"), L"C:\\one\\x");
    const auto unknown = context->GetArgument(L"nothing");
    // The next line dereferences the pointer, so a null here has to end the test.
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(*unknown, L"");
    EXPECT_TRUE(log.contains("ProductContext: Attempt to read non-context argument: nothing"));

    // The bare name is qualified on the way in and again on the way out, so the bank holds the
    // value under its product-scope id while the context still answers to the short name.
    context->SetProperty(L"Written", L"w");
    EXPECT_EQ(bank->getValue(Product(L"Written")), L"w");
    EXPECT_EQ(context->getValue(L"Written"), L"w");
    EXPECT_EQ(context->getValue(L"NeverSet"), L"");
    EXPECT_FALSE(context->IsCanceled());

    EXPECT_TRUE(context->GetInstalledProducts()->empty());
    EXPECT_EQ(context->GetDUInstalledState(L"x"), InstalledState::Absent);
    EXPECT_EQ(context->GetDUInstallingState(L"x"), InstallingState::Install);
    EXPECT_TRUE(
        log.contains("IProductContext::GetDUInstallingState() called.  This function is deprecated and does nothing."));
    // The result is an empty list, not null, and the completion line is logged even though there
    // is nothing to report.
    EXPECT_TRUE(context->GetDiskCost()->empty());
    EXPECT_TRUE(log.contains("ProductContext::GetDiskCost results completed"));
}

TEST_F(ProductContextTest, DiskCostIsNettedPerFolder) {
    auto folders = std::make_shared<BasicPropertyBank>();
    folders->setValue(L"a$installdir", L"C:\\Reports\\");
    folders->setValue(L"b$installdir", L"C:\\Reports\\");
    folders->setValue(L"k", L"C:\\K\\");
    folders->setValue(L"m", L"C:\\M\\");
    // Amounts in the first list add up per resolved folder and the second list is taken off, with
    // zero as the floor: K is 100 against 150 and gives 0, M has just the 20 to take off and gives
    // 0, and the two ids of Reports give 30 + 12 = 42. The id x$dir is not in the bank, so it
    // stands in for its own folder name with 5.
    const auto cost = NetDiskCostByFolder({{L"k", 100}, {L"a$installdir", 30}, {L"b$installdir", 12}, {L"x$dir", 5}},
                                          {{L"k", 150}, {L"m", 20}}, folders);
    std::map<std::wstring, std::int64_t> byFolder;
    // Assignment keeps the last entry for a folder, so two separate Reports entries would show up
    // as 30 or 12 rather than 42. The map also frees the check from the order of the list.
    for (const auto& info : *cost) byFolder[*info->folder] = info->size;
    EXPECT_EQ(byFolder, (std::map<std::wstring, std::int64_t>{
                            {L"C:\\K\\", 0}, {L"C:\\M\\", 0}, {L"C:\\Reports\\", 42}, {L"x$dir", 5}}));
    EXPECT_TRUE(log.contains("ProductContext::GetDiskCost:x$dir could not be resolved."));
    EXPECT_TRUE(log.contains("  C:\\Reports\\: 42"));
}

TEST_F(ProductContextTest, UserErrorIsLoggedAndReachesTheMessageDialogs) {
    // The fourth argument, where the test of arguments passes the install log, is null here; the
    // error text has to reach the log all the same.
    auto context = std::make_shared<ProductContext>(nullptr, bank, CreateEmptyArgProvider(), nullptr, resolver, nullptr,
                                                    nullptr, dialogs);
    context->RaiseUserError(L"Port taken", std::make_shared<std::list<std::wstring>>(std::list<std::wstring>{L"6400"}),
                            1);
    // RecordingDialogs keeps the message text alone, so the argument 6400 is looked for in the
    // log.
    EXPECT_EQ(dialogs->messages, (std::vector<std::wstring>{L"Port taken"}));
    EXPECT_TRUE(log.contains("Port taken"));
    EXPECT_TRUE(log.contains("6400"));
    EXPECT_GE(log.errorCount(), 2);
}

}  // namespace
