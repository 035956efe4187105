// PemsaManagerTest.cpp — the statistics bridge manager: list files and their report, the
// library's status report, statistics actions of instrumented scopes against the stand-in
// library, connection ids and passports read from the library.
#include "Data.h"
#include "GlfFile.h"
#include "PemsaManager.h"
#include "PemsaStandIn.h"
#include "RecordingDevice.h"
#include "TestEnvironment.h"

#include <tralvo/scope/Scope.h>
#include <tralvo/scope/WithDevice.h>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>

using namespace Tralvo400;
using tralvotest::glf_severity;
using tralvotest::glf_text;

namespace {

/// The stand-in's calls with each record key (an address) written as K.
std::string calls_of(const tralvotest::PemsaStandIn& lib) {
    // The key is an address that differs from run to run, so it is blanked to let a test compare
    // the whole call log as one string. A log line "endTimingEx(key=7F3A,42)" becomes
    // "endTimingEx(key=K,42)". The comparison therefore no longer shows whether two calls passed
    // the same key.
    return std::regex_replace(lib.calls(), std::regex("key=[0-9A-F]+"), "key=K");
}

class PemsaManagerTest : public testing::Test {
protected:
    // The maker is process-wide, so the suite leaves the recording one installed for the devices
    // that later suites construct.
    static void TearDownTestSuite() { Admin::Devices::set_derod_maker(&tralvotest::RecordingDevice::make); }
    // GoogleTest runs this before it destroys the fixture's members, so the process's manager goes
    // while the log folders and the device registry set-up are still there. It also keeps one
    // test's list and library binding from reaching the next test.
    void TearDown() override { Pemsa::destroy_the_pemsa_manager(); }

    void write(const std::string& relative, const std::string& text) {
        testsupport::writeFile(devices.host(relative), text);
    }
    // The device is passed twice: inside the event and to the builder itself. Event severity and
    // log level are both None, so the scopes are told apart by name alone, which is what the list
    // files match on.
    static Scope::Builder builder(Admin::Device& d, const std::string& name) {
        Scope::Builder b(EventInfo(Imp::M, Sev::None, QuenexLogLevel::None, At(), nullptr, true, false, ScopeBody,
                                   FeatureRegular, &d));
        b.device(&d).name(name);
        return b;
    }
    /// A GLF device that also takes administration records.
    std::unique_ptr<Admin::Device> admin_device(const std::string& name) {
        Admin::State state;
        state.info.name(name);
        state.info.pullable(false);
        state.config.logfile.logext("glf");
        EXPECT_TRUE(state.config.logfile.logdir("C:\\logs"));
        state.config.logfile.append(true);
        state.config.activation.trace_severity(3);
        state.config.activation.feature_mask(7);
        return std::make_unique<Admin::Device>(state);
    }

    tralvotest::QuietEcho quiet;
    tralvotest::GlfDevices devices;
};

// The list format by example: "Billing/Invoice::Print=2" gives scope Invoice::Print, prefix
// "Billing|Invoice", metric "Print", level 2. A line below a [Backends] heading gets that heading
// as its prefix, so "Db::Query=1" becomes "Backends|Db", "Query", 1. Invoice::Print stands above
// the heading and is therefore no backend scope, which the connection id test relies on.
const char* const kList =
    "Billing/Invoice::Print=2\n"
    "[Backends]\n"
    "Db::Query=1\n";

}  // namespace

TEST_F(PemsaManagerTest, TheReportNamesTheLoadedFilesAndTheirScopes) {
    {
        // The inner block ends this manager before the next one is built. With no file loaded the
        // report still has its two heading lines and the ruler of 64 signs, followed by a
        // placeholder instead of scopes.
        Pemsa::PemsaManager none("proc", {"C:\\missing.lst"});
        std::ostringstream report;
        none.list(report);
        EXPECT_EQ(report.str(),
                  "Tralvo::Admin: PemsaManager loaded no LST files.\n"
                  "Scope Name (Metric Prefix, Metric Name, [Pemsa Instrumentation Level])\n" +
                      std::string(64, '=') + "\n<Found no scopes to be instrumented>");
        // A scope that is in no list gets no statistics action; null is the ordinary answer here
        // and not an error.
        EXPECT_EQ(none.make("Db::Query", {}), nullptr);
    }
    write("lists/a.lst", kList);
    // Entries are keyed by the scope name without the part before the slash. This line therefore
    // replaces "Billing/Invoice::Print=2" from the first file as a whole: the level becomes 3 and
    // the Billing prefix disappears from the report.
    write("lists/b.lst", "Invoice::Print=3\n");
    // The unreadable file in the middle is skipped without stopping the load, so b.lst after it
    // still counts and only the two loaded names are joined with a semicolon.
    Pemsa::PemsaManager two("proc", {"C:\\lists\\a.lst", "C:\\lists\\missing.lst", "C:\\lists\\b.lst"});
    EXPECT_EQ(two.loaded(), "C:\\lists\\a.lst;C:\\lists\\b.lst");
    // This free function takes no manager, and the manager was built directly instead of through
    // create_the_pemsa_manager. A true answer shows that constructing one is enough to set the
    // list for the process.
    EXPECT_TRUE(would_instrument("Db::Query")) << "the manager's list is the process's";
    std::ostringstream report;
    two.list(report);
    EXPECT_EQ(report.str(),
              "Tralvo::Admin: PemsaManager loaded the following LST file(s): 'C:\\lists\\a.lst;C:\\lists\\b.lst'.\n"
              "Scope Name (Metric Prefix, Metric Name, [Pemsa Instrumentation Level])\n" +
                  std::string(64, '=') +
                  "\nDb::Query (Backends|Db, Query, 1)"
                  "\nInvoice::Print (Invoice, Print, 3)")
        << "a later file's entry replaces the earlier one";
}

