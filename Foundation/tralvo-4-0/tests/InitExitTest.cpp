// InitExitTest.cpp — counted start and stop of the library and of the statistics bridge, the
// self-test, and Printf. Start-up builds process-wide objects, so each case runs in a child
// process of its own (the InitExitChild tests, which run only there).
#include "ChildRun.h"
#include "Devices.h"
#include "GlfFile.h"
#include "PemsaManager.h"
#include "PemsaStandIn.h"
#include "RecordingDevice.h"
#include "TestEnvironment.h"

#include <tralvo/InitExit.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>

using namespace Tralvo400;
namespace fs = std::filesystem;

namespace {

// Null in an ordinary run of the test program; InitExitTest::run sets the variable for the child
// it starts.
const char* child_mode() { return std::getenv("TRALVO_INIT_EXIT_CHILD"); }

// The null check has to come first, because building a std::string from a null pointer is
// undefined.
bool is_child(const char* mode) { return child_mode() != nullptr && std::string(child_mode()) == mode; }

// Each test here starts the test program again and checks its output. The filter selects all
// InitExitChild tests, and the mode in the environment lets just one of them do its work while the
// others skip themselves.
class InitExitTest : public testing::Test {
protected:
    // The extra settings are taken by value, so the mode can be appended without touching the
    // caller's list.
    tralvotest::ChildRun run(const char* mode, std::vector<std::string> extra = {}) {
        extra.push_back(std::string("TRALVO_INIT_EXIT_CHILD=") + mode);
        extra.push_back("Qo_TRACE_LOGDIR=--");
        auto result = tralvotest::run_child("InitExitChild.*", extra, root.path());
        // A failed expectation in the child makes its exit code nonzero. That is how it reaches
        // this process, so the child's output is attached to explain it.
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        return result;
    }
    /// The positions of `needle` in `text`.
    static std::vector<std::size_t> find_all(const std::string& text, const std::string& needle) {
        std::vector<std::size_t> at;
        // Searching again from p + 1 also finds overlapping matches, and the loop ends when find
        // returns npos.
        for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) at.push_back(p);
        return at;
    }
    // The test framework builds a new fixture for each test, so every child run gets a root of its
    // own.
    testsupport::TempSystemRoot root;
};

}  // namespace

TEST(InitExitChild, Counts) {
    if (!is_child("counts")) GTEST_SKIP() << "runs only as a child of InitExitTest";
    // Optionals let the test choose when each instance ends, in an order other than the reverse of
    // construction.
    std::optional<TralvoInitExit> a, b, c;
    a.emplace();
    EXPECT_NE(Admin::Devices::main_admin(), nullptr);
    EXPECT_EQ(Admin::Devices::main_admin()->device_id().value(), 1);
    EXPECT_NE(Pemsa::the_pemsa_manager(), nullptr);
    b.emplace();
    // A copy counts as an instance of its own. The count goes 1, 2, 3 here, then 2, 1 and 0 as b,
    // a and c are reset, so the copy alone keeps the library running after its source has gone.
    c.emplace(*b);
    EXPECT_EQ(TralvoInitExit::count(), 3);
    b.reset();
    a.reset();
    EXPECT_NE(Pemsa::the_pemsa_manager(), nullptr) << "the library stays while one lives";
    c.reset();
    EXPECT_EQ(Pemsa::the_pemsa_manager(), nullptr);
    EXPECT_EQ(Admin::Devices::main_admin(), nullptr);
    // The parent test splits the output at this marker to tell the first life of the library from
    // the second.
    std::cout << "RESTART\n" << std::flush;
    TralvoInitExit again;
    EXPECT_NE(Admin::Devices::main_admin(), nullptr) << "a later first instance starts the library again";
    EXPECT_EQ(Admin::Devices::main_admin()->device_id().value(), 1);
}

TEST_F(InitExitTest, TheFirstInstanceStartsAndTheLastStopsTheLibrary) {
    const auto result = run("counts", {"Qo_TRACE_ECHO=1"});
    const std::string& out = result.out;
    const std::size_t restart = out.find("RESTART\n");
    ASSERT_NE(restart, std::string::npos) << out;
    // The second start prints the same lines again, so the counts below would be wrong if the
    // whole output were searched.
    const std::string first = out.substr(0, restart);
    EXPECT_EQ(find_all(first, "Hello Tralvo {\n").size(), 1u);
    EXPECT_EQ(find_all(first, "Goodbye Tralvo {\n").size(), 1u);
    // Constructors see 0, 1 and 2 before and 1, 2 and 3 after; destructors see 3, 2 and 1 before.
    // Each line must appear exactly once, and the two blanks after "after" are part of the text.
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(find_all(first, "before TralvoInitExit (), init_exit_count=" + std::to_string(n) + "\n").size(), 1u);
        EXPECT_EQ(find_all(first, "after  TralvoInitExit (), init_exit_count=" + std::to_string(n + 1) + "\n").size(),
                  1u);
        EXPECT_EQ(find_all(first, "before ~TralvoInitExit (), init_exit_count=" + std::to_string(n + 1) + "\n").size(),
                  1u);
    }
    // The brace lines frame start-up and shutdown.
    const std::size_t hello = first.find("Hello Tralvo {\n");
    const std::size_t manager = first.find("TralvoInitExit::init, the_pemsa_manager = new ...");
    const std::size_t helloEnd = first.find("} Hello Tralvo\n");
    // The first constructor reports before the start-up block opens and again after it closes, so
    // the block lies inside that constructor.
    EXPECT_LT(first.find("before TralvoInitExit (), init_exit_count=0"), hello);
    EXPECT_LT(hello, first.find("TralvoInitExit::init, before new ProcessInitExit"));
    EXPECT_LT(manager, helloEnd);
    EXPECT_LT(helloEnd, first.find("after  TralvoInitExit (), init_exit_count=1"));
    const std::size_t bye = first.find("Goodbye Tralvo {\n");
    EXPECT_LT(bye, first.find("TralvoInitExit::exit, before delete the_pemsa_manager"));
    EXPECT_LT(first.find("TralvoInitExit::exit, after  delete the_ProcessInitExit"), first.find("} Goodbye Tralvo\n"));
    EXPECT_NE(out.find("Hello Tralvo {\n", restart), std::string::npos);
}

