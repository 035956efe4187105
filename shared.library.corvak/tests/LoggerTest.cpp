// LoggerTest.cpp — the logger's start and end, its merged options, the plug-in libraries,
// the trace bridge writing real trace files, and the scope traces. Each test runs in a
// temporary system root with its own machine registry and folders.
#include <corvak/SAssert.h>
#include <corvak/SLogger.h>
#include <corvak/SSFileSearch.h>
#include <corvak/SScopeTrace.h>
#include <corvak/STrace.h>

#include "CorvakTestSupport.h"
#include "LoggerInternal.h"
#include "RunProgram.h"
#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <platform/Registry.h>

#include <tralvo/admin/DeviceAdmin.h>
#include <tralvo/context/ContextInfo.h>
#include <tralvo/interceptors/Interceptors.h>
#include <tralvo/scope/Builder.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace corvaktest;
namespace fs = std::filesystem;

// Runs the logger against real plug-in libraries, registry values and trace files below a
// temporary drive C. A test usually installs plug-ins and writes values under this key first,
// because the logger reads them when it starts; it then starts the logger with an option line,
// logs or traces, and looks at the plug-ins' journals or the written files. The logger's use count
// and its trace bridge are shared by the whole process, so the fixture ends every open use and
// resets the bridge around the tests.
const wchar_t* const kLoggingKey = L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Logging";

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(drive());  // the system drive exists, as on any machine
        // Earlier code in the process may have left a use open. The logger is ended first and the
        // bridge replaced after it, so the test's first question makes a new bridge.
        endLogger();
        loggerinternal::replaceBridgeForTest({});
    }
    void TearDown() override {
        // The logger ends while its plug-ins are still loaded. Only afterwards are the handles
        // closed that journal opened, one for each call.
        endLogger();
        SSFileSearch::SetSystemDirectories(SWCharString(), SWCharString());
        for (void* handle : m_handles)
            dlclose(handle);
    }
    static void endLogger() {
        // Each Terminate takes back one start, so nested starts need as many calls. The loop asks
        // the count, since Terminate returns false for all but the last use.
        while (loggerinternal::useCount() > 0)
            SLogger::Terminate();
    }

    fs::path drive() const { return m_root.path() / "drives" / "c"; }

    // A log folder of this test's own: the trace library keeps its open file while the
    // folder's Windows path stays the same, and each test has a new system root.
    std::string logFolder() const {
        // The counter is static and goes on across tests, giving logs1, logs2 and so on. The name
        // is stored at the first call, so repeated calls within a test agree.
        static int counter = 0;
        if (m_logFolder.empty())
            m_logFolder = "logs" + std::to_string(++counter);
        return m_logFolder;
    }

    // Copies a built plug-in (liblog_xn_<name>.so of a build folder) into a folder of drive C.
    fs::path install(const char* buildFolder, const char* name, const char* folder) const {
        const std::string file = std::string("liblog_xn_") + name + ".so";
        fs::create_directories(drive() / folder);
        // The build folder is not part of the target name, so two builds of one plug-in can be
        // placed under the same file name in different folders.
        fs::copy_file(fs::path(CORVAK_TEST_PLUGIN_DIR) / buildFolder / file, drive() / folder / file,
                      fs::copy_options::overwrite_existing);
        return drive() / folder / file;
    }

    static void setLogging(const std::wstring& name, const std::wstring& value) {
        platform::registry::Value v;
        v.type = platform::registry::ValueType::String;
        v.text = value;
        // ASSERT_EQ leaves only this helper when it fails; the calling test carries on.
        ASSERT_EQ(platform::registry::writeValue(platform::registry::Hive::LocalMachine, kLoggingKey, name, v), 0u);
    }

    // What a plug-in file got so far (the library stays loaded for the test's own reading).
    std::string journal(const fs::path& file) {
        // Opening the same file again gives the library already in the process, so the journal
        // read here is the one the logger's calls filled. The handle is kept until TearDown,
        // because unloading the library would lose its journal.
        void* handle = dlopen(file.c_str(), RTLD_NOW);
        if (handle == nullptr)
            return "<not loadable>";
        m_handles.push_back(handle);
        auto read = reinterpret_cast<const char* (*)()>(dlsym(handle, "TestJournal"));
        // Missing libraries or functions come back as marker texts, which then appear in the
        // failure messages of the calling test.
        return read == nullptr ? "<no journal>" : read();
    }

    // Everything written into the files below a folder of drive C.
    std::string logs(const char* folder) const {
        std::string all;
        // With the error code, a folder that does not exist gives an empty text instead of an
        // exception.
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(drive() / folder, ec))
            if (entry.is_regular_file())
                all += testsupport::readFile(entry.path());
        return all;
    }

    static bool start(const char* line) { return SLogger::Initialize(CParamLineArgs(lib(line))); }

    static std::vector<std::string> plugins() {
        std::vector<std::string> names;
        // Copied unit by unit, which is enough because the test plug-ins have ASCII names.
        for (const auto& n : loggerinternal::pluginNames())
            names.emplace_back(n.begin(), n.end());
        return names;
    }

    // Declared first and so destroyed last, after the environment variable and the other members
    // that tests use with it.
    testsupport::TempSystemRoot m_root;
    testsupport::ScopedEnvironmentVariable m_env{"Brivo_LOGGER_ENVIRONMENT", nullptr};
    std::vector<void*> m_handles;
    mutable std::string m_logFolder;
};

