// QuorlinCheckTest.cpp — the CMS logon check with the recording Java archive as "quorlin.jar",
// run as a real Java process: called directly, and loaded by name through the engine's validator
// runner from "GraxenOstriq.dll".
#include <product/graxenostriq/GraxenOstriq.h>

#include "MapContext.h"
#include "ValidatorRoad.h"

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <JavaTool.h>
#include <LogCapture.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;

namespace {

// Has no trailing backslash. The direct tests pass it as it is, and the engine fixture adds one.
const std::wstring kUIFolder = L"C:\\Program Files\\Zavrel\\ui";

// Lays out the Java runtime, the recording jar and the UI folder. The paths are Windows paths that
// land below the temporary system root, so that root has to exist before this runs. The UI folder
// must exist because the tool is started in it.
void LayOutTools() {
    testsupport::InstallJavaRuntime(L"C:\\Java Runtime");
    testsupport::PlaceRecordingJar(L"C:\\Product\\actions\\quorlin.jar");
    fs::create_directories(platform::toHostPath(kUIFolder));
}

class GraxenOstriqQuorlinCheck : public ::testing::Test {
protected:
    // The body runs after the members below are built, so the temporary root is already in place
    // when the tools are laid out.
    GraxenOstriqQuorlinCheck() { LayOutTools(); }

    // Starts from a complete set of arguments for a logon and replaces only what the row names. A
    // change to L"" therefore passes an empty value and does not leave the argument out.
    ValidatorResult check(std::map<std::wstring, std::wstring> changes) {
        std::map<std::wstring, std::wstring> values{
            {L"CMSName", L"cms.example"},   {L"CMSPort", L"6400"},          {L"CMSUsername", L"Administrator"},
            {L"CMSPassword", L"s3cret"},    {L"CMSAuth", L"secEnterprise"}, {L"$du.actionsdir", L"C:\\Product\\actions\\"},
            {L"$file.separator", L"\\"},    {L"JavaPath", L"C:\\Java Runtime"}, {L"$ui.binary.dir", kUIFolder}};
        for (auto& [name, value] : changes) values[name] = value;
        return ValidateQuorlinCheck(std::make_shared<graxentest::MapContext>(std::move(values)));
    }