TEST(InitExitChild, Bridge) {
    if (!is_child("bridge")) GTEST_SKIP() << "runs only as a child of InitExitTest";
    tralvotest::PemsaStandIn lib;
    const std::string path = tralvotest::stand_in_library("Full");
    TralvoInitExit library;
    // Drops the calls recorded so far, so that the comparison below sees only those made by the
    // two bridge instances.
    lib.forget();
    { PemsaInitExit once(path); }
    { PemsaInitExit twice(path); }
    // The first argument of ProcInit varies, so everything up to the comma is replaced by P:
    // ProcInit(x,-2) becomes ProcInit(P,-2).
    EXPECT_EQ(std::regex_replace(lib.calls(), std::regex("ProcInit\\([^,]*"), "ProcInit(P"),
              "ProcInit(P,-2)\nProcExitNestable()\nProcInit(P,-2)\nProcExitNestable()\n")
        << "made and destroyed twice: loaded and unloaded twice";
    lib.forget();
    {
        // Both instances overlap here, so only the first loads the library and only the last to be
        // destroyed unloads it.
        PemsaInitExit outer(path);
        PemsaInitExit inner(path);
        EXPECT_EQ(PemsaInitExit::count(), 2);
        // Status 4 is reported while the library is loaded; a path without a library leaves status
        // 1 below, and no exception is expected.
        EXPECT_EQ(Pemsa::status(), 4);
    }
    EXPECT_EQ(std::regex_replace(lib.calls(), std::regex("ProcInit\\([^,]*"), "ProcInit(P"),
              "ProcInit(P,-2)\nProcExitNestable()\n")
        << "two alive at once: loaded once";
    { PemsaInitExit absent((tralvotest::bin_folder() / "none" / "libpemsa.so").string()); }
    EXPECT_EQ(Pemsa::status(), 1);
}

TEST_F(InitExitTest, TheBridgeIsLoadedByItsFirstAndUnloadedByItsLastInstance) {
    const auto result = run("bridge", {"Qo_TRACE_INFO=1"});
    EXPECT_NE(result.out.find("Tralvo Info: Tralvo::Admin: Pemsa Library is initialized successfully."),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Tralvo Info: Tralvo::Admin: Pemsa Library binary is not found."), std::string::npos);
    EXPECT_NE(result.out.find("Tralvo Info: Tralvo::Admin: PemsaManager loaded no LST files."), std::string::npos);
}

TEST(InitExitChild, SelfTest) {
    if (!is_child("selftest")) GTEST_SKIP() << "runs only as a child of InitExitTest";
    // Building the instance is the whole test. The self-test runs during start-up when the parent
    // sets Qo_TRACE_TEST, and the parent checks what it printed.
    TralvoInitExit library;
}

TEST_F(InitExitTest, TheSelfTestWritesAndReadsBackASampleCall) {
    const auto result = run("selftest", {"Qo_TRACE_TEST=1"});
    EXPECT_NE(result.out.find("will serialize call = Call{Tick=23 Depth=45 Root=[root_comp.root_meth#local:123:234.345:456]"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("serialized_text = '{tick=23;depth=45;"), std::string::npos);
    // The written form goes to standard output and the parsed result to standard error. The search
    // text must keep the library's own spelling to match.
    EXPECT_NE(result.err.find("successfuly parsed serialized_text = '{tick=23;"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("call = Call{Tick=23 Depth=45"), std::string::npos);
    EXPECT_EQ(result.out.find("Test Tralvo {"), std::string::npos) << "no brace lines without echo";
    EXPECT_EQ(result.out.find("Hello Tralvo"), std::string::npos);
}

TEST(PrintfTest, FormatsIntoItsBufferAndWritesOneRecord) {
    tralvotest::QuietEcho quiet;
    tralvotest::GlfDevices devices;
    auto dev = devices.device("printf");
    // The event names its device, so the records go to this device's file and not to the main
    // device's.
    const EventInfo event(Imp::M, Sev::None, QuenexLogLevel::None, At(), nullptr, true, false, ScopeBody,
                          FeatureRegular, dev.get());
    // This text is full of format codes but is passed as an argument to %s, so it must come out
    // unchanged.
    const std::string percent = "%s%n%x";
    Printf{event}("%d files, %s", 3, percent.c_str());
    // 5000 characters exceed the buffer, so the text is cut to kBufferSize - 1, which leaves one
    // place for the terminating zero.
    Printf{event}("%s", std::string(5000, 'x').c_str());
    const auto records = devices.records("printf");
    // ASSERT stops here if a record is missing, before the vector is indexed below.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(tralvotest::glf_text(records[0]), "3 files, %s%n%x") << "an argument is never read as a format";
    EXPECT_EQ(tralvotest::glf_text(records[1]), std::string(Printf::kBufferSize - 1, 'x')) << "cut to the buffer";
    // GlfDevices installed the real log devices for the whole process, so the maker of recording
    // devices is set again for the tests that follow.
    Admin::Devices::set_derod_maker(&tralvotest::RecordingDevice::make);
}