TEST_F(LoggerTest, UseCountedStartAndEnd) {
    // Ending a logger that was never started returns false and must not push the count below zero.
    EXPECT_FALSE(SLogger::Terminate());
    ASSERT_TRUE(SLogger::Initialize());
    ASSERT_TRUE(SLogger::Initialize());
    ASSERT_TRUE(start("prog -verboseX"));
    EXPECT_EQ(loggerinternal::useCount(), 3);
    EXPECT_FALSE(SLogger::Terminate());
    EXPECT_FALSE(SLogger::Terminate());
    // Three starts need three ends, and only the one that takes the count from 1 to 0 returns
    // true.
    EXPECT_TRUE(SLogger::Terminate());
    EXPECT_FALSE(SLogger::Terminate());
    // Log before a start, and with a started logger without plug-ins.
    EXPECT_FALSE(SLog(SLogger::LogError, SLogger::CategoryGeneral, 1, LT("a")));
    ASSERT_TRUE(SLogger::Initialize());
    // A started logger accepts the record even though no plug-in is there to receive it; the same
    // call before the start returned false.
    EXPECT_TRUE(SLog(SLogger::LogError, SLogger::CategoryGeneral, 1, LT("a")));
    const std::string file = narrow(SLogger::GetLogFile());
    // Takes the text from the last underscore on, which must be the process id and nothing more.
    EXPECT_EQ(file.substr(file.rfind('_')), "_" + std::to_string(::getpid())) << file;
    { SInstrumentationInitialize statistics{CParamLineArgs()}; }  // starts and ends its use
}

// A call context travels from the caller's text to the callee and the reply back.
TEST_F(LoggerTest, CallContextsRoundTrip) {
    SAnsiString request;
    ASSERT_TRUE(SLogger::BeforeOutgoingCall("Fetch", request));
    EXPECT_FALSE(request.isEmpty());
    std::string requestText = static_cast<const char*>(request);
    std::string replyText;
    // A call context belongs to its thread, so the callee needs another one to stay apart from the
    // caller. Only the texts cross over, as they would between two processes, and join makes
    // replyText readable here.
    std::thread callee([&] {
        EXPECT_TRUE(SLogger::BeforeIncomingCall("Fetch", SAnsiString(requestText.c_str())));
        SAnsiString reply;
        EXPECT_TRUE(SLogger::AfterIncomingCall(reply));
        replyText = static_cast<const char*>(reply);
    });
    callee.join();
    EXPECT_FALSE(replyText.empty());
    EXPECT_TRUE(SLogger::AfterOutgoingCall(SAnsiString(replyText.c_str())));
    SAnsiString second;
    ASSERT_TRUE(SLogger::BeforeOutgoingCall("Post", second));
    // The second call gets no reply, and this ends it so that the outgoing call does not stay
    // open.
    EXPECT_TRUE(SLogger::AfterOutgoingCallNoResponse());
}

