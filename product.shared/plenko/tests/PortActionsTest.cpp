// PortActionsTest.cpp — the port actions loaded by the native action executor, in the engine and
// in the agent, starting the real port tool against loopback sockets that the test holds; and
// the random draw they take their candidates from.
#include <product/plenko/Plenko.h>

#include "PlenkoTestSupport.h"
#include "PortDraw.h"

#include <zavrel/executors/Kelvash.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <HeldPort.h>
#include <LogCapture.h>
#include <ShortAgentWaits.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using testsupport::FreePort;
using testsupport::HeldPort;
using actiontest::RecordingProductContext;

namespace {

const std::wstring kToolFolder = L"C:\\Product\\ui";

TEST(PlenkoPortDraw, CandidatesAreUniformInTheRangeAndNeverInTheReservedBand) {
    struct Case {
        const char* name;
        int first, last;
        std::set<int> expected;  // every port the draw may give (empty: the draw must refuse)
    };
    // The 41 ports from 4510 to 4550 less the 21 of the band leave 20: 4510 to 4519 and 4541 to
    // 4550.
    std::set<int> around;
    for (int p = 4510; p <= 4550; ++p)
        if (p < 4520 || p > 4540) around.insert(p);
    const Case cases[] = {
        {"one port", 6400, 6400, {6400}},
        {"range across the band", 4510, 4550, around},
        {"band edges only", 4519, 4541, {4519, 4541}},
        {"range inside the band", 4520, 4540, {}},
        {"one port of the band", 4530, 4530, {}},
        {"reversed", 7000, 6000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, int> seen;
        for (int i = 0; i < 4000; ++i) {
            const auto port = plenko::DrawPort(c.first, c.last);
            if (c.expected.empty()) {
                ASSERT_FALSE(port.has_value());
                // One refusal settles the row. This leaves the draw loop alone; the check after it
                // skips the statistics, where the empty set would make the share a division by
                // zero.
                break;
            }
            ASSERT_TRUE(port.has_value());
            ASSERT_EQ(c.expected.count(*port), 1u) << *port;
            ++seen[*port];
        }
        if (c.expected.empty()) continue;
        // Uniform: every allowed port turns up, none far more often than its share.
        EXPECT_EQ(seen.size(), c.expected.size());
        // With 20 allowed ports the share is 200 and the limit 200 * 1.6 + 10 = 330; with two
        // ports it is 2000 and 3210. The slack lets random draws pass, while a port that took a
        // second port's share as well would reach about 400 and fail.
        const double share = 4000.0 / static_cast<double>(c.expected.size());
        for (const auto& [port, count] : seen) EXPECT_LT(count, share * 1.6 + 10) << port;
    }
    // Draws in quick succession differ (one seed per process, not one per second).
    std::set<int> quick;
    // The range has 9999 ports, 21 of them in the band, so five equal draws are practically
    // impossible unless the seed repeats.
    for (int i = 0; i < 5; ++i) quick.insert(*plenko::DrawPort(1000, 10998));
    EXPECT_GT(quick.size(), 1u);
}

// Each test gets its own temporary drive C with the action library, the Wendra program and a copy
// of the port tool where the actions look for it. The context decides where an action runs: with
// $product.shortname it runs in the engine, without it in the agent.
class PlenkoPortActions : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path build = testprograms::buildFolder();
        fs::create_directories(drive() / "Zavrel" / "plat64");
        fs::create_directories(drive() / "acts");
        fs::create_symlink(build / "Wendra", drive() / "Zavrel" / "Wendra");
        for (const char* file : {"libPlenko.so", "libTivolt.so", "libNembra.so", "libMorvane.so", "libzavrel_platform.so"})
            fs::create_symlink(build / file, drive() / "acts" / file);
        // The folder is given to the actions as a Windows path, so the host path has to come from
        // the same mapping, and that needs root_ in place; members are constructed before SetUp
        // runs.
        const fs::path tools = platform::toHostPath(kToolFolder);
        fs::create_directories(tools);
        fs::copy_file(build / "Dazzik", tools / "Dazzik");
    }
    fs::path drive() const { return root_.path() / "drives" / "c"; }

