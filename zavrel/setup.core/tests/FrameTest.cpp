// FrameTest.cpp — the action library's boundary: exports, argument reading, truth tests, the
// guard that keeps exceptions inside, the entries that are not carried yet.
#include <zavrel/setupcore/Sketto.h>

#include "ActionFrame.h"
#include "SkettoTestSupport.h"
#include "TestPrograms.h"

#include <platform/MsiInstall.h>
#include <platform/SharedLibrary.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace skettotest;

namespace {

// The names as plain text, for looking each export up in the built library. An action that is
// added, renamed or removed has to be changed here and in the count below.
const char* const kAllActions[] = {
    "InstallDUBundle", "UnInstallDUBundle", "RepairDUBundle", "RunCommand", "RunRollBackCommand",
    "RunCommandOnNormalAndRepair", "RunCommandConditional", "RunCommandAndSetProperty", "ProductAction_FormatString",
    "GetProductOSDefaultInstallLocation", "GetProductPatchLevel", "SetPrivilege", "MoveRegistry", "DeleteRegistryKey",
    "TazzleTextReplace", "CopyUserConfigFile", "RollbackCopyUserConfigFile", "RemoveUserConfigFile",
    "RollbackRemoveUserConfigFile", "CreateUserConfigRegistryKey", "RemoveUserConfigRegistryKey",
    "ConfigureEnvironment", "CreateShortcut", "RemoveShortcut", "DeleteFile", "EnsureFolderExists",
    "RefreshDesktopWindow", "WriteStringToFile", "SetWindowsSystemFolderProps", "AddNamedSetToMap",
    "RemoveNamedSetFromMap", "GetUnifiedSetValues", "TranslateString", "TranslateStringIfConditionsEqual"};

}  // namespace

// Loads the built library from disk instead of using the functions linked into the test, so it
// sees what a caller looking up a name would see. A C++ function exported without C linkage
// carries a mangled name and would not be found.
TEST(SkettoFrame, TheLibraryExportsAll34ActionsByUndecoratedName) {
    std::uint32_t error = 0;
    auto library = platform::SharedLibrary::loadHostFile(testprograms::buildFolder() / "libSketto.so", error);
    ASSERT_TRUE(library.loaded()) << error;
    // Guards the list itself: an entry lost from the array would otherwise just be one lookup
    // fewer.
    EXPECT_EQ(std::size(kAllActions), 34u);
    for (const char* name : kAllActions) {
        SCOPED_TRACE(name);
        std::uint32_t missing = 0;
        EXPECT_NE(library.findFunction(name, missing), nullptr);
    }
}

// Pins five readings of a text that look alike but differ in how strict they are, so that one is
// not swapped for another.
TEST(SkettoFrame, TruthTests) {
    struct Case {
        const wchar_t* text;
        bool isTrue, isFalse, inSet, one, exactTrue;
    };
    // IsTrueText ignores case and surrounding blanks and takes "on", while IsInTrueSet ignores
    // case but trims nothing and refuses "ON". The two exact tests accept a single spelling each,
    // so "TRUE" and " 1" fail them. Empty text and "maybe" are neither true nor false, so "not
    // true" must not be taken to mean "false".
    const Case cases[] = {
        {L"true", true, false, true, false, true},   {L" Yes ", true, false, false, false, false},
        {L"ON", true, false, false, false, false},   {L"1", true, false, true, true, false},
        {L"TRUE", true, false, true, false, false},  {L"yes", true, false, true, false, false},
        {L"0", false, true, false, false, false},    {L"\tOff\n", false, true, false, false, false},
        {L"no", false, true, false, false, false},   {L"", false, false, false, false, false},
        {L"maybe", false, false, false, false, false}, {L" 1", true, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << std::wstring(c.text) << '"');
        EXPECT_EQ(sketto::IsTrueText(c.text), c.isTrue);
        EXPECT_EQ(sketto::IsFalseText(c.text), c.isFalse);
        EXPECT_EQ(sketto::IsInTrueSet(c.text), c.inSet);
        EXPECT_EQ(sketto::IsExactlyOne(c.text), c.one);
        EXPECT_EQ(sketto::IsExactlyTrue(c.text), c.exactTrue);
    }
}

// After ReadArgument a missing argument looks the same as an empty one, which the actions'
// defaults build on.
TEST(SkettoFrame, AnArgumentNotGivenReadsEmpty) {
    RecordingContext context(std::map<std::wstring, std::wstring>{{L"Given", L"value"}});
    EXPECT_EQ(sketto::ReadArgument(context, L"Given"), L"value");
    EXPECT_EQ(sketto::ReadArgument(context, L"Missing"), L"");
}