// The calling thread's call context: absent on a plain thread, taken over from a caller's
// request (tick, variables, passport) inside an incoming call.
TEST_F(LoggerTest, ContextQueriesReadTheThreadsCallContext) {
    // A new thread starts without a context, whatever earlier tests left on the main thread.
    std::thread([] {
        EXPECT_FALSE(SLogger::HasLogContext());
        EXPECT_FALSE(SLogger::HasPassport());
        EXPECT_EQ(SLogger::GetMajorTick(), 0ul);
        SLogger::SetContextVar(LT("ActionID"), LT("lost"));
        EXPECT_TRUE(SLogger::GetActionID().isEmpty()) << "no context keeps no variable";
    }).join();

    std::thread([] {
        // The request is built by hand and given straight to the trace library, so that its tick,
        // variable and passport are known values to compare with.
        Tralvo400::Interceptors::Call request;
        request.tick = 40;
        request.root.name = {"app", "main"};
        request.callee = request.root;
        request.vars["ActionID"] = "act-1";
        request.passport = "CAFE";
        Tralvo400::Interceptors::before_incoming_call(request, {"svc", "Fetch"}, Tralvo400::Scope::Builder(Tralvo400::M));
        EXPECT_TRUE(SLogger::HasLogContext());
        EXPECT_TRUE(SLogger::HasPassport());
        // A lower bound only: the callee's tick must not lie behind the caller's 40, but it may
        // have moved on.
        EXPECT_GE(SLogger::GetMajorTick(), 40ul);
        EXPECT_EQ(narrow(SLogger::GetActionID()), "act-1");
        EXPECT_TRUE(SLogger::GetContextVar(LT("unset")).isEmpty());
        SLogger::SetContextVar(LT("first"), LT("one"));
        SLogger::SetContextVar(LT("second"), LT("two \u00e9"));
        // Replaces the act-1 that came with the request, so a variable from the caller can be
        // changed by the callee.
        SLogger::SetContextVar(LT("ActionID"), LT("act-2"));
        EXPECT_EQ(narrow(SLogger::GetContextVar(LT("first"))), "one");
        EXPECT_TRUE(SLogger::GetContextVar(LT("second")) == SLibString(LT("two \u00e9")));
        EXPECT_EQ(Tralvo400::Context::Info()->vars().at("second"), "two \xc3\xa9") << "kept as UTF-8";
        EXPECT_EQ(narrow(SLogger::GetActionID()), "act-2");
        SAnsiString reply;
        EXPECT_TRUE(SLogger::AfterIncomingCall(reply));
        EXPECT_NE(std::string(static_cast<const char*>(reply)).find("first"), std::string::npos)
            << "the variables travel back in the reply";
    }).join();
}

TEST_F(LoggerTest, OptionsMergeRegistryThenEnvironmentThenCaller) {
    const fs::path alpha = install("first", "alpha", "plugins");
    setLogging(L"loggingPluginDir", L"C:\\plugins\\");
    // Each source overrides a shorter tail of the options: the registry sets a, b and c, the
    // environment b and c, the caller only c. What remains is a from the registry, b from the
    // environment and c from the caller.
    setLogging(L"CmdLine", L"-stackdump -a reg -b reg -c reg");
    testsupport::ScopedEnvironmentVariable env("Brivo_LOGGER_ENVIRONMENT", "-b env -c env");
    ASSERT_TRUE(start("caller -c caller"));
    const std::string got = journal(alpha);
    EXPECT_NE(got.find("Initialize[alpha] caller "), std::string::npos) << got;
    EXPECT_NE(got.find("-a reg"), std::string::npos) << got;
    EXPECT_NE(got.find("-b env"), std::string::npos) << got;
    EXPECT_NE(got.find("-c caller"), std::string::npos) << got;
    // Only the registry line holds -stackdump, so the logger itself must follow the merged options
    // and not just hand them to plug-ins.
    EXPECT_TRUE(SLogger::CanStackDump());
}