TEST_F(PemsaManagerTest, AnAbsentLibraryGivesStateOneWithAnAssertReportAndLosesTheScopeData) {
    write("lists/a.lst", kList);
    auto dev = admin_device("absent");
    Pemsa::create_the_pemsa_manager("proc", {"C:\\lists\\a.lst"});
    {
        // The device must be current before load runs, because the library's status report goes to
        // the current device's log, and the test reads it from there.
        Scope::WithDevice onDevice(dev.get());
        EXPECT_EQ(Pemsa::the_pemsa_manager()->load((tralvotest::bin_folder() / "no-libpemsa.so").string()), 1);
        Scope::TimedScope scope(builder(*dev, "Db::Query"), std::string("query"));
        EXPECT_TRUE(scope.do_update_pemsa_record_outgoing_connection_ids(std::string(500, 'A')))
            << "a kind-1 action takes the ids; without library they go nowhere";
    }
    // The records are read after the block has closed, when the timed scope has ended and its loss
    // report has been written as well.
    const auto records = devices.records("absent");
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(glf_text(records[0]), "Tralvo::Admin: Pemsa Library binary is not found.");
    EXPECT_EQ(glf_severity(records[0]), "A");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // the rest of the text may vary.
    EXPECT_EQ(glf_text(records[2]).rfind("Tralvo::Admin: Pemsa Library is not initialized.", 0), 0u)
        << glf_text(records[2]);
    EXPECT_NE(glf_text(records[2]).find("'Db::Query' is lost"), std::string::npos);
    // Every state from 0 to 4 has a text with the common beginning. 7 stands for a number outside
    // that range, which falls back to "status unknown".
    for (int state : {0, 1, 2, 3, 4, 7}) {
        SCOPED_TRACE(state);
        EXPECT_EQ(Pemsa::status_text(state).rfind("Tralvo::Admin: Pemsa Library ", 0), 0u);
    }
    EXPECT_EQ(Pemsa::status_text(2), "Tralvo::Admin: Pemsa Library has missing functions.");
    EXPECT_EQ(Pemsa::status_text(3), "Tralvo::Admin: Pemsa Library failed to initialize.");
    EXPECT_EQ(Pemsa::status_text(4), "Tralvo::Admin: Pemsa Library is initialized successfully.");
    EXPECT_EQ(Pemsa::status_text(7), "Tralvo::Admin: Pemsa Library status unknown");
}

