// NorsaValidatorsTest.cpp — the server agent's name: its syntax, and the CMS lookup run as a real
// Java process (the recording archive as "Pextra.jar" under the launcher of a Java folder).
#include "GraxenTestSupport.h"

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <JavaTool.h>
#include <LogCapture.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <optional>

namespace fs = std::filesystem;

namespace {

using graxentest::Call;

// The name is taken as it stands: a leading blank rejects and is not trimmed. An empty name
// passes, so this check does not make the name mandatory. The last two cases are a letter and a
// digit outside ASCII, which a locale-aware or Unicode test of character classes could let
// through.
TEST(GraxenNorsaName, FirstALetterThenLettersOrDigitsOfAscii) {
    struct Case {
        const wchar_t* name;
        int code;
    };
    const Case cases[] = {
        {L"Node1", 0}, {L"N", 0},       {L"", 0},        {L"1Node", 1},   {L"Node-1", 1},
        {L"Node_1", 1}, {L"Node 1", 1}, {L" Node", 1},   {L"N\u00f6de", 1}, {L"Node\u0661", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        const ValidatorResult result = Call(ValidateNorsaName, {{L"NorsaName", c.name}});
        EXPECT_EQ(result.code, c.code);
        // Message and severity stay empty for rejected names too, so the code is the whole answer.
        EXPECT_TRUE(result.message.empty() && result.severity.empty());
    }
}

// The lookup needs a Java runtime, the archive in the actions folder and the UI folder, all made
// afresh in a temporary root. A test then scripts what the archive prints with a JarAnswer, calls
// the validator with the map from `arguments`, and reads from the report how the archive was
// started.
class GraxenNorsaInCMS : public ::testing::Test {
protected:
    GraxenNorsaInCMS() {
        testsupport::InstallJavaRuntime(L"C:\\Java");
        testsupport::PlaceRecordingJar(L"C:\\Product\\actions\\Pextra.jar");
        // The lookup uses this folder as its working folder, so it has to exist before a call.
        fs::create_directories(platform::toHostPath(L"C:\\Product\\ui"));
    }

    // A complete set of values for a lookup that works. Tests replace single entries, so a changed
    // outcome can be traced to the one value they touched.
    std::map<std::wstring, std::wstring> arguments(const std::wstring& proposed) const {
        return {{L"NorsaName", proposed},          {L"CMSName", L"cms.example"},
                {L"JavaPath", L"C:\\Java"},        {L"$du.actionsdir", L"C:\\Product\\actions\\"},
                {L"$file.separator", L"\\"},       {L"$ui.binary.dir", L"C:\\Product\\ui"}};
    }

    // `log` and `report` are both built from `root.path()`, so `root` must come first.
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    fs::path report = root.path() / "jar-report.txt";
};

// The list starts after "Returned: ", ends at the line break and is split at ";". Pieces are
// trimmed and empty ones dropped before the comparison. "Returned:  NodeA ; NodeB " thus yields
// "NodeA" and "NodeB", and the proposed "NodeA" is rejected.
TEST_F(GraxenNorsaInCMS, ListedNamesRejectTheProposedOneExactlyAfterTrimming) {
    struct Case {
        const char* name;
        const char* output;
        const wchar_t* proposed;
        int code;
    };
    // The double backslashes put a backslash and a letter into the text handed to JarAnswer, not a
    // real line break.
    const Case cases[] = {
        {"listed in the middle", "connecting\\nReturned: NodeA;NodeB;NodeC", L"NodeB", 1},
        {"case matters", "Returned: NodeA;NodeB;NodeC", L"nodeb", 0},
        {"empty pieces dropped", "Returned: NodeA;;NodeB", L"NodeB", 1},
        {"last name before the line break", "Returned: NodeA;NodeB\\r\\n", L"NodeB", 1},
        {"blanks around listed names", "Returned:  NodeA ; NodeB ", L"NodeA", 1},
        {"not listed", "Returned: NodeA;NodeB\\n", L"NodeC", 0},
        {"marker and a line break only", "Returned: \\n", L"NodeA", 0},
        {"marker at the very end", "Returned: ", L"NodeA", 0},
        {"a one-letter name alone after the marker", "Returned: X", L"X", 1},
        {"line ends only after the marker", "Returned: \\r\\n", L"NodeA", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer has to be in place before the call and must live until its report has been
        // read.
        testsupport::JarAnswer answer(report, c.output);
        const ValidatorResult result = Call(ValidateNorsaInCMS, arguments(c.proposed));
        EXPECT_EQ(result.code, c.code);
        EXPECT_TRUE(result.message.empty() && result.severity.empty()) << "the declaration's message and severity stand";
        // Without this check a result could come from a path that never asked the CMS.
        ASSERT_TRUE(answer.report().ran);
    }
    EXPECT_NE(log.text().find("Found a matching Norsa name in the CMS: NodeB"), std::string::npos);
    // The log shows both names in their own case, which is why "nodeb" does not match "NodeB".
    EXPECT_NE(log.text().find("comparing: NodeA and nodeb"), std::string::npos);
}

// The lookup runs the archive of the actions folder in the UI binary folder, the CMS name as one
// argument whatever it holds; nothing reaches its standard input.
TEST_F(GraxenNorsaInCMS, TheCmsNameIsOneArgumentOfTheLookupInTheUiFolder) {
    // These names hold what commonly breaks the quoting of a command line: blanks, a quote, a
    // backslash before a quote, a backslash at the end, and no text at all.
    for (const wchar_t* cms : {L"cms.example", L"two words\" -x \\\"", L"trail\\", L""}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(cms)));
        // The marker with no names after it is a valid empty list, so the code is 0 whatever the
        // CMS name is.
        testsupport::JarAnswer answer(report, "Returned: \\n");
        auto values = arguments(L"NodeA");
        values[L"CMSName"] = cms;
        EXPECT_EQ(Call(ValidateNorsaInCMS, values).code, 0);
        const testsupport::JarReport seen = answer.report();
        ASSERT_TRUE(seen.ran);
        EXPECT_EQ(fs::path(seen.jar), platform::toHostPath(L"C:\\Product\\actions\\Pextra.jar"));
        // Exactly two arguments are expected. The empty CMS name must still arrive as an empty
        // second argument and not vanish.
        EXPECT_EQ(seen.arguments, (std::vector<std::string>{"-cms", platform::toUtf8(cms)}));
        EXPECT_EQ(seen.standardInput, "");
        EXPECT_EQ(fs::path(seen.workingFolder), platform::toHostPath(L"C:\\Product\\ui"));
    }
}

// A lookup that cannot answer never lets a name through unchecked: it rejects with the severity
// "warn" and a message that says why.
TEST_F(GraxenNorsaInCMS, ALookupThatCannotAnswerRejectsWithAWarning) {
    struct Case {
        const char* name;
        const char* output;
        int exitCode;
        const wchar_t* javaFolder;
    };
    // NodeB is in none of these outputs. The error exit prints a well-formed list without it, so a
    // lookup that ignored the exit code would wrongly accept the name.
    const Case cases[] = {
        {"no marker", "connection refused\\n", 0, L"C:\\Java"},
        {"an error exit", "Returned: NodeA", 3, L"C:\\Java"},
        {"no Java runtime below the folder", "Returned: ", 0, L"C:\\NoJava"},
        {"empty Java folder", "Returned: ", 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::JarAnswer answer(report, c.output, c.exitCode);
        auto values = arguments(L"NodeB");
        values[L"JavaPath"] = c.javaFolder;
        const ValidatorResult result = Call(ValidateNorsaInCMS, values);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.severity, L"warn");
        // The text is not fixed here, but it may not be empty, since the warning has to tell the
        // user something.
        EXPECT_FALSE(result.message.empty());
    }
    EXPECT_NE(log.text().find("could not be read"), std::string::npos);
}

// Without a JavaPath answer at all, the Java runtime DU's folder is used.
TEST_F(GraxenNorsaInCMS, TheJavaRuntimeDUFolderStandsInForAnAbsentJavaPath) {
    // MapContext answers an unknown name with empty text, so it cannot pose an absent value. The
    // difference matters: an empty JavaPath ends in a warning, while a null one falls back to the
    // other folder.
    class NoJavaPath : public IValidatorContext {
    public:
        explicit NoJavaPath(std::map<std::wstring, std::wstring> values) : values_(std::move(values)) {}
        std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
            if (name == L"JavaPath") return nullptr;
            // Looking up an unknown name inserts an empty text, so such names still read as empty
            // and not as null.
            return std::make_shared<std::wstring>(values_[name]);
        }

    private:
        std::map<std::wstring, std::wstring> values_;
    };
    auto values = arguments(L"NodeB");
    values[L"$du$tp.sun.jre.dudir.rt-1.6.0-core-64$dir-required"] = L"C:\\Java";
    testsupport::JarAnswer answer(report, "Returned: NodeB");
    // Code 1 could also mean an unanswered lookup, so the next check makes sure that the archive
    // really ran.
    EXPECT_EQ(ValidateNorsaInCMS(std::make_shared<NoJavaPath>(values)).code, 1);
    EXPECT_TRUE(answer.report().ran);
}

}  // namespace
