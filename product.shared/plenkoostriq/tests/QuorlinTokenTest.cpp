// QuorlinTokenTest.cpp — GetQuorlinToken loaded by the native action executor (in the engine and in
// the agent), running the recording Java archive as the logon tool in a real Java process.
#include <zavrel/executors/Kelvash.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <JavaTool.h>
#include <RecordingActionContext.h>
#include <ShortAgentWaits.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;
using actiontest::RecordingContext;

namespace {

// Paths in the Windows form the action receives. The files behind them sit under the temporary
// root, where drives/c plays the part of drive C, so C:\Java is drives/c/Java on the host.
const std::wstring kJava = L"C:\\Java\\jre\\bin\\java.exe";
const std::wstring kJar = L"C:\\Product\\actions\\logon.jar";

// Each test gets its own drive C with the action library, a Java runtime and the recording jar. A
// test builds the argument map with arguments(), wraps it in a context, passes that to run() and
// then checks the return code, the log lines and the properties in the context. What the Java
// process itself received comes back through the report file.
class PlenkoOstriqToken : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path build = testprograms::buildFolder();
        fs::create_directories(drive() / "Zavrel" / "plat64");
        fs::create_directories(drive() / "acts");
        fs::create_symlink(build / "Wendra", drive() / "Zavrel" / "Wendra");
        // The libraries are linked side by side in C:\acts, the folder that run() names. The
        // action is asked for there as PlenkoOstriq.dll, while the file present is
        // libPlenkoOstriq.so.
        for (const char* file : {"libPlenkoOstriq.so", "libMorvane.so", "libNembra.so", "libzavrel_platform.so"})
            fs::create_symlink(build / file, drive() / "acts" / file);
        testsupport::InstallJavaRuntime(L"C:\\Java");
        testsupport::PlaceRecordingJar(kJar);
    }
    fs::path drive() const { return root_.path() / "drives" / "c"; }

    /// Every argument given; `changes` replaces or adds some.
    static std::map<std::wstring, std::wstring> arguments(const std::map<std::wstring, std::wstring>& changes = {}) {
        std::map<std::wstring, std::wstring> values{
            {L"JavaExe", kJava},       {L"JarFile", kJar},          {L"CMSName", L"cms.example"},
            {L"CMSPort", L"6400"},     {L"CMSUser", L"Jo"},         {L"CMSPassword", L"pw"},
            {L"CMSAuthentication", L"secLDAP"}, {L"ExpireInMinute", L"15"}, {L"NumberOfLogon", L"3"},
            {L"SetProperty", L"LogonToken"}};
        // An empty value is stored like any other, so a case with L"" tests an argument that is
        // given but empty, not one that is absent.
        for (const auto& [name, value] : changes) values[name] = value;
        return values;
    }
    /// The engine runs an action in its own process when the product is known, else in the agent.
    static std::int32_t run(const std::shared_ptr<RecordingContext>& c) {
        // The result is the action's own return code: the tests expect 0 once the tool has run,
        // even when it ended with an error code, and 1 when the arguments are unusable or the
        // program cannot start.
        return GetKelvash(L"")->ExecuteAction(c, std::make_shared<actiontest::ExecuteData>(L"C:\\acts\\PlenkoOstriq.dll", L"GetQuorlinToken"));
    }
    static std::shared_ptr<RecordingContext> context(bool inEngine, std::map<std::wstring, std::wstring> values) {
        // The map is taken by value, so these entries are added to this context's copy only. Both
        // folders are set in either mode; the product's short name below is the single difference
        // between an engine run and an agent run.
        values[L"$zavrel$folder"] = L"C:\\Zavrel\\";
        values[L"$logs.folder"] = L"C:\\logs\\";
        if (inEngine) values[L"$product.shortname"] = L"TestProduct";
        return std::make_shared<RecordingContext>(std::move(values));
    }

    // Declared first because members are built in this order and destroyed in reverse: report_
    // takes its path from root_, and the root has to outlive the other two.
    testsupport::TempSystemRoot root_;
    testsupport::ShortAgentWaits waits_;
    fs::path report_ = root_.path() / "jar-report.txt";
};

}  // namespace