TEST_F(PemsaManagerTest, InstrumentedScopesAreTimedWithTheirDetailsAndTerminatedByAnException) {
    tralvotest::PemsaStandIn lib;
    write("lists/a.lst", kList);
    auto dev = devices.device("timed");
    Pemsa::create_the_pemsa_manager("proc", {"C:\\lists\\a.lst"});
    ASSERT_EQ(Pemsa::the_pemsa_manager()->load(tralvotest::stand_in_library("Full")), 4);
    // Loading makes calls of its own; clearing them lets the expected text begin with the scope's
    // first call.
    lib.forget();
    {
        Scope::WithDevice onDevice(dev.get());
        // Both variables are set before the scope starts, since they are passed on right after
        // startTimingEx. USER travels through a call of its own, appendUserIDEx, and ActionID
        // through appendContextInfoEx, which comes first although it was set second.
        Context::get_data()->set_var("USER", "ann");
        Context::get_data()->set_var("ActionID", "a1");
        Scope::Builder b = builder(*dev, "Db::Query");
        // The Operation argument becomes part of the metric name: "Query" is timed as
        // "Query|select".
        b.do_arg("Operation", "select");
        Scope::TimedScope scope(b, std::string("query"));
        EXPECT_TRUE(scope.do_set_scope_var("rows", "3"));
        EXPECT_TRUE(scope.do_set_scope_arg("table", "t<1>"));
        // The nested scope is in no list and must add nothing to the log, even though an
        // instrumented scope encloses it.
        EXPECT_TRUE(scope.do_set_scope_result("ok"));
        { Scope::TimedScope plain(builder(*dev, "Not::Listed"), std::string("plain")); }
    }
    // endTimingEx comes from the scope's destructor, so the log is compared after the block. The
    // argument "t<1>" arrives escaped as "t&lt;1&gt;", while "rows" and "3" pass unchanged.
    EXPECT_EQ(calls_of(lib),
              "initContextEx(key=K,)\n"
              "startTimingEx(key=K,Backends|Db,Query|select,1)\n"
              "appendContextInfoEx(key=K,ActionID,a1)\n"
              "appendUserIDEx(key=K,ann)\n"
              "appendInfoEx(key=K,42,rows,3)\n"
              "appendParameterInfoEx(key=K,42,table,t&lt;1&gt;)\n"
              "appendReturnInfoEx(key=K,42,ok)\n"
              "endTimingEx(key=K,42)\n");
    lib.forget();
    // Unwinding destroys the scope while the exception is in flight, and the timing is then closed
    // with terminateTimingEx instead of endTimingEx. The next block reaches the same ending
    // without an exception, by setting an error, whose text is sent just before.
    try {
        Scope::TimedScope scope(builder(*dev, "Invoice::Print"), std::string("print"));
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    {
        Scope::TimedScope scope(builder(*dev, "Invoice::Print"), std::string("print"));
        scope.do_set_scope_error("no printer");
    }
    EXPECT_EQ(calls_of(lib),
              "initContextEx(key=K,)\n"
              "startTimingEx(key=K,Billing|Invoice,Print,2)\n"
              "terminateTimingEx(key=K,42)\n"
              "initContextEx(key=K,)\n"
              "startTimingEx(key=K,Billing|Invoice,Print,2)\n"
              "appendExceptionInfoEx(key=K,42,no printer)\n"
              "terminateTimingEx(key=K,42)\n");
}

TEST_F(PemsaManagerTest, ConnectionIdsNeedABackendScopeAndAFullReply) {
    tralvotest::PemsaStandIn lib;
    write("lists/a.lst", kList);
    auto dev = devices.device("ids");
    Pemsa::create_the_pemsa_manager("proc", {"C:\\lists\\a.lst"});
    ASSERT_EQ(Pemsa::the_pemsa_manager()->load(tralvotest::stand_in_library("Full")), 4);
    std::string reply;
    // The reply repeats the sixteen hex digits, so a piece cut at the wrong place would show a
    // shifted sequence. Position 404 holds '4', since 404 % 16 = 4.
    for (int i = 0; i < 500; ++i) reply += "0123456789ABCDEF"[i % 16];
    struct Case {
        const char* scope;
        std::size_t length;
        bool taken;
    };
    // 444 is the shortest reply accepted, because the ids occupy the 40 characters from 404 up to
    // 443; 443 characters miss the last one. The final case is long enough but its scope is not
    // listed under [Backends].
    const Case cases[] = {
        {"Db::Query", 444, true}, {"Db::Query", 500, true}, {"Db::Query", 443, false},
        {"Db::Query", 0, false},  {"Invoice::Print", 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scope) + " " + std::to_string(c.length));
        Scope::TimedScope scope(builder(*dev, c.scope), std::string("s"));
        // Clearing after the scope has started removes its start calls, which leaves only what the
        // connection id update itself sends.
        lib.forget();
        EXPECT_EQ(scope.do_update_pemsa_record_outgoing_connection_ids(reply.substr(0, c.length)), c.taken);
        EXPECT_EQ(calls_of(lib), c.taken ? "appendInfoToListEx(key=K,42,Outgoing Connection GUID(s)," +
                                               reply.substr(404, 40) + ")\n"
                                         : "");
    }
}

TEST_F(PemsaManagerTest, PassportsAreReadWithinTheSizeTheLibraryAnswers) {
    // This must come before the manager is created, to show that reading without any library gives
    // an empty text.
    EXPECT_EQ(Pemsa::read_passport("X"), "") << "no library";
    tralvotest::PemsaStandIn lib;
    Pemsa::create_the_pemsa_manager("proc", {});
    ASSERT_EQ(Pemsa::the_pemsa_manager()->load(tralvotest::stand_in_library("Full")), 4);
    EXPECT_EQ(Pemsa::read_passport("X"), "P:X");
    EXPECT_EQ(Pemsa::read_passport_element("X", 2), "E2:X");
    struct Case {
        int claimed;
        const char* read;
    };
    // The library states how long its answer is, and that size is not followed blindly. A negative
    // size and 1 << 30 (1073741824) both give an empty text, while smaller sizes cut the real
    // answer "P:X": 2 gives "P:" and 1 gives "P".
    for (const Case& c : {Case{-3, ""}, Case{1 << 30, ""}, Case{2, "P:"}, Case{1, "P"}}) {
        SCOPED_TRACE(c.claimed);
        lib.passport_size(c.claimed);
        EXPECT_EQ(Pemsa::read_passport("X"), c.read);
    }
}
