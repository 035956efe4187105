// TazzleRegasmTest.cpp — the registration actions run by the native action executor (in the
// engine and in the agent) on assembly files of the platform's stand-in, their class keys read
// back from the machine database's registry.
#include <platform/HostPath.h>
#include <platform/Registry.h>

#include <ActionLibraryInExecutor.h>
#include <ShortAgentWaits.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
namespace reg = platform::registry;
using actiontest::RecordingContext;

namespace {

// The CodeBase check in the first test spells this path out again as a file URL with forward
// slashes, so a change here needs the same change there.
const std::wstring kAssembly = L"C:\\Program Files\\Vormil\\Widgets.dll";
// SetUp repeats this id as narrow text in the assembly's type line; the two must stay equal, or
// the key checks look under a class that was never registered.
const std::wstring kClassId = L"{8E0F7C2A-61D4-4F1B-9A53-0C7E2B1D4A10}";
const std::wstring kServerKey = L"CLSID\\" + kClassId + L"\\InprocServer32";

// Each test gets its own temporary root holding the action libraries and one small assembly file.
// A test builds a context, runs an entry through the executor, then judges it by the result code,
// the logged texts and the registry keys.
class KeploRegasm : public ::testing::Test {
protected:
    void SetUp() override {
        actiontest::layOutActionLibrary(drive(), {"libKeplo.so", "libTivolt.so", "libMorvane.so", "libNembra.so", "libzavrel_platform.so"});
        const fs::path assembly = platform::toHostPath(kAssembly);
        fs::create_directories(assembly.parent_path());
        std::ofstream(assembly) << "zavrel-assembly 1\nname=Vormil.Widgets, Version=1.0.0.0\n"
                                   "type=Vormil.Widgets.Counter;{8E0F7C2A-61D4-4F1B-9A53-0C7E2B1D4A10};Vormil.Counter\n";
    }
    fs::path drive() const { return root_.path() / "drives" / "c"; }

    /// The engine runs an action in its own process when the product is known, else in the agent.
    static std::shared_ptr<RecordingContext> context(bool inEngine, const std::wstring& file, const std::wstring& attribute) {
        return actiontest::executorContext(inEngine, {{L"File", file}, {L"Attribute", attribute}});
    }
    static std::int32_t run(const std::shared_ptr<RecordingContext>& c, const wchar_t* entry) {
        return actiontest::runInExecutor(c, L"Keplo.dll", entry);
    }
    // Any read error gives nullopt, so a missing key and a missing value look the same. An empty
    // name reads the key's default value.
    static std::optional<std::wstring> serverValue(const std::wstring& name) {
        reg::Value value;
        if (reg::readValue(reg::Hive::ClassesRoot, kServerKey, name, value) != 0) return std::nullopt;
        return value.text;
    }
    /// The texts after the helper library's date and time, in order.
    static std::vector<std::wstring> texts(const RecordingContext& c) {
        std::vector<std::wstring> out;
        for (const auto& [severity, line] : c.lines) {
            // The first ": " ends the date and time, so a later one, as in "attempting to load
            // from: C:\\...", stays in the text. A clock time such as 10:20:30 is not cut, having
            // no space after its colons.
            const auto at = line.find(L": ");
            // The leading "20" is the century of the year; Info lines without such a prefix are
            // dropped silently.
            if (severity == Severity::Info && at != std::wstring::npos && line.rfind(L"20", 0) == 0) out.push_back(line.substr(at + 2));
        }
        return out;
    }

    testsupport::TempSystemRoot root_;
    testsupport::ShortAgentWaits waits_;
};

}  // namespace