    std::shared_ptr<RecordingProductContext> context(bool inEngine, std::map<std::wstring, std::wstring> arguments) {
        arguments[L"$zavrel$folder"] = L"C:\\Zavrel\\";
        arguments[L"$logs.folder"] = L"C:\\logs\\";
        if (inEngine) arguments[L"$product.shortname"] = L"TestProduct";
        // Filled in when the test gives none, so a test can point the action to a folder without
        // the tool or write the path with slashes.
        if (!arguments.count(L"$ui.binary.dir")) arguments[L"$ui.binary.dir"] = kToolFolder;
        return std::make_shared<RecordingProductContext>(std::move(arguments));
    }
    static std::int32_t run(const std::shared_ptr<RecordingProductContext>& c, const wchar_t* entry) {
        return GetKelvash(L"")->ExecuteAction(c, plenkotest::PlenkoAction(entry));
    }
    /// How often the engine's process started the port tool since the capture began.
    std::size_t toolStarts() const {
        // The log grows over the whole test, so callers either count from a fresh fixture or take
        // the difference between two counts.
        const std::string text = log_.text();
        std::size_t count = 0;
        for (auto at = text.find("[validate_Dazzik]appname: "); at != std::string::npos;
             at = text.find("[validate_Dazzik]appname: ", at + 1))
            ++count;
        return count;
    }

    testsupport::TempSystemRoot root_;
    // Takes the path of root_, which therefore has to stay declared above it.
    testsupport::LogCapture log_{root_.path()};
    testsupport::ShortAgentWaits waits_;
};

}  // namespace

TEST_F(PlenkoPortActions, OnePortIsKeptReplacedOrReportedMissingInTheEngineAndTheAgent) {
    HeldPort held;
    const std::wstring free = FreePort();
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        // The range is not used when the proposed port is free: the port's own property stays
        // unwritten and "Property" alone reports success.
        auto c = context(inEngine, {{L"portValue", free}, {L"PropertyId", L"CMS_PORT"}, {L"minRange", L"1000"}, {L"maxRange", L"2000"}});
        ASSERT_EQ(run(c, L"CheckandSetPortInternally"), 0) << c->all();
        EXPECT_EQ(c->properties, (std::map<std::wstring, std::wstring>{{L"Property", L"true"}}));
        EXPECT_TRUE(c->logged(Severity::Info, L"Default port available for CMS_PORT : " + free));

        // Taken: the one port of the range [free, free] is caught.
        c = context(inEngine, {{L"portValue", held.text()}, {L"PropertyId", L"CMS_PORT"}, {L"minRange", free}, {L"maxRange", free}});
        ASSERT_EQ(run(c, L"CheckandSetPortInternally"), 0) << c->all();
        // A range of one port makes the random draw predictable, so the new value can be compared
        // exactly.
        EXPECT_EQ(c->properties, (std::map<std::wstring, std::wstring>{{L"Property", L"true"}, {L"CMS_PORT", free}}));
        EXPECT_TRUE(c->logged(Severity::Info, L"Caught random CMS_PORT : " + free));

        // Taken, and the range holds only the taken port: three attempts, then the failure.
        c = context(inEngine, {{L"portValue", held.text()}, {L"PropertyId", L"CMS_PORT"}, {L"minRange", held.text()}, {L"maxRange", held.text()}});
        EXPECT_EQ(run(c, L"CheckandSetPortInternally"), 1);
        // There is no CMS_PORT entry: after the third miss the action writes the failure flag and
        // no candidate.
        EXPECT_EQ(c->properties, (std::map<std::wstring, std::wstring>{{L"Property", L"false"}}));
        EXPECT_EQ(c->texts(Severity::Error), std::vector<std::wstring>{L"Ports not available for CMS_PORT"});
    }
}

