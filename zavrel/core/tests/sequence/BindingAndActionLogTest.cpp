// BindingAndActionLogTest.cpp — arguments and outputs bound against declarations, and the
// action's block in the log, hidden values masked.
#include "SequenceTestSupport.h"

#include "model/impl/ActionDeclaration.h"
#include "model/impl/ActionRef.h"
#include "model/impl/OutputData.h"
#include "seed/DialogRef2.h"

#include <zavrel/core/properties/IPropertyAttributes.h>
#include <zavrel/core/sequence/SequenceExecutorUtil.h>
#include <zavrel/core/util/Format.h>
#include <zavrel/shared/InstallLog.h>

#include <unistd.h>

#include <cstdio>

namespace {

using namespace sequencetest;
using InstallModel::SeedText;
using SequenceExecutorUtil::TextMap;

// Checks how SequenceExecutorUtil binds a reference's arguments and outputs against a declaration,
// collects the property ids held in bracketed text, and writes an action's block to a logger. The
// binding tests build both sides from pairs of texts, where a null pointer stands for an absent
// value and differs from an empty one. The log tests take property bank, resolver and scope from
// their base fixture, add values to the bank and compare the lines a RecordingLogger has kept.
// Which values are masked depends on the attribute provider handed to LogActionRun, so the tests
// choose it deliberately.
SeedText text(const wchar_t* value) { return value ? std::make_shared<const std::wstring>(value) : nullptr; }

// The two lists treat "none" differently: without arguments the reference still gets an empty
// list, but without outputs it gets a null one, so the binding code is run against a missing
// output list too.
std::shared_ptr<InstallModel::IActionRef> reference(std::vector<std::pair<const wchar_t*, const wchar_t*>> args,
                                                    std::vector<std::pair<const wchar_t*, const wchar_t*>> outputs = {}) {
    auto argList = std::make_shared<InstallModel::ArgDataList>();
    for (const auto& [name, value] : args) argList->push_back(std::make_shared<InstallModel::ArgData>(text(name), text(value)));
    std::shared_ptr<InstallModel::OutputDataList> outputList;
    if (!outputs.empty()) outputList = std::make_shared<InstallModel::OutputDataList>();
    for (const auto& [id, property] : outputs)
        outputList->push_back(std::make_shared<InstallModel::OutputData>(text(id), text(property)));
    return std::make_shared<InstallModel::ActionRef>(std::make_shared<const RevisionedID>(), text(L"A"), nullptr, argList,
                                                     outputList);
}

// A parameter paired with null has no default, so an argument for it has to come from the
// reference. The outputs stay null unless a test passes a list.
std::shared_ptr<InstallModel::IActionDeclaration> declaration(
    std::vector<std::pair<const wchar_t*, const wchar_t*>> params,
    std::shared_ptr<InstallModel::OutputDataList> outputs = nullptr) {
    auto paramList = std::make_shared<InstallModel::ParamDataList>();
    for (const auto& [name, value] : params)
        paramList->push_back(std::make_shared<InstallModel::ParamData>(text(name), text(value)));
    return std::make_shared<InstallModel::ActionDeclaration>(InstallModel::ActionDeclaration::Fields{
        .sourceDU = std::make_shared<const RevisionedID>(),
        .id = text(L"A"),
        .sourceName = text(L"Lib.dll"),
        .sourceType = text(L"sharedlib"),
        .paramDataList = paramList,
        .outputDataList = outputs});
}

class BindingTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, and the log capture takes its path from
    // this root, so the root has to stay first.
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
};

TEST_F(BindingTest, ArgumentsTakeDefaultsLaterValuesAndReportWhatDoesNotFit) {
    // Four parameters cover the four ways a value can be settled: by default, by an empty
    // argument, by a repeated argument, and not at all.
    const auto decl = declaration({{L"withDefault", L"d"}, {L"givenEmpty", L"d"}, {L"twice", nullptr}, {L"missing", nullptr}});
    const auto bound = SequenceExecutorUtil::BindActionArguments(
        reference({{L"givenEmpty", L""}, {L"twice", L"first"}, {L"twice", L"second"}, {L"extra", L"x"}}), decl);
    // "givenEmpty" keeps its empty text although the default is "d", because a given argument
    // counts even when empty. The later "second" replaces "first", "extra" is reported yet still
    // passed on, and "missing" gets no entry at all.
    EXPECT_EQ(*bound, (TextMap{{L"extra", L"x"}, {L"givenEmpty", L""}, {L"twice", L"second"}, {L"withDefault", L"d"}}));
    // Neither error stops the binding. The unfilled parameter is reported before the surplus
    // argument.
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"No value or default for argument: missing", "Extra arg found: extra"}));
}