TEST_F(KeploRegasm, RegistersWithTheCodeBaseOnlyForAttributeOneAndUnregisters) {
    struct Case {
        const char* name;
        std::wstring attribute;
        bool codeBase;
    };
    // The action compares the attribute with "1" as text, so "01" and "true" register without a
    // code base, just like an empty one.
    const Case cases[] = {{"1", L"1", true}, {"true", L"true", false}, {"01", L"01", false}, {"empty", L"", false}};
    for (const bool inEngine : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inEngine ? " in the engine" : " in the agent"));
            // Leaves "1" and the empty attribute for the agent, so six rounds run in all: four in
            // the engine and two in the agent.
            if (!inEngine && !c.codeBase && c.attribute != L"") continue;  // the agent: one of each kind
            const auto registering = context(inEngine, kAssembly, c.attribute);
            ASSERT_EQ(run(registering, L"TazzleRegasm"), 0) << registering->all();
            // Comparing the whole list also proves that no failure line was logged.
            EXPECT_EQ(texts(*registering),
                      (std::vector<std::wstring>{L"TazzleRegasm", L"TazzleRegasm -- attempting to load from: " + kAssembly,
                                                 L"TazzleRegasm -- Registering an assembly: " + kAssembly}));
            EXPECT_EQ(serverValue(L""), L"mscoree.dll");
            EXPECT_EQ(serverValue(L"Class"), L"Vormil.Widgets.Counter");
            // The default value read above shows that the key exists, so nullopt here means that
            // just CodeBase is absent.
            EXPECT_EQ(serverValue(L"CodeBase"),
                      c.codeBase ? std::optional<std::wstring>(L"file:///C:/Program Files/Vormil/Widgets.dll") : std::nullopt);

            const auto unregistering = context(inEngine, kAssembly, c.attribute);
            ASSERT_EQ(run(unregistering, L"TazzleUnRegasm"), 0) << unregistering->all();
            // Only the first line carries the entry's own name; the shared helper writes
            // "TazzleRegasm --" for both directions.
            EXPECT_EQ(texts(*unregistering),
                      (std::vector<std::wstring>{L"TazzleUnRegasm", L"TazzleRegasm -- attempting to load from: " + kAssembly,
                                                 L"TazzleRegasm -- Unregistering an assembly: " + kAssembly}));
            // Both the class key and the ProgID key must be gone. This also gives the next round a
            // clean start: a CodeBase left by "1" would fail the "true" round.
            EXPECT_EQ(reg::openKey(reg::Hive::ClassesRoot, L"CLSID\\" + kClassId), platform::kErrorFileNotFound);
            EXPECT_EQ(reg::openKey(reg::Hive::ClassesRoot, L"Vormil.Counter"), platform::kErrorFileNotFound);
        }
    }
}

// A step that fails is logged with the runtime's exception type and message, and the action
// answers 1 (failed), never success.
TEST_F(KeploRegasm, AFailedStepIsLoggedWithTheRuntimesErrorAndFailsTheAction) {
    // The literal is split because a hex escape takes every hex digit that follows, and the E of
    // ELF is one.
    std::ofstream(drive() / "native.dll") << "\x7f" "ELF";
    struct Case {
        const char* name;
        std::wstring file;
        const wchar_t* entry;
        std::wstring caught;
    };
    // One text serves both entries, since the load comes before the choice between registering and
    // unregistering.
    const std::wstring notFound = L"TazzleRegasm Deferred -- System.IO.FileNotFoundException caught: 'Could not load file or assembly "
                                  L"'file:///C:/Vormil/gone.dll' or one of its dependencies. The system cannot find the file specified.'";
    const Case cases[] = {
        {"missing, registering", L"C:\\Vormil\\gone.dll", L"TazzleRegasm", notFound},
        {"missing, unregistering", L"C:\\Vormil\\gone.dll", L"TazzleUnRegasm", notFound},
        {"empty path goes to the load", L"", L"TazzleRegasm",
         L"TazzleRegasm Deferred -- System.ArgumentException caught: 'Empty path name is not legal.'"},
        {"not an assembly", L"C:\\native.dll", L"TazzleRegasm",
         L"TazzleRegasm Deferred -- System.BadImageFormatException caught: 'Could not load file or assembly "
         L"'file:///C:/native.dll' or one of its dependencies. The module was expected to contain an assembly manifest.'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ctx = context(true, c.file, L"1");
        EXPECT_EQ(run(ctx, c.entry), 1) << ctx->all();
        const auto lines = texts(*ctx);
        // The action's name, the load attempt and the caught error make three; the load threw
        // before any "Registering" line. The assertion also guards the indexing below.
        ASSERT_EQ(lines.size(), 3u) << ctx->all();
        EXPECT_EQ(lines[1], L"TazzleRegasm -- attempting to load from: " + c.file);
        EXPECT_EQ(lines[2], c.caught);
    }

    // A class key that refuses its removal fails the unregistration, and the keys stay.
    ASSERT_EQ(run(context(true, kAssembly, L""), L"TazzleRegasm"), 0);
    // The refusal is set after registration, when the key exists, and on the subkey rather than on
    // the class key above it.
    ASSERT_EQ(reg::setKeyAccess(reg::Hive::ClassesRoot, kServerKey, reg::KeyAccess::DenyDelete), 0u);
    const auto ctx = context(true, kAssembly, L"");
    EXPECT_EQ(run(ctx, L"TazzleUnRegasm"), 1);
    // Here the load succeeds and the error comes from the unregistration itself.
    EXPECT_TRUE(ctx->loggedEnding(Severity::Info, L"TazzleRegasm Deferred -- System.UnauthorizedAccessException caught: "
                                                  L"'Access to the registry key 'HKEY_CLASSES_ROOT\\" + kServerKey + L"' is denied.'"))
        << ctx->all();
    EXPECT_EQ(serverValue(L""), L"mscoree.dll");
}