TEST_F(PlenkoPortActions, EachAttemptStartsTheToolOnceAndRefusedRangesStartItNever) {
    HeldPort held;
    const std::wstring free = FreePort();
    auto c = context(true, {{L"portValue", held.text()}, {L"PropertyId", L"P"}, {L"minRange", held.text()}, {L"maxRange", held.text()}});
    EXPECT_EQ(run(c, L"CheckandSetPortInternally"), 1);
    // The capture starts with the fixture, so this is the total of the one run above: 1 + 3 = 4.
    // The candidate is the held port each time.
    EXPECT_EQ(toolStarts(), 4u) << "the default port and three candidates";

    struct Range {
        const wchar_t* min;
        const wchar_t* max;
    };
    // Each range is refused before a candidate is tested: reversed, starting at 0, reaching past
    // 65535, wholly inside the band 4520 to 4540, empty, and not a number.
    for (const Range& r : {Range{L"2000", L"1000"}, Range{L"0", L"10"}, Range{L"60000", L"70000"}, Range{L"4520", L"4540"},
                           Range{L"", L""}, Range{L"abc", L"99"}}) {
        SCOPED_TRACE(platform::toUtf8(std::wstring(r.min) + L"-" + r.max));
        // Taken afresh in each round because the captured log keeps the starts of the earlier
        // rounds.
        const std::size_t before = toolStarts();
        c = context(true, {{L"portValue", held.text()}, {L"PropertyId", L"P"}, {L"minRange", r.min}, {L"maxRange", r.max}});
        EXPECT_EQ(run(c, L"CheckandSetPortInternally"), 1);
        EXPECT_EQ(c->properties, (std::map<std::wstring, std::wstring>{{L"Property", L"false"}}));
        EXPECT_TRUE(c->logged(Severity::Error, L"Ports not available for P"));
        EXPECT_EQ(toolStarts(), before + 1) << "only the default port was tested";
    }

    // A proposed port of the agent's band is taken without asking the tool; a "/" folder works.
    const std::size_t before = toolStarts();
    c = context(true, {{L"portValue", L"4530"}, {L"PropertyId", L"P"}, {L"minRange", free}, {L"maxRange", free},
                       {L"$ui.binary.dir", L"C:/Product/ui"}});
    EXPECT_EQ(run(c, L"CheckandSetPortInternally"), 0) << c->all();
    EXPECT_EQ(c->properties[L"P"], free);
    // The one start is for the replacement; 4530 itself cost none.
    EXPECT_EQ(toolStarts(), before + 1);
}

TEST_F(PlenkoPortActions, FourServerPortsAreWrittenTogetherOrNotAtAll) {
    HeldPort held;
    const std::wstring ports[] = {FreePort(), FreePort(), FreePort()};
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        // No range is passed, so the replacement for the held norsaPort comes from the action's
        // own range, checked below as 1000 to 10998 without the band.
        auto c = context(inEngine, {{L"cmsPort", ports[0]}, {L"norsaPort", held.text()}, {L"quarmdbPort", ports[1]}, {L"wacsPort", ports[2]}});
        ASSERT_EQ(run(c, L"SetPortsInternally"), 0) << c->all();
        // Fatal, because the [] reads below would add missing names to the map and std::stoi
        // throws on an empty text.
        ASSERT_EQ(c->properties.size(), 4u);
        EXPECT_EQ(c->properties[L"CMSPort"], ports[0]);
        EXPECT_EQ(c->properties[L"QuarmdbPort"], ports[1]);
        EXPECT_EQ(c->properties[L"WACSPort"], ports[2]);
        const int replaced = std::stoi(c->properties[L"NorsaPort"]);
        EXPECT_TRUE(replaced >= 1000 && replaced <= 10998 && (replaced < 4520 || replaced > 4540)) << replaced;
        EXPECT_TRUE(c->logged(Severity::Info, L"Caught random NorsaPort : " + std::to_wstring(replaced)));

        // No tool: nothing is free, the first port fails and none of the four is written.
        c = context(inEngine, {{L"cmsPort", ports[0]}, {L"norsaPort", ports[1]}, {L"quarmdbPort", ports[2]}, {L"wacsPort", ports[2]},
                               {L"$ui.binary.dir", L"C:\\Elsewhere"}});
        // quarmdbPort and wacsPort share one value here without effect, since the run ends at
        // cmsPort.
        EXPECT_EQ(run(c, L"SetPortsInternally"), 1);
        EXPECT_TRUE(c->properties.empty());
        EXPECT_EQ(c->texts(Severity::Error), std::vector<std::wstring>{L"Ports not available for CMSPort"});
    }
}

TEST_F(PlenkoPortActions, AnExceptionEndsTheActionWithItsNameAndAFailure) {
    auto c = context(true, {{L"portValue", FreePort()}});
    c->throwOnArgumentName = L"PropertyId";
    // Called directly, without the executor, so the result and the log lines are the function's
    // own.
    EXPECT_EQ(CheckandSetPortInternally(c), 1);
    EXPECT_EQ(c->properties, (std::map<std::wstring, std::wstring>{{L"Property", L"false"}}));
    EXPECT_EQ(c->texts(Severity::Error), std::vector<std::wstring>{L"CheckandSetPortInternally crashed: argument store is gone"});
    c = context(true, {});
    // wacsPort is read inside the guarded part too, so the exception becomes a log line and result
    // 1 and does not reach the caller.
    c->throwOnArgumentName = L"wacsPort";
    EXPECT_EQ(SetPortsInternally(c), 1);
    EXPECT_EQ(c->texts(Severity::Error), std::vector<std::wstring>{L"SetPortsInternally crashed: argument store is gone"});
    EXPECT_EQ(c.use_count(), 1) << "the action let its context go";
}