// RunAction turns an exception into result 3, apart from the 1 that actions return for their own
// failures. It also clears the caller's pointer on this path, leaving the test's own reference as
// the last one.
TEST(SkettoFrame, AnExceptionIsLoggedAsCrashedAndAnswersThree) {
    auto context = std::make_shared<RecordingContext>();
    std::shared_ptr<IActionContext> handed = context;
    const auto result = sketto::RunAction(L"SomeAction", handed, [](IActionContext&) -> std::int32_t {
        throw std::runtime_error("boom");
    });
    EXPECT_EQ(result, 3);
    EXPECT_EQ(handed, nullptr);
    EXPECT_EQ(context.use_count(), 1);
    EXPECT_TRUE(context->logged(Severity::Error, L"SomeAction crashed"));

    std::shared_ptr<IActionContext> again = context;
    // Throws a plain long, which a handler for std::exception alone would let through.
    EXPECT_EQ(sketto::RunAction(L"Other", again, [](IActionContext&) -> std::int32_t { throw 5L; }), 3);
    EXPECT_TRUE(context->logged(Severity::Error, L"Other crashed"));
}

// Uses one text as both the set's name and its only value. It has to come out as name, colon,
// value like any other text, with no special treatment.
TEST(SkettoFrame, TheSharedConstantIsAnOrdinaryValue) {
    const ActionRun run = runAction(&AddNamedSetToMap, {{L"SetName", L"348B9976-F7E1-4A94-961E-D231A01D3048"},
                                                  {L"SerializedSetContents", L"348B9976-F7E1-4A94-961E-D231A01D3048"}});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.context->properties[L"SerializedNamedSetMapProperty"],
              L"348B9976-F7E1-4A94-961E-D231A01D3048:348B9976-F7E1-4A94-961E-D231A01D3048");
}

namespace {

// A context whose engine side fails while one argument is read.
class FailingContext final : public IActionContext {
public:
    explicit FailingContext(std::wstring failOn) : failOn_(std::move(failOn)) {}
    void LogMessage(Severity severity, const std::wstring& message) override { lines.emplace_back(severity, message); }
    // Every other argument reads as empty, so an action runs on as far as the chosen read and
    // fails there, possibly with work already begun.
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        if (name == failOn_) throw std::runtime_error("engine side failed");
        return std::make_shared<std::wstring>();
    }
    void SetProperty(const std::wstring&, const std::wstring&) override {}
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    std::vector<std::pair<Severity, std::wstring>> lines;

private:
    std::wstring failOn_;
};

}  // namespace

// Calls the exports directly, since the context has to be one that throws. The guard must hold at
// the exported function itself, where an exception would otherwise pass into the caller.
TEST(SkettoFrame, NoExceptionLeavesAnExport) {
    struct Case {
        ActionEntry entry;
        const wchar_t* name;
        const wchar_t* failOn;
    };
    // Each argument named here has to be one its action really reads on otherwise empty input. If
    // it were not read, nothing would throw and the result would not be 3.
    const Case cases[] = {
        {&AddNamedSetToMap, L"AddNamedSetToMap", L"SetName"},
        {&RemoveNamedSetFromMap, L"RemoveNamedSetFromMap", L"SerializedNamedSetMap"},
        {&GetUnifiedSetValues, L"GetUnifiedSetValues", L"OutputDelimiter"},
        {&TranslateString, L"TranslateString", L"UITextFile"},
        {&TranslateStringIfConditionsEqual, L"TranslateStringIfConditionsEqual", L"RHSCondition"},
        {&InstallDUBundle, L"InstallDUBundle", L"$logs.folder"},  // after the UI hook is in place
        {&UnInstallDUBundle, L"UnInstallDUBundle", L"Guid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.name));
        auto context = std::make_shared<FailingContext>(c.failOn);
        EXPECT_EQ(c.entry(context), 3);
        // The export must give its reference back even when it is left by an exception.
        EXPECT_EQ(context.use_count(), 1);
        ASSERT_FALSE(context->lines.empty());
        // Earlier lines are allowed, as an action may log before it fails, but the crash line has
        // to be the last.
        EXPECT_EQ(context->lines.back(), std::make_pair(Severity::Error, std::wstring(c.name) + L" crashed"));
    }
    // The install's Windows Installer hook was taken down on the way out.
    EXPECT_EQ(platform::msiSetExternalUI(nullptr, 0, nullptr), nullptr);
}