// Runs the tool once per case and compares what the Java process recorded with what the action was
// given. The expected argument list has six entries: name and port joined by a colon, the user, a
// plain "-", the authentication, the minutes and the number of logons. The password appears in
// none of them and is expected on standard input instead.
TEST_F(PlenkoOstriqToken, TheToolGetsEachValueAsOneArgumentAndThePasswordOnItsInput) {
    struct Case {
        const char* name;
        std::map<std::wstring, std::wstring> changes;
        std::vector<std::string> arguments;
        std::string password;
        std::vector<std::pair<Severity, std::wstring>> notes;  // the lines the defaults write
    };
    // An empty value that has a default is noted as Info, an invalid number as Warning, and both
    // end in the same defaults, 30 and 1. Zero counts as a valid number and is passed on, while -2
    // is refused. The last case mixes blanks, quotes and a backslash, which would split or change
    // an argument if the command line were quoted wrongly.
    const Case cases[] = {
        {"as given", {}, {"cms.example:6400", "Jo", "-", "secLDAP", "15", "3"}, "pw", {}},
        {"user and authentication defaulted",
         {{L"CMSUser", L""}, {L"CMSAuthentication", L""}},
         {"cms.example:6400", "Administrator", "-", "secNative", "15", "3"},
         "pw",
         {{Severity::Info, L"  cMSUser is empty, set it to 'Administrator'."},
          {Severity::Info, L"  cMSAuthentication is empty, set it to 'secNative'."}}},
        {"numbers empty", {{L"ExpireInMinute", L""}, {L"NumberOfLogon", L""}}, {"cms.example:6400", "Jo", "-", "secLDAP", "30", "1"}, "pw",
         {{Severity::Info, L"  expireInMinute is empty, set it to 30."}, {Severity::Info, L"  numberOfLogon is empty, set it to 1."}}},
        {"numbers invalid", {{L"ExpireInMinute", L"abc"}, {L"NumberOfLogon", L"-2"}}, {"cms.example:6400", "Jo", "-", "secLDAP", "30", "1"}, "pw",
         {{Severity::Warning, L"  expireInMinute is invalid, set it back to default 30."},
          {Severity::Warning, L"  numberOfLogon is invalid, set it back to default 1."}}},
        {"zero passes unchanged", {{L"ExpireInMinute", L"0"}}, {"cms.example:6400", "Jo", "-", "secLDAP", "0", "3"}, "pw", {}},
        {"blanks and quotes stay whole",
         {{L"CMSPassword", L"p w\"\\\" x"}, {L"CMSUser", L"Jo Smith"}, {L"CMSName", L"a\" b"}},
         {"a\" b:6400", "Jo Smith", "-", "secLDAP", "15", "3"},
         "p w\"\\\" x",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The doubled backslashes hand over the characters \r\n as text. The tool is expected to
        // print them as a real line end, which the action then cuts, leaving TOKEN-1.
        testsupport::JarAnswer answer(report_, "TOKEN-1\\r\\n");
        const auto ctx = context(true, arguments(c.changes));
        EXPECT_EQ(run(ctx), 0) << ctx->all();
        const testsupport::JarReport seen = answer.report();
        // An assertion that ends the test, since the fields compared below mean nothing if the jar
        // never ran.
        ASSERT_TRUE(seen.ran) << ctx->all();
        // The Java process sees a host path, so the Windows path has to be converted before the
        // two can be compared.
        EXPECT_EQ(fs::path(seen.jar), platform::toHostPath(kJar));
        EXPECT_EQ(seen.arguments, c.arguments);
        EXPECT_EQ(seen.standardInput, c.password);
        EXPECT_EQ(ctx->properties[L"LogonToken"], L"TOKEN-1");
        for (const auto& [severity, note] : c.notes) EXPECT_TRUE(ctx->logged(severity, note)) << platform::toUtf8(note);
        // The number of warnings must match exactly, so a warning that no case lists fails the
        // test: two are expected for the invalid numbers and none elsewhere. Info lines are not
        // counted, because the action writes others of its own.
        EXPECT_EQ(ctx->count(Severity::Warning), static_cast<int>(std::count_if(c.notes.begin(), c.notes.end(), [](const auto& n) {
                      return n.first == Severity::Warning;
                  })));
    }
}

// Checks how the tool's output becomes the token. At most one line end is removed, with CR LF
// counting as one, so "abc\n\n" leaves "abc\n". An exit code of 1 discards the text already
// printed, yet the action still returns 0 and sets the property to an empty token.
TEST_F(PlenkoOstriqToken, OneTrailingLineEndIsCutAndAnErrorExitEmptiesTheToken) {
    struct Case {
        const char* name;
        const char* output;
        int exitCode;
        std::wstring token;
    };
    const Case cases[] = {
        {"CR LF", "abc\\r\\n", 0, L"abc"},   {"LF", "abc\\n", 0, L"abc"},       {"CR", "abc\\r", 0, L"abc"},
        {"only one cut", "abc\\n\\n", 0, L"abc\n"}, {"none", "abc", 0, L"abc"},  {"nothing printed", "", 0, L""},
        {"error exit after text", "partial\\n", 1, L""},
    };
    // The engine runs all seven cases and the agent only two, CR LF and the error exit, which
    // makes nine runs.
    for (const bool inEngine : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inEngine ? " in the engine" : " in the agent"));
            if (!inEngine && c.exitCode == 0 && std::string(c.name) != "CR LF") continue;  // the agent: one of each kind
            testsupport::JarAnswer answer(report_, c.output, c.exitCode);
            const auto ctx = context(inEngine, arguments());
            EXPECT_EQ(run(ctx), 0) << ctx->all();
            // This has to come before the next line, because operator[] would itself insert an
            // empty entry and hide a property that was never set.
            ASSERT_EQ(ctx->properties.count(L"LogonToken"), 1u) << "the property is set, also to an empty token";
            EXPECT_EQ(ctx->properties[L"LogonToken"], c.token);
            // Comparing the two booleans checks both directions: the error line must be there
            // after exit code 1 and must be missing after exit code 0.
            EXPECT_EQ(ctx->logged(Severity::Error, L"The process returns an error code (1)"), c.exitCode == 1);
        }
    }
}