TEST_F(BindingTest, OutputsMapToTheirDefaultTargetOrTheirOwnId) {
    auto declared = std::make_shared<InstallModel::OutputDataList>();
    // Each declared output pairs an id with a target property. "own" is declared with its own id
    // as the target.
    declared->push_back(std::make_shared<InstallModel::OutputData>(text(L"mapped"), text(L"DefaultTarget")));
    declared->push_back(std::make_shared<InstallModel::OutputData>(text(L"withTarget"), text(L"Target")));
    declared->push_back(std::make_shared<InstallModel::OutputData>(text(L"own"), text(L"own")));
    const auto bound = SequenceExecutorUtil::BindActionOutputs(
        reference({}, {{L"mapped", L"Chosen"}, {L"stray", L"S"}}), declaration({}, declared));
    // The reference's "Chosen" replaces the declared "DefaultTarget", while the two outputs it
    // does not mention keep their declared targets. The undeclared "stray" is reported but stays
    // in the map.
    EXPECT_EQ(*bound, (TextMap{{L"mapped", L"Chosen"}, {L"own", L"own"}, {L"stray", L"S"}, {L"withTarget", L"Target"}}));
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"Extra output id found: stray"}));
}

TEST_F(BindingTest, ADeclarationWithoutOutputsBindsOnlyTheReferencesMappings) {
    // The seed reader gives no list when a declaration has no "output" element.
    const auto bound = SequenceExecutorUtil::BindActionOutputs(reference({}, {{L"o", L"P"}}), declaration({}));
    EXPECT_EQ(*bound, (TextMap{{L"o", L"P"}}));
    // Here both output lists are null, and the result is still a map that can be used, merely an
    // empty one.
    EXPECT_TRUE(SequenceExecutorUtil::BindActionOutputs(reference({}), declaration({}))->empty());
    EXPECT_EQ(*SequenceExecutorUtil::FindMappedValue(*bound, L"o"), L"P");
    EXPECT_EQ(SequenceExecutorUtil::FindMappedValue(*bound, L"O"), nullptr);  // exact keys
}

TEST_F(BindingTest, BracketedIdsOfReferencesAreCollected) {
    // Traced through: "[ Port ]" gives "port" after trimming and lowering, "[[]" is a literal
    // bracket and gives no id, "x]" is plain text, and "[Dir" is never closed and so is ignored.
    // The second argument adds "installdir" and "port" again, which the set holds once.
    const auto ref = reference({{L"a", L"[ Port ][[]x] [Dir"}, {L"b", L"[INSTALLDIR]\\bin [port]"}});
    EXPECT_EQ(*SequenceExecutorUtil::CollectActionRefPropertyIds(ref), (SequenceExecutorUtil::IdSet{L"installdir", L"port"}));
}

TEST_F(BindingTest, APageReferenceCountsALiteralBracketAsAnId) {
    auto args = std::make_shared<InstallModel::ArgDataList>();
    // The same "[[]" that gives no id for an action reference gives the id "[" here, so the two
    // collectors cannot simply be swapped for one another.
    args->push_back(std::make_shared<InstallModel::ArgData>(text(L"a"), text(L"[[]x] [Dir]")));
    const auto page = std::make_shared<InstallModel::DialogRef2>(InstallModel::DialogRef2::Fields{
        .id = text(L"page"), .args = args, .validators = std::make_shared<const InstallModel::ValidatorRefList>()});
    EXPECT_EQ(*SequenceExecutorUtil::CollectDialogRefPropertyIds(page), (SequenceExecutorUtil::IdSet{L"[", L"dir"}));
}

TEST(SequenceExecutorUtilDeathTest, RunningNoDeclarationIsAnAssertion) {
    // The assertion is reported through the log, while a death test matches standard error. The
    // child process therefore points standard output at standard error before it adds the console
    // target. The flush comes first so that text already buffered still goes to the old output.
    EXPECT_DEATH(
        {
            std::fflush(stdout);
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Trace);
            (void)SequenceExecutorUtil::RunAction(nullptr, ActionRunMode::Execute, nullptr);
        },
        "actionDeclaration.get\\(\\) != NULL");
}

// Attributes that declare one special id hidden and "Port" visible; everything else unknown.
class SomeAttributes final : public IPropertyAttributeProvider {
public:
    // The ids are matched in their resolved form, so "Port" has to be asked for with its scope in
    // front.
    std::shared_ptr<IPropertyAttributes> GetPropertyAttributes(const std::wstring& id) const override {
        if (id == L"$service.token") return CreatePropertyAttributes(id, true, true, nullptr, nullptr);
        if (id == L"test.actions-4.0-core$Port") return CreatePropertyAttributes(id, false, true, nullptr, nullptr);
        // Null means that nothing is known about the id. The log then masks an ordinary property
        // such as "Secret" but shows a special one such as "$user.name".
        return nullptr;
    }
};