    // The order of these members matters: log and report both take their path from root, and root
    // is destroyed last.
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    fs::path report = root.path() / "jar-report.txt";
};

// Every value reaches the tool as one unchanged argument; the password only on its standard input.
TEST_F(GraxenOstriqQuorlinCheck, ValuesAreOneArgumentEachAndThePasswordArrivesOnStandardInput) {
    // The arguments are those the jar receives after its own path, and the password is the text
    // expected on its standard input, both as narrow strings.
    struct Case {
        const char* name;
        std::map<std::wstring, std::wstring> changes;
        std::vector<std::string> arguments;
        std::string password;
    };
    // An empty method still has to arrive as a fourth, empty argument. The password goes through
    // no command-line quoting, so its quotes and backslashes must arrive unchanged, and the third
    // argument stays "-" in every row.
    const Case cases[] = {
        {"plain", {}, {"cms.example:6400", "Administrator", "-", "secEnterprise"}, "s3cret"},
        {"native in any case", {{L"CMSAuth", L"NATIVE"}}, {"cms.example:6400", "Administrator", "-", "secNative"}, "s3cret"},
        {"Native", {{L"CMSAuth", L"Native"}}, {"cms.example:6400", "Administrator", "-", "secNative"}, "s3cret"},
        {"secNative unchanged", {{L"CMSAuth", L"secNative"}}, {"cms.example:6400", "Administrator", "-", "secNative"}, "s3cret"},
        {"empty method", {{L"CMSAuth", L""}}, {"cms.example:6400", "Administrator", "-", ""}, "s3cret"},
        {"blank in the user, quotes and backslashes in the password",
         {{L"CMSUsername", L"Jo Smith"}, {L"CMSPassword", L"a \"b\" c\\\" -x"}},
         {"cms.example:6400", "Jo Smith", "-", "secEnterprise"},
         "a \"b\" c\\\" -x"},
        {"a password that looks like more arguments", {{L"CMSPassword", L"\" \"extra"}}, {"cms.example:6400", "Administrator", "-", "secEnterprise"}, "\" \"extra"},
        {"empty password", {{L"CMSPassword", L""}}, {"cms.example:6400", "Administrator", "-", "secEnterprise"}, ""},
        // Only the runtime's own "-jar" names a path: a value that reads "-jar" leaves the next one as it is.
        {"a user named like the archive option",
         {{L"CMSUsername", L"-jar"}, {L"CMSAuth", L"-jar"}},
         {"cms.example:6400", "-jar", "-", "-jar"},
         "s3cret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to stand before the call, because the jar runs inside check. Without an exit code
        // given, the tool ends with 0.
        testsupport::JarAnswer answer(report, "");
        EXPECT_EQ(check(c.changes).code, 0);
        const testsupport::JarReport seen = answer.report();
        // If the jar did not run, the fields compared below mean nothing, so the test ends here
        // and the remaining rows are skipped.
        ASSERT_TRUE(seen.ran);
        // The command line names the archive by its Windows path and the report holds the host's
        // path, so the expected value is converted first.
        EXPECT_EQ(fs::path(seen.jar), platform::toHostPath(L"C:\\Product\\actions\\quorlin.jar"));
        EXPECT_EQ(seen.arguments, c.arguments);
        EXPECT_EQ(seen.standardInput, c.password);
        EXPECT_EQ(fs::path(seen.workingFolder), platform::toHostPath(kUIFolder));
    }
}

TEST_F(GraxenOstriqQuorlinCheck, TheLogShowsTheMaskAndNeverThePassword) {
    const std::wstring password = L"Pa55 \"w0rd\"";
    testsupport::JarAnswer answer(report, "echo\\n", 0);
    EXPECT_EQ(check({{L"CMSPassword", password}}).code, 0);
    const std::string text = log.text();
    EXPECT_NE(text.find("Running validate_QuorlinCheck"), std::string::npos);
    // The mask stands unquoted where the real command line has "-", between the quoted user and
    // the quoted method.
    EXPECT_NE(text.find("\"cms.example:6400\" \"Administrator\" ******** \"secEnterprise\""), std::string::npos) << text;
    // "Pa55" comes before the first blank and quote of the password, so the search would also find
    // a quoted or escaped copy.
    EXPECT_EQ(text.find("Pa55"), std::string::npos) << text;
}

TEST_F(GraxenOstriqQuorlinCheck, OnlyExitCodeZeroPasses) {
    // exitCode is what the tool returns, code is what the validator makes of it.
    struct Case {
        const char* name;
        int exitCode;
        const wchar_t* javaFolder;
        int code;
    };
    // 255 shows that any exit code other than 0 rejects, not just 1. In the last row the tool is
    // set to answer 0, but no Java is found below C:\Elsewhere, so the logon never starts and the
    // result is 1.
    const Case cases[] = {
        {"logon accepted", 0, L"C:\\Java Runtime", 0},
        {"logon refused", 1, L"C:\\Java Runtime", 1},
        {"tool failure", 255, L"C:\\Java Runtime", 1},
        {"no Java runtime below the folder", 0, L"C:\\Elsewhere", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::JarAnswer answer(report, "", c.exitCode);
        const ValidatorResult result = check({{L"JavaPath", c.javaFolder}});
        EXPECT_EQ(result.code, c.code);
        EXPECT_TRUE(result.message.empty() && result.severity.empty());
    }
    // A missing archive fails too: Java cannot open it.
    testsupport::JarAnswer answer(report, "");
    // The prepared answer would be 0, so the rejection can only come from the jar not being found.
    EXPECT_EQ(check({{L"$du.actionsdir", L"C:\\Nowhere\\"}}).code, 1);
}

// Through the engine: the declaration names "GraxenOstriq.dll" in "$ui.binary.dir"; a refused logon
// takes the declaration's message and severity.
class GraxenOstriqEngineRoad : public graxentest::ValidatorRoad {
protected:
    GraxenOstriqEngineRoad() {
        LayOutTools();
        // Has to follow LayOutTools, which creates the folder. The declaration asks for
        // "GraxenOstriq.dll" and the file is "libGraxenOstriq.so", so loading relies on the engine
        // turning one name into the other.
        fs::copy_file(testprograms::buildFolder() / "libGraxenOstriq.so", platform::toHostPath(kUIFolder) / "libGraxenOstriq.so");
        // The defaults fill what a reference leaves out: port 6400, the method "Native" and the
        // Java folder.
        declarations = graxentest::ValidatorDeclarations(R"(<validatorDeclaration id="Logon" severity="block" errormsg="#Logon.Failed#">
            <source name="GraxenOstriq.dll" type="sharedlib"><execute entryPoint="ValidateQuorlinCheck"/></source>
            <param name="CMSName"/><param name="CMSPort" default="6400"/><param name="CMSUsername"/>
            <param name="CMSPassword"/><param name="CMSAuth" default="Native"/><param name="JavaPath" default="C:\Java Runtime"/>
          </validatorDeclaration>)");
        bank->setValue(L"$ui.binary.dir", kUIFolder + L"\\");  // the engine joins it to the library name as it is
        // This and the separator are not parameters of the declaration. The validator reads them
        // by their "$" names from the machine's properties.
        bank->setValue(L"$du.actionsdir", L"C:\\Product\\actions\\");
        bank->setValue(L"$file.separator", L"\\");
    }

    fs::path report = root.path() / "jar-report.txt";
};

TEST_F(GraxenOstriqEngineRoad, TheLogonToolDecidesThroughTheRunner) {
    // Gives only host, user and password, so the other three values have to come from the
    // declaration.
    const char* reference = R"(<validatorRef id="Logon"><arg name="CMSName" value="cms.example"/>
        <arg name="CMSUsername" value="Jo"/><arg name="CMSPassword" value="pw"/></validatorRef>)";
    {
        // The block ends this answer before the refusing one is set up on the same report path.
        testsupport::JarAnswer answer(report, "", 0);
        EXPECT_EQ(Run(reference).code, 0) << log.text();
        const auto seen = answer.report();
        // Port 6400 shows that the default was bound, and "secNative" that the default "Native"
        // then went through the validator's own replacement.
        EXPECT_EQ(seen.arguments, (std::vector<std::string>{"cms.example:6400", "Jo", "-", "secNative"}));
        EXPECT_EQ(seen.standardInput, "pw");
    }
    testsupport::JarAnswer refused(report, "", 1);
    // The reference is the same as before and only the tool's exit code differs, so the tool alone
    // turns the result.
    const ValidatorResult result = Run(reference);
    EXPECT_EQ(result.code, 1);
    // The validator leaves message and severity empty, so both values were filled in by the runner
    // from the declaration.
    EXPECT_EQ(result.message, L"#Logon.Failed#");
    EXPECT_EQ(result.severity, L"block");
}

}  // namespace