// Neither the password nor the token stands in a log line; what the tool writes to its standard
// error never becomes part of the token.
TEST_F(PlenkoOstriqToken, PasswordAndTokenNeverReachTheLog) {
    // The last argument is what the tool writes to standard error. The token check below would
    // fail if that text were mixed into the output.
    testsupport::JarAnswer answer(report_, "Tok-Secret-42\\n", 0, "Picked up JAVA_TOOL_OPTIONS: -Xmx64m\\n");
    const auto ctx = context(true, arguments({{L"CMSPassword", L"Pa55-Secret"}}));
    EXPECT_EQ(run(ctx), 0);
    EXPECT_EQ(ctx->properties[L"LogonToken"], L"Tok-Secret-42");
    const std::string all = ctx->all();
    // Only the first part of each secret is searched for, so a shortened or partly masked value in
    // the log is found too.
    EXPECT_EQ(all.find("Pa55"), std::string::npos) << all;
    EXPECT_EQ(all.find("Tok-Secret"), std::string::npos) << all;
    // The masks do not follow the length of the value: ten stars for a password of 11 characters,
    // and below eight stars for a token of 13.
    EXPECT_TRUE(ctx->logged(Severity::Info, L"  cMSPassword         = **********"));
    EXPECT_TRUE(ctx->logged(Severity::Info, L"  QuorlinToken = [********]"));
    EXPECT_TRUE(ctx->logged(Severity::Info, L"Running the command with arguments"));
    EXPECT_TRUE(ctx->logged(Severity::Info, L"  javaExe             = " + kJava));
}

TEST_F(PlenkoOstriqToken, UnusableArgumentsFailBeforeAnythingStarts) {
    // A folder with a jar's name, so that one case below has a path that exists but is not a file.
    fs::create_directories(drive() / "Product" / "folder.jar");
    struct Case {
        const char* name;
        std::map<std::wstring, std::wstring> changes;
        const wchar_t* error;
    };
    // Each case breaks one argument, except the last, which empties two. There only the cMSName
    // line may appear, which shows that checking stops at the first failure.
    const Case cases[] = {
        {"no java", {{L"JavaExe", L""}}, L"  javaExe is empty."},
        {"java missing", {{L"JavaExe", L"C:\\Nowhere\\java.exe"}}, L"  javaExe is not a file or does not exist."},
        {"no jar", {{L"JarFile", L""}}, L"  jarFile is empty."},
        {"jar missing", {{L"JarFile", L"C:\\Product\\gone.jar"}}, L"  jarFile is not a file or does not exist."},
        {"jar is a folder", {{L"JarFile", L"C:\\Product\\folder.jar"}}, L"  jarFile is not a file or does not exist."},
        {"no server", {{L"CMSName", L""}}, L"  cMSName is empty."},
        {"no port", {{L"CMSPort", L""}}, L"  cMSPort is empty."},
        {"no password", {{L"CMSPassword", L""}}, L"  cMSPassword is empty."},
        {"no property", {{L"SetProperty", L""}}, L"  setProperty is empty."},
        {"first failure wins", {{L"CMSName", L""}, {L"SetProperty", L""}}, L"  cMSName is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::JarAnswer answer(report_, "never");
        const auto ctx = context(true, arguments(c.changes));
        EXPECT_EQ(run(ctx), 1);
        EXPECT_TRUE(ctx->logged(Severity::Error, c.error)) << ctx->all();
        EXPECT_EQ(ctx->count(Severity::Error), 1) << ctx->all();
        // No property may exist at all here, unlike after an error exit of the tool, where it is
        // set to an empty token.
        EXPECT_TRUE(ctx->properties.empty());
        EXPECT_FALSE(answer.report().ran);
    }
}

// The file exists, so it passes the check that refuses a missing javaExe, and the failure comes
// only when the process is started. This is reported as a crash with return code 1, while a tool
// that starts and then ends with an error code gives 0.
TEST_F(PlenkoOstriqToken, AProgramThatCannotStartIsACrash) {
    // A file that is no program: found, but the start fails.
    std::ofstream(drive() / "Java" / "notes.exe") << "not a program\n";
    const auto ctx = context(true, arguments({{L"JavaExe", L"C:\\Java\\notes.exe"}}));
    EXPECT_EQ(run(ctx), 1);
    EXPECT_EQ(ctx->count(Severity::Error), 1) << ctx->all();
    EXPECT_TRUE(ctx->loggedContaining(L"GetQuorlinToken crashed")) << ctx->all();
    EXPECT_TRUE(ctx->properties.empty());
}