class RecordingLogger final : public ILogger {
public:
    void LogMessage(Severity severity, const std::wstring& message) override {
        // Each line of the block has to arrive as Info; any other severity fails the test that
        // logs it.
        EXPECT_EQ(severity, Severity::Info);
        lines.push_back(message);
    }
    std::vector<std::wstring> lines;
};

// The base fixture supplies the bank, resolver, scope, attributes and log that the tests below use
// without declaring them.
class ActionLogTest : public ActionMachine {};

TEST_F(ActionLogTest, TheBlockListsArgumentsAndMasksHiddenValues) {
    bank->setValue(L"$service.token", L"tok");
    bank->setValue(L"$user.password", L"pw");
    bank->setValue(L"$user.name", L"anna");
    // The map sorts its keys, so the block starts with "a-long-argument" although it is written
    // last here.
    const TextMap arguments{{L"port", L"[Port]"},
                            {L"secret", L"[Secret]"},
                            {L"specials", L"[$service.token][$user.password][$user.name]"},
                            {L"a-long-argument", L"[Nowhere]"}};
    auto logger = std::make_shared<RecordingLogger>();
    SequenceExecutorUtil::LogActionRun(L"Record", scope, arguments, std::make_shared<const SeedElementCoordinates>(),
                                       bank, resolver, std::make_shared<SomeAttributes>(), logger);
    // Arguments are listed with their brackets unresolved, so the value of a hidden property could
    // appear only in the properties part, where it is masked. Names are padded to ten characters
    // behind an indent of four: "port" gets six more spaces, while the longer "a-long-argument"
    // gets none and is not cut.
    EXPECT_EQ(logger->lines, (std::vector<std::wstring>{
                                 L"Running action: Record (" + scope + L") <>",
                                 L"  Action args:",
                                 L"    a-long-argument: [Nowhere]",
                                 L"          port: [Port]",
                                 L"        secret: [Secret]",
                                 L"      specials: [$service.token][$user.password][$user.name]",
                                 L"  Action properties:",
                                 L"    $service.token: ********",  // declared hidden: masked, special or not
                                 L"    $user.name: anna",
                                 L"    $user.password: ********",  // named as a password
                                 L"       Nowhere: *** DOES NOT EXIST ***",
                                 L"    test.actions-4.0-core$Port: 6400",
                                 L"    test.actions-4.0-core$Secret: ********",  // no attributes known: masked
                             }));
    // An id that cannot be resolved is looked up as written. The complaint goes to the installer's
    // log and not to the action's logger, which is why it is missing from the lines above.
    EXPECT_TRUE(log.contains("Error: *** FIXME: Can't decide how to resolve property id, using: Nowhere"));
}

TEST_F(ActionLogTest, LongArgumentsAndValuesAreShownCutShort) {
    bank->setValue(L"$user.name", std::wstring(100000, L'n'));
    const TextMap arguments{{L"literal", std::wstring(600, L'a')}, {L"name", L"[$user.name]"}};
    auto logger = std::make_shared<RecordingLogger>();
    SequenceExecutorUtil::LogActionRun(L"Record", scope, arguments, std::make_shared<const SeedElementCoordinates>(),
                                       bank, resolver, std::make_shared<SomeAttributes>(), logger);
    // Six lines: the heading, the title of the arguments, two arguments, the title of the
    // properties and one property. The long value is cut within its line and not wrapped onto
    // others.
    ASSERT_EQ(logger->lines.size(), 6u);
    // The first 512 characters are kept, and the number in parentheses is the full length, not the
    // part left out.
    EXPECT_EQ(logger->lines[2], L"       literal: " + std::wstring(512, L'a') + L"... (600 characters)");
    EXPECT_EQ(logger->lines[5], L"    $user.name: " + std::wstring(512, L'n') + L"... (100000 characters)");
}