TEST_F(LoggerTest, StackDumpAndNativeAssertOptions) {
    // The first word stands for the program name. The value DEFAULT, in any case, leaves the stack
    // dump off, while no value or another one such as full turns it on. Native assertions are on
    // unless refused, and a -nativeassert after -nonativeassert brings them back.
    struct Case {
        const char* line;
        bool stackDump;
        bool nativeAssert;
    } const cases[] = {
        {"p", false, true},
        {"p -stackdump", true, true},
        {"p -stackdump DEFAULT", false, true},
        {"p -stackdump deFault", false, true},
        {"p -stackdump full", true, true},
        {"p -nonativeassert", false, false},
        {"p -nonativeassert -nativeassert", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(start(c.line));
        EXPECT_EQ(SLogger::CanStackDump(), c.stackDump);
        EXPECT_EQ(SLogger::IsNativeAssert(), c.nativeAssert);
        // Ends the logger between rows, because options of a running logger would be merged into
        // the next start.
        endLogger();
    }
    // Without a running logger both answers are no, although a plain start has native assertions
    // on.
    EXPECT_FALSE(SLogger::CanStackDump());
    EXPECT_FALSE(SLogger::IsNativeAssert());
}

TEST_F(LoggerTest, PluginsReceiveRecordsAndEndInOrder) {
    const fs::path alpha = install("first", "alpha", "plugins");
    const fs::path failing = install("first", "failing", "plugins");
    const fs::path system = install("first", "system", "plugins");
    setLogging(L"loggingPluginDir", L"C:\\plugins");
    ASSERT_TRUE(start("prog -trace"));
    // The failing plug-in stays in the list, at its end, though its journal below shows nothing
    // after Initialize.
    EXPECT_EQ(plugins(), (std::vector<std::string>{"log_xn_alpha", "log_xn_system", "log_xn_failing"}));
    for (const fs::path* file : {&alpha, &failing, &system})
        (void)journal(*file);  // the test's own use keeps each library loaded after the logger's end

    // The first null ends the parameters, so c is dropped and the journal shows a count of 1 with
    // a. In the next call the null comes first, which gives a count of 0 and the text null.
    EXPECT_TRUE(SLog(SLogger::LogError, SLogger::CategoryGeneral, 77, LT("a"), nullptr, LT("c")));
    EXPECT_TRUE(SLog(SLogger::LogInfo, SLogger::CategoryService, 78, nullptr, LT("b")));
    ASSERT_TRUE(SLogger::Terminate());

    const std::string a = journal(alpha);
    EXPECT_NE(a.find("Log 0 1 77 1 a\n"), std::string::npos) << a;
    EXPECT_NE(a.find("Log 3 14 78 0 null\n"), std::string::npos) << a;
    // With -trace on, a log record reaches the plug-in a second time as a trace line.
    EXPECT_NE(a.find("Trace 0 Log: level=0 cat=1 msg=77 p=a\n"), std::string::npos) << a;
    // The last ten characters are the word Terminate and its line end, so nothing may reach the
    // plug-in after its end.
    EXPECT_EQ(a.substr(a.size() - 10), "Terminate\n") << a;

    const std::string f = journal(failing);
    EXPECT_NE(f.find("Initialize[failing]"), std::string::npos) << f;
    // A plug-in whose start failed gets no records, no traces and no Terminate either.
    EXPECT_EQ(f.find("Log "), std::string::npos) << f;
    EXPECT_EQ(f.find("Trace "), std::string::npos) << f;
    EXPECT_EQ(f.find("Terminate"), std::string::npos) << f;

    const std::string s = journal(system);
    // The system plug-in receives the caller's line with a -numcategories option added at the end.
    EXPECT_NE(s.find("Initialize[system] prog -trace -numcategories 42\n"), std::string::npos) << s;
}

TEST_F(LoggerTest, SystemPluginWithoutOptionsGetsTheProgramName) {
    const fs::path system = install("first", "system", "plugins");
    setLogging(L"loggingPluginDir", L"C:\\plugins");
    ASSERT_TRUE(SLogger::Initialize());
    const std::string s = journal(system);
    // Started without arguments, the logger has no first word to pass on, so the line begins with
    // the executable's file name without extension.
    const std::string program = fs::read_symlink("/proc/self/exe").stem().string();
    EXPECT_NE(s.find("Initialize[system] " + program + " -numcategories 42\n"), std::string::npos) << s;
}

// The plug-in folder is the logging key's value only: no environment value, option, Windows
// or system folder makes the process load a library; each name is loaded once.
TEST_F(LoggerTest, PluginsOnlyFromTheRegistryFolderEachNameOnce) {
    const fs::path alpha = install("first", "alpha", "plugins");
    const fs::path twin = install("first", "twin", "plugins");
    const fs::path noVersion = install("first", "noversion", "plugins");
    // These two copies lie in a folder that the environment, the option line and both system
    // directories name, but the registry key does not. One shares its file name with a plug-in in
    // the right folder.
    const fs::path planted = install("second", "twin", "evil");
    const fs::path plantedOther = install("first", "system", "evil");
    setLogging(L"loggingPluginDir", L"C:\\plugins");
    SSFileSearch::SetSystemDirectories(SWCharString(u"C:\\evil"), SWCharString(u"C:\\evil"));
    testsupport::ScopedEnvironmentVariable env("Brivo_LOGGER_ENVIRONMENT", "-loggingPluginDir C:\\evil");

    ASSERT_TRUE(start("prog -loggingPluginDir C:\\evil"));
    // The second start finds the logger running and must not load or start the plug-ins again.
    ASSERT_TRUE(start("prog -again"));
    // The noversion library lies in the right folder too, yet it is not listed, and its journal
    // shows no Initialize.
    EXPECT_EQ(plugins(), (std::vector<std::string>{"log_xn_twin", "log_xn_alpha"}));
    const std::string a = journal(alpha);
    EXPECT_EQ(a.find("Initialize"), a.rfind("Initialize")) << a;  // loaded and started once
    // The name twinA comes from the build under the registry folder, which shows which of the two
    // twins was loaded.
    EXPECT_NE(journal(twin).find("Initialize[twinA]"), std::string::npos);
    EXPECT_EQ(journal(noVersion).find("Initialize"), std::string::npos);
    endLogger();
    // Reading a journal loads the library for the test itself. An empty one means that the logger
    // has never called it.
    EXPECT_EQ(journal(planted), "");
    EXPECT_EQ(journal(plantedOther), "");

    // A relative folder is not searched.
    setLogging(L"loggingPluginDir", L"plugins");
    ASSERT_TRUE(SLogger::Initialize());
    EXPECT_TRUE(plugins().empty());
}

TEST_F(LoggerTest, OptionLineOfPluginsConsultedOptionsAndLogFolder) {
    const std::string bare = narrow(SLogger::GetCmdLine());
    // Searching backwards from position 0 can match only at the start, so this tests a prefix:
    // even before any start the line opens with the logging path.
    EXPECT_EQ(bare.rfind(" -loggingPath ", 0), 0u) << bare;

    install("first", "alpha", "plugins");
    setLogging(L"loggingPluginDir", L"C:\\plugins");
    ASSERT_TRUE(start(("prog -stackdump -loggingPath C:\\" + logFolder() + " -unasked x").c_str()));
    const std::string line = narrow(SLogger::GetCmdLine());
    // These options are not in the start line; they come from the alpha plug-in.
    EXPECT_NE(line.find(" -alpha va -beta vb"), std::string::npos) << line;
    EXPECT_NE(line.find(" -stackdump"), std::string::npos) << line;
    EXPECT_NE(line.find(" -loggingPath C:\\" + logFolder()), std::string::npos) << line;
    // An option that no part of the logger asked about is left out of the line, although the
    // caller passed it.
    EXPECT_EQ(line.find("unasked"), std::string::npos) << line;
}

TEST_F(LoggerTest, TraceCallsReachTheTraceFiles) {
    // Before any start the first question makes the bridge.
    EXPECT_TRUE(ShouldAssert());
    ASSERT_TRUE(start(("prog -loggingPath C:\\" + logFolder() + " -trace -reqTrace -sdkTrace -notraceini").c_str()));
    // Checked with ASSERT, because every text looked for below depends on tracing being on.
    ASSERT_TRUE(CORVAK_TRACE_ON(0, "x.cpp", 12));
    STraceObj(0, "x.cpp", 12, 0)("value %d of %s", 5, "x");
    // The final argument 2 puts the location before the text, which gives (x.cpp:13) located.
    STraceObj(0, "x.cpp", 13, 2)("located");
    // The parameter goes in as plain text and is not expanded again: %1 is replaced once, and the
    // percent signs inside the parameter reach the file unchanged.
    STraceObj(0, "x.cpp", 14, 0)("param %1", STraceParameter("%1 %s %n"));
    SLogger::Trace(SLogger::TraceRequest, lib("request text"), "x.cpp", 15, 0);
    SLogger::Trace(SLogger::TraceSdkRequest, lib("sdk text"), "x.cpp", 16, 0);
    STraceMsg(16, "x.cpp", 17, lib("finished %1 message"));
#if defined(CORVAK_WIDE_UNITS)
    // 16-bit texts reach the file as UTF-8: runs of 7-bit units, a two-byte character, a
    // surrogate pair, and a lone surrogate half (written as U+FFFD).
    STraceObj(0, "x.cpp", 17, 0)(u"wide caf\u00e9 %1 \U0001F600 \xD800 end", STraceParameter(u"\u00fcber"));
#endif
    SAssert("x.cpp", 18, "p != 0");
    {
        // The scopes nest as root and then step and are closed in reverse order at the brace. The
        // third is constructed with false and must leave no trace, which the search for
        // NeverWritten confirms.
        WorkflowScopeTrace root(true, "comp", "unused", SWCharString(u"Load"));
        InstrumentScopeTrace step("Measure", "Copying");
        SScopeTrace off(false, 0, "x.cpp", 19, "NeverWritten");
    }
    // The logger is ended before the files are read.
    SLogger::Terminate();

    const std::string all = logs(logFolder().c_str());
    for (const char* expected :
         {"value 5 of x", "(x.cpp:13) located", "param %1 %s %n", "REQUEST\t", "\trequest text", "SDKREQ\tsdk text",
          "finished %1 message", "assert failure: (x.cpp:18). (p != 0 : no message).", "Tralvo state:\n",
          "TraceBridge::Initialize: pullable set to false", "Root: Load", "Measure", "Copying"}) {
        SCOPED_TRACE(expected);
        EXPECT_NE(all.find(expected), std::string::npos);
    }
#if defined(CORVAK_WIDE_UNITS)
    // The literal is split after \xbc because the b of ber is a hexadecimal digit and would be
    // read as part of the escape.
    EXPECT_NE(all.find("wide caf\xc3\xa9 \xc3\xbc" "ber \xf0\x9f\x98\x80 \xef\xbf\xbd end"), std::string::npos);
#endif
    EXPECT_EQ(all.find("NeverWritten"), std::string::npos);
    // The request and SDK devices write files of their own.
    std::vector<std::string> files;
    // The contents were searched as one text above, so the file names are needed to show that
    // request and SDK traces did not all land in a single file.
    for (const auto& entry : fs::recursive_directory_iterator(drive() / logFolder()))
        files.push_back(entry.path().filename().string());
    bool request = false, sdk = false;
    for (const auto& f : files) {
        request = request || f.find("request") != std::string::npos;
        sdk = sdk || f.find("sdk") != std::string::npos;
    }
    EXPECT_TRUE(request && sdk) << ::testing::PrintToString(files);
}

TEST_F(LoggerTest, BridgeOptionsFilterKeepSizeAndNeverTrace) {
    // The trace library's own settings are read here, to see that the logger's options really
    // arrive there.
    Tralvo400::Admin::DeviceAdmin& admin = Tralvo400::Admin::main_device_admin();
    ASSERT_TRUE(start("p -trace -fileLogFilter ^,a.cpp,b.cpp"));
    EXPECT_FALSE(SLogger::ShouldTrace(0, "src/a.cpp", 3));
    EXPECT_TRUE(SLogger::ShouldTrace(0, "c.cpp", 3));
    // A start on a running logger applies its options anew, so the earlier exclusion list is
    // replaced and not added to.
    ASSERT_TRUE(start("p -trace -fileLogFilter a.cpp"));
    EXPECT_TRUE(SLogger::ShouldTrace(0, "a.cpp", 3));
    EXPECT_FALSE(SLogger::ShouldTrace(0, "c.cpp", 3));
    ASSERT_TRUE(start("p -trace -fileLogFilter ^"));  // every file on again
    EXPECT_TRUE(SLogger::ShouldTrace(0, "c.cpp", 3));

    ASSERT_TRUE(start("p -keep off"));
    EXPECT_EQ(admin.config().logfile.keep_num(), 0);
    // ON is accepted in capitals and gives -1, off gives 0.
    ASSERT_TRUE(start("p -keep ON"));
    EXPECT_EQ(admin.config().logfile.keep_num(), -1);
    EXPECT_FALSE(admin.pullable());
    // Sets a known 0 first; the unknown word that follows must leave it alone, and with the
    // earlier -1 in place the check would prove something else.
    ASSERT_TRUE(start("p -keep off"));
    ASSERT_TRUE(start("p -keep maybe"));
    EXPECT_EQ(admin.config().logfile.keep_num(), 0);

    ASSERT_TRUE(start("p -maxLogFileSize 12"));
    EXPECT_EQ(admin.config().logfile.size(), 12u);
    // A number with trailing letters is refused as a whole and the 12 stays, while the 0 tried
    // next is raised to the smallest size, 1.
    ASSERT_TRUE(start("p -maxLogFileSize 12x"));
    EXPECT_EQ(admin.config().logfile.size(), 12u);
    ASSERT_TRUE(start("p -maxLogFileSize 0"));
    EXPECT_EQ(admin.config().logfile.size(), 1u);

    // Invalid levels: no, and nothing written.
    for (int level : {19, -1, 1000}) {
        SCOPED_TRACE(level);
        EXPECT_FALSE(SLogger::ShouldTrace(level, "x.cpp", 1));
        // Asks the bridge directly, past the logger's own functions, so the bridge must check the
        // level range by itself.
        EXPECT_FALSE(loggerinternal::obtainBridge()->Trace(level, lib("t"), "x.cpp", 1, 0));
    }

    ASSERT_TRUE(start("p -trace -nevertrace"));
    // The global flag lets the trace macro say no, while assertions are still answered with yes.
    EXPECT_TRUE(g_traceIsOff);
    EXPECT_FALSE(CORVAK_TRACE_ON(0, "x.cpp", 1));
    EXPECT_TRUE(SLogger::ShouldAssert());
    endLogger();  // the merged options of a running logger keep nevertrace
    ASSERT_TRUE(start("p"));
    EXPECT_FALSE(g_traceIsOff);
}

// In a process of its own: the environment's options are merged, but its plug-in folder is not
// used; the logging key's folder is.
TEST_F(LoggerTest, ChildProcessTakesEnvironmentOptionsButNoLibraries) {
    // The plug-in lies in the folder named only by the environment, so the first run must not load
    // it. Later the registry key names the same folder, and the same file is then used.
    install("first", "alpha", "evil");
    const fs::path child = fs::read_symlink("/proc/self/exe").parent_path() / "corvak_logger_child";
    const fs::path out = m_root.path() / "child.txt";
    testsupport::ScopedEnvironmentVariable env("Brivo_LOGGER_ENVIRONMENT", "-stackdump -loggingPluginDir C:\\evil");

    testprograms::ProgramRun run = testprograms::runProgram(child, {"-nonativeassert"}, out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // One option comes from the environment and the other from the child's own arguments, so this
    // line shows that both were merged.
    EXPECT_NE(run.output.find("stackdump=1 nativeassert=0\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("-alpha va"), std::string::npos) << run.output;

    setLogging(L"loggingPluginDir", L"C:\\evil");
    setLogging(L"loggingPath", L"C:\\childlogs");
    run = testprograms::runProgram(child, {}, out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("-alpha va -beta vb"), std::string::npos) << run.output;
    // Traced before and without a start, into the logging key's folder.
    EXPECT_NE(logs("childlogs").find("traced before the start by child"), std::string::npos);
}

// A question asked while the bridge is being made answers no, on the making thread and on any
// other, without waiting; a bridge that cannot be made answers no as well.
TEST_F(LoggerTest, QuestionsDuringCreationAnswerNo) {
    // Starts at -1, so that a question never asked can be told apart from the answer no, which is
    // 0.
    std::atomic<int> sameThread{-1};
    std::atomic<int> otherThread{-1};
    loggerinternal::replaceBridgeForTest([&] {
        sameThread = SLogger::ShouldTrace(0, "x.cpp", 1) ? 1 : 0;
        std::thread other([&] { otherThread = SLogger::ShouldAssert() ? 1 : 0; });
        // Joining inside the maker is the real check: if the other thread's question waited for
        // the bridge to be finished, neither thread could go on and the test would hang.
        other.join();
        // A message sent while the bridge is being made is dropped, and the call has to return.
        STraceMsg(0, "x.cpp", 2, lib("dropped"));
        return std::make_unique<TraceBridge>();
    });
    EXPECT_TRUE(SLogger::ShouldAssert());
    EXPECT_EQ(sameThread.load(), 0);
    EXPECT_EQ(otherThread.load(), 0);

    int attempts = 0;
    loggerinternal::replaceBridgeForTest([&]() -> std::unique_ptr<TraceBridge> {
        // Counts the tries. A failed creation is not remembered, so later questions try again, and
        // at least three are expected by the end.
        ++attempts;
        throw std::runtime_error("trace library did not start");
    });
    EXPECT_FALSE(SLogger::ShouldAssert());
    EXPECT_FALSE(SLogger::Trace(SLogger::TraceDefault, lib("x"), "x.cpp", 3, 0));
    EXPECT_FALSE(ShouldTrace_slowpath(0, "x.cpp", 3));
    // Starting the logger succeeds even though the exception keeps the bridge from being made.
    ASSERT_TRUE(SLogger::Initialize());  // the logger starts without a bridge
    EXPECT_GE(attempts, 3);
    // Once the throwing maker is gone the next question gets a working bridge, so earlier failures
    // have no lasting effect.
    loggerinternal::replaceBridgeForTest({});
    EXPECT_TRUE(SLogger::ShouldAssert());
}

} // namespace