TEST_F(ActionLogTest, NamesAreRightAlignedInTenBytesOfTheirUtf8Form) {
    // The width counts the UTF-8 bytes of a name, as the installer's formatted lines always did.
    const TextMap arguments{{L"caf\u00e9", L"\u00fcber"},       // 5 bytes
                            {L"\u65e5\u672c\u8a9e", L"x"},      // 9 bytes
                            {L"\u65e5\u672c\u8a9e\u6587", L"y"},  // 12 bytes: no padding
                            {L"0123456789", L""}};
    auto logger = std::make_shared<RecordingLogger>();
    SequenceExecutorUtil::LogActionRun(L"Record", L"", arguments, std::make_shared<const SeedElementCoordinates>(),
                                       bank, resolver, attributes, logger);
    // The scope is empty, so the heading has no parentheses. No argument holds a bracketed id, so
    // the part with the properties is left out altogether.
    std::vector<std::wstring> expected{L"Running action: Record <>", L"  Action args:"};
    // These expectations come from the formatter itself, so the two literal lines further down are
    // needed to pin the actual padding: "café" has 5 bytes, which gives 5 spaces after the indent
    // of four.
    for (const auto& [name, value] : arguments) expected.push_back(PocoWrapper::format(L"    %10s: %s", name, value));
    EXPECT_EQ(logger->lines, expected);
    EXPECT_EQ(logger->lines[2], L"    0123456789: ");
    EXPECT_EQ(logger->lines[3], L"         caf\u00e9: \u00fcber");

    // Names beyond the BMP and values that are no Unicode characters count as their UTF-8 form:
    // a surrogate pair is one 4-byte character, anything else not a character a 3-byte U+FFFD.
    const std::vector<std::pair<std::wstring, std::size_t>> odd{{L"\U0001F600ab", 6},
                                                                {L"\xD83D\xDE00", 4},
                                                                {std::wstring(L"\xDC00q") + L"\x110000", 7},
                                                                {std::wstring(L"ab\0cdefghijkl", 13), 2}};  // up to its NUL
    // Worked out for the third name: the lone surrogate and the value above the Unicode range
    // count 3 bytes each and "q" counts 1, which makes 7 and leaves 3 spaces of padding after the
    // indent.
    for (const auto& [name, bytes] : odd) {
        auto oddLogger = std::make_shared<RecordingLogger>();
        SequenceExecutorUtil::LogActionRun(L"Record", L"", TextMap{{name, L"v"}}, std::make_shared<const SeedElementCoordinates>(),
                                           bank, resolver, attributes, oddLogger);
        ASSERT_EQ(oddLogger->lines.size(), 3u);
        // Building the text from c_str() stops at the first NUL, just as the logged name does, so
        // the last case shows only "ab".
        const std::wstring shown(name.c_str());
        // Four columns of indent plus what is left of the ten. The sum holds only for names of at
        // most 10 bytes, and the subtraction is unsigned, so a longer name would need an
        // expectation of its own.
        EXPECT_EQ(oddLogger->lines[2], std::wstring(4 + 10 - bytes, L' ') + shown + L": v") << bytes;
    }
}

TEST_F(ActionLogTest, TheFirstLineNamesScopeAndCoordinates) {
    // Three numbers go with a chain of three elements. Coordinates built without arguments, as in
    // the other tests, print as "<>".
    const SeedElementCoordinates coordinates({0, 3, 1}, SeedElementCoordinates::ElementChain(3));
    auto logger = std::make_shared<RecordingLogger>();
    SequenceExecutorUtil::LogActionRun(L"Record", L"s", {}, std::make_shared<const SeedElementCoordinates>(coordinates),
                                       bank, resolver, attributes, logger);
    SequenceExecutorUtil::LogActionRun(L"Record", L"", {}, std::make_shared<const SeedElementCoordinates>(coordinates),
                                       bank, resolver, attributes, logger);
    // Both runs write to the same logger, so their lines follow one another. The title of the
    // arguments appears even when there are none, while the title of the properties does not.
    EXPECT_EQ(logger->lines, (std::vector<std::wstring>{L"Running action: Record (s) <0, 3, 1>", L"  Action args:",
                                                        L"Running action: Record <0, 3, 1>", L"  Action args:"}));
}

TEST_F(ActionLogTest, TheRunsAttributeProviderMasksDeclaredHiddenProperties) {
    auto logger = std::make_shared<RecordingLogger>();
    // This run uses the fixture's own attributes in place of SomeAttributes, so the masking of
    // "Secret" and the plain "6400" for "Port" come from that provider.
    SequenceExecutorUtil::LogActionRun(L"Record", scope, {{L"port", L"[Port]"}, {L"secret", L"[Secret]"}},
                                       std::make_shared<const SeedElementCoordinates>(), bank, resolver, attributes, logger);
    EXPECT_EQ(logger->lines, (std::vector<std::wstring>{
                                 L"Running action: Record (" + scope + L") <>",
                                 L"  Action args:",
                                 L"          port: [Port]",
                                 L"        secret: [Secret]",
                                 L"  Action properties:",
                                 L"    test.actions-4.0-core$Port: 6400",
                                 L"    test.actions-4.0-core$Secret: ********",
                             }));
}

}  // namespace
