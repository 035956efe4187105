// PortDiscoveryTest.cpp — the simple upgrade's discovery against an older platform posed in a
// temporary system root, with the real port tool testing ports that the test holds busy.
#include <zavrel/uncategorized/SimpleUpgrade.h>

#include "PortDiscovery.h"
#include "SimpleUpgradeTestSupport.h"

#include <HeldPort.h>

#include <platform/MachineFacts.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace uncategorizedtest;
using testsupport::HeldPort;

namespace {

// Two routes lead into the code under test. Some tests call find_unused_port directly with a
// context() and look at its outcome. The others run the whole SimpleUpgradePreparation through
// prepare() and read the properties it wrote. Both judge the search by the tool starts that the
// context recorded. gtest builds a new fixture for each test, so each one begins with a root_ of
// its own and must pose its registry values and files before the action runs.
class PortDiscovery : public testing::Test {
protected:
    // emplace adds the UI folder only when the key is absent, so a folder passed in by a caller
    // would win over kUiFolder.
    static std::shared_ptr<RecordingContext> context(std::map<std::wstring, std::wstring> arguments = {}) {
        arguments.emplace(L"SIMPLEUPGRADE_UI_BINARY_DIR", kUiFolder);
        return std::make_shared<RecordingContext>(std::move(arguments));
    }
    /// The port below a held one: its search tries the held port first.
    static std::wstring below(const HeldPort& held) { return std::to_wstring(held.number() - 1); }
    // The port a search from below(held) should settle on. With 50000 held, the start is 49999,
    // 50000 is tried and found busy, and 50001 is the answer.
    static std::wstring above(const HeldPort& held) { return std::to_wstring(held.number() + 1); }

    // Runs the full action with the UI folder that holds the port tool. The conditions are four
    // fields separated by semicolons, and the last three decide which line's keys are read:
    // "1;true;false;false" reads the 4.0 keys, "1;false;false;true" the 11.5 ones.
    static uncategorizedtest::ActionRun prepare(const std::wstring& conditions) {
        return runAction(SimpleUpgradePreparation,
                         {{L"SIMPLEUPGRADE_CHECK_CONDITIONS", conditions}, {L"SIMPLEUPGRADE_UI_BINARY_DIR", kUiFolder}});
    }

    OlderPlatformRoot root_;
};

}  // namespace

TEST_F(PortDiscovery, SearchSkipsBusyPortsTheAgentBandAndPortsBeyondTheRange) {
    // Has to stay in scope for the whole loop: the real tool finds the port busy only while this
    // object holds it.
    const HeldPort held;
    struct Case {
        const char* name;
        std::wstring start;
        uncategorized::PortSearch outcome;
        std::wstring result;          // "keep": left as given
        std::vector<std::wstring> runs;  // the candidates the tool was started on
    };
    // The start itself is never a candidate; the search begins one above it. That is why 65535 is
    // a valid port with NoneFree as its outcome, while 70000 and 0 are NotAPort. From 4519 the
    // single tool start is for 4541, so 4520 to 4540 are passed over without asking the tool. This
    // case needs 4541 to be free on the machine that runs the test.
    const Case cases[] = {
        {"busy first candidate", below(held), uncategorized::PortSearch::Found, above(held),
         {L"\"C:\\ui\\Dazzik.exe\" " + std::to_wstring(held.number()), L"\"C:\\ui\\Dazzik.exe\" " + above(held)}},
        {"blanks around the number", L" " + below(held) + L" ", uncategorized::PortSearch::Found, above(held),
         {L"\"C:\\ui\\Dazzik.exe\" " + std::to_wstring(held.number()), L"\"C:\\ui\\Dazzik.exe\" " + above(held)}},
        {"not a number", L"abc", uncategorized::PortSearch::NotAPort, L"keep", {}},
        {"empty", L"", uncategorized::PortSearch::NotAPort, L"keep", {}},
        {"two blanks", L"  ", uncategorized::PortSearch::NotAPort, L"keep", {}},
        {"zero", L"0", uncategorized::PortSearch::NotAPort, L"keep", {}},
        {"beyond the range", L"70000", uncategorized::PortSearch::NotAPort, L"keep", {}},
        {"the highest port has no candidate", L"65535", uncategorized::PortSearch::NoneFree, L"keep", {}},
        {"the agent's band is passed over", L"4519", uncategorized::PortSearch::Found, L"4541", {L"\"C:\\ui\\Dazzik.exe\" 4541"}},
    };
    // A new context for each case keeps the recorded tool starts of one case out of the next one's
    // list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ctx = context();
        // The seed tells an untouched result from one that was cleared: every outcome but Found
        // must leave it as it was.
        std::wstring result = L"keep";
        EXPECT_EQ(uncategorized::find_unused_port(ctx, c.start, result), c.outcome) << ctx->all();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(PortToolRuns(*ctx), c.runs);
        // The folder is logged for refused starts too, so this holds in the cases that never reach
        // the tool.
        EXPECT_TRUE(ctx->loggedEnding(Severity::Info, L"[find_unused_port] sUIBinaryDir = C:\\ui\\"));
    }
}

TEST_F(PortDiscovery, NearTheTopOnlyCandidatesUpToTheHighestPortAreTried) {
    const auto ctx = context();
    std::wstring result = L"keep";
    // Only 65531 to 65535 lie above the start, hence at most five tool starts. Which of them are
    // free depends on the machine, so the outcome is not fixed here and only the bounds are
    // checked.
    const auto outcome = uncategorized::find_unused_port(ctx, L"65530", result);
    const auto runs = PortToolRuns(*ctx);
    ASSERT_FALSE(runs.empty());
    EXPECT_LE(runs.size(), 5u);
    for (const auto& run : runs) EXPECT_LE(std::stoi(run.substr(run.rfind(L' ') + 1)), 65535);
    if (outcome == uncategorized::PortSearch::Found) {
        EXPECT_GT(std::stoi(result), 65530);
    }
}

TEST_F(PortDiscovery, APortToolThatCannotStartEndsTheSearchAsAFailure) {
    auto missing = std::make_shared<RecordingContext>(std::map<std::wstring, std::wstring>{{L"SIMPLEUPGRADE_UI_BINARY_DIR", L"C:\\nowhere\\"}});
    std::wstring result = L"keep";
    // A tool that cannot start is told apart from a busy port. If it counted as busy, the search
    // would go on from 6411 through each later candidate and end as NoneFree.
    EXPECT_EQ(uncategorized::find_unused_port(missing, L"6410", result), uncategorized::PortSearch::ToolFailed);
    EXPECT_EQ(result, L"keep");
    EXPECT_EQ(PortToolRuns(*missing).size(), 1u) << "no further start after the tool failed to start";
}

TEST_F(PortDiscovery, FourZeroLineEveryPortAndATemporaryPortAboveIt) {
    // One busy port for each value the 4.0 line reads, so each search has to step over its first
    // candidate and the temporary port differs from the plain port plus one.
    const HeldPort norsa, cms, mysql, connection, redirect, shutdown;
    // The agent's name is also part of the bootstrap file's name: node1 leads to
    // _brivo_node1.bootstrap in BINDIR. Without CADNODE the CMS port could not be looked up.
    SetMachineText(kYarvelInstallerKey, L"CADNODE", L"node1");
    SetMachineText(kYarvelInstallerKey, L"CADPORT", below(norsa));
    SetMachineText(kYarvelSharedKey, L"BINDIR", L"C:\\Yarvel\\bin\\");
    // The CMS port comes from the command line text after "-port:". The trailing " -trace"
    // matters, because a number that ends its line is not taken.
    testsupport::writeFile(root_.drive() / "Yarvel" / "bin" / "_brivo_node1.bootstrap",
                           "[node1.cms]\r\n"
                           "Command=cms.exe -name node1.cms -port: " + platform::toUtf8(below(cms)) + " -trace\r\n");
    SetMachineText(MySqlKey(L"Yarvel 4.0"), L"Port", below(mysql));
    // Tomcat's connection port comes from the registry, while the redirect and shutdown ports come
    // from conf\server.xml below Path. The Connector's own port 8080 in that file must therefore
    // not turn up in any property.
    SetMachineText(TomcatKey(L"Yarvel 4.0"), L"ConnectionPort", below(connection));
    SetMachineText(TomcatKey(L"Yarvel 4.0"), L"Path", L"C:\\Tomcat\\");
    testsupport::writeFile(root_.drive() / "Tomcat" / "conf" / "server.xml",
                           "<?xml version='1.0' encoding='utf-8'?>\n"
                           "<Server port=\"" + platform::toUtf8(below(shutdown)) + "\" shutdown=\"SHUTDOWN\">\n"
                           "  <Service name=\"Catalina\">\n"
                           "    <Connector port=\"8080\" protocol=\"HTTP/1.1\" redirectPort=\"" + platform::toUtf8(below(redirect)) + "\" />\n"
                           "  </Service>\n</Server>\n");

    const auto run = prepare(L"1;true;false;false");
    ASSERT_EQ(run.result, 0) << run.context->all();
    EXPECT_EQ(run.useCountAfter, 1);
    // The complete set of properties, compared as a whole below, so an extra one fails the test as
    // much as a missing one. The CMS port has a temporary twin but no simpleupgrade_cms_port. The
    // spelling "connecton" belongs to the property names the action writes and has to stay.
    const std::map<std::wstring, std::wstring> expected{
        {L"NorsaName", L"node1"}, {L"simpleupgrade_norsa_name", L"node1"},
        {L"NorsaPort", below(norsa)}, {L"simpleupgrade_norsa_port", below(norsa)}, {L"simpleupgrade_norsa_temp_port", above(norsa)},
        {L"CMSPort", below(cms)}, {L"simpleupgrade_cms_temp_port", above(cms)},
        {L"MySQLPort", below(mysql)}, {L"simpleupgrade_mysql_port", below(mysql)}, {L"simpleupgrade_mysql_temp_port", above(mysql)},
        {L"TomcatConnectionPort", below(connection)}, {L"simpleupgrade_tomcat_port_connecton", below(connection)},
        {L"simpleupgrade_tomcat_temp_port_connecton", above(connection)},
        {L"TomcatRedirectPort", below(redirect)}, {L"simpleupgrade_tomcat_port_redirect", below(redirect)},
        {L"simpleupgrade_tomcat_temp_port_redirect", above(redirect)},
        {L"TomcatShutdownPort", below(shutdown)}, {L"simpleupgrade_tomcat_port_shutdown", below(shutdown)},
        {L"simpleupgrade_tomcat_temp_port_shutdown", above(shutdown)},
    };
    EXPECT_EQ(run.context->properties, expected);
    // Six ports with two starts each: the held port, then the one above it.
    EXPECT_EQ(PortToolRuns(*run.context).size(), 12u) << "each busy port once, then the free one above it";
    for (const wchar_t* line : {L"[SimpleUpgradePreparation] Running", L"[resolve_norsa] starts", L"  CADNODE = node1",
                                L"[resolve_tomcat_server_xml] done", L"[resolve_tomcat] done", L"[SimpleUpgradePreparation] Done"})
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, line)) << platform::toUtf8(line);
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"  sShutdownPort = " + below(shutdown)));
}

TEST_F(PortDiscovery, EachLineReadsItsOwnKeys) {
    // Two different ports under the two keys, so the published value shows which key was read.
    const HeldPort older, newer;
    SetMachineText(MySqlKey(L"Yarvel 4.0"), L"Port", below(older));
    SetMachineText(MySqlKey(L"11.5"), L"Port", below(newer));
    // The second and third flags both lead to the 4.0 key and the fourth to the 11.5 key. The last
    // case sets the third and fourth together: the older key wins, and TRUE in capitals counts as
    // true.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"1;true;false;false", below(older)},
        {L"1;false;true;false", below(older)},
        {L"1;false;false;true", below(newer)},
        {L"1;false;TRUE;true", below(older)},
    };
    for (const auto& [conditions, port] : cases) {
        SCOPED_TRACE(platform::toUtf8(conditions));
        const auto run = prepare(conditions);
        EXPECT_EQ(run.result, 0) << run.context->all();
        EXPECT_EQ(run.context->properties[L"MySQLPort"], port);
    }
}

TEST_F(PortDiscovery, MissingOrMalformedValuesCountAsMissing) {
    SetMachineText(kYarvelInstallerKey, L"CADNODE", L"node1");
    // Stays in place for every case below, so the agent's port is malformed throughout.
    SetMachineText(kYarvelInstallerKey, L"CADPORT", L"not a port");
    SetMachineText(kYarvelSharedKey, L"BINDIR", L"C:\\Yarvel\\bin\\");
    SetMachineText(TomcatKey(L"Yarvel 4.0"), L"Path", L"C:\\Tomcat\\");
    // The file exists and is readable but names no port, which is a different case from Tomcat not
    // being installed.
    testsupport::writeFile(root_.drive() / "Tomcat" / "conf" / "server.xml", "<Server>\n</Server>\n");
    const fs::path bootstrap = root_.drive() / "Yarvel" / "bin" / "_brivo_node1.bootstrap";
    const std::wstring computer = platform::computerName();
    struct Case {
        const char* name;
        std::wstring conditions;
        std::string bootstrap;   // 4.0 line
        std::wstring member;     // 11.5 line: the cluster value of this computer
        std::wstring cmsPort;
    };
    // 6400 is the fallback whenever no usable port is found. The option is matched without regard
    // to case, so "-PORT: 6410 -TRACE" gives 6410, yet "-port: 6410" at the end of its line falls
    // back. A cluster member is split at the semicolon: host1;6410 gives 6410, and a blank second
    // part gives 6400.
    const Case cases[] = {
        {"no CMS line with a port", L"1;true;false;false", "[node1.cms]\nCommand=cms.exe -name node1.cms\n", L"", L"6400"},
        {"a CMS port that is no number", L"1;true;false;false", "Command=cms.exe -port: abc -trace\n", L"", L"6400"},
        {"a CMS port at the end of its line", L"1;true;false;false", "Command=cms.exe -port: 6410\n", L"", L"6400"},
        {"a CMS port in capitals", L"1;true;false;false", "COMMAND=CMS.EXE -PORT: 6410 -TRACE\n", L"", L"6410"},
        {"a member value without a port", L"1;false;false;true", "", L"host1", L"6400"},
        {"a member value with a port", L"1;false;false;true", "", L"host1;6410", L"6410"},
        {"a member value with a blank port", L"1;false;false;true", "", L"host1; ", L"6400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sources are rewritten each time, the one not under test with empty text, so nothing
        // from the case before can supply the port.
        testsupport::writeFile(bootstrap, c.bootstrap);
        SetMachineText(kClusterKey, L"@" + computer, c.member);
        const auto run = prepare(c.conditions);
        EXPECT_EQ(run.result, 0) << run.context->all();
        EXPECT_EQ(run.context->properties[L"CMSPort"], c.cmsPort);
        const auto runs = PortToolRuns(*run.context);
        // Guards front() below. As a fatal check it also ends the whole test, not just this case.
        ASSERT_FALSE(runs.empty());
        // The first start must belong to the CMS port: 6400 gives 6401 and 6410 gives 6411. Later
        // starts are left open, since 6401 may be busy on the machine.
        EXPECT_EQ(runs.front(), L"\"C:\\ui\\Dazzik.exe\" " + std::to_wstring(std::stoi(c.cmsPort) + 1));
        // A port that is no number is not published, and starts no search of its own.
        EXPECT_EQ(run.context->properties.count(L"NorsaPort"), 0u);
        // count() is used because operator[] would insert the very entry whose absence is being
        // checked.
        EXPECT_EQ(run.context->properties.count(L"simpleupgrade_norsa_temp_port"), 0u);
        if (c.conditions == L"1;true;false;false") {
            EXPECT_EQ(run.context->properties[L"NorsaName"], L"node1");
            // Tomcat's ports are written even when its configuration holds none, with no temporary port.
            EXPECT_EQ(run.context->properties.at(L"TomcatRedirectPort"), L"");
            // at() throws for a missing key, so this proves the property was written and left
            // empty, not merely left out.
            EXPECT_EQ(run.context->properties.at(L"simpleupgrade_tomcat_temp_port_shutdown"), L"");
        }
    }
}

TEST_F(PortDiscovery, NothingInstalledPublishesNothingButTheDefaultCmsPort) {
    // With no CADNODE the 4.0 line does not even fall back to 6400, and still the action succeeds.
    const auto run = prepare(L"1;true;false;false");
    EXPECT_EQ(run.result, 0) << run.context->all();
    // Without the agent's name the bootstrap file cannot be found: the CMS resolver stops early.
    EXPECT_TRUE(run.context->properties.empty());
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[resolve_cms_from_bootstrap] the server agent's name cannot be found"));
    // The 11.5 line does not need the agent's name for the CMS port, so the same empty machine
    // gets the default here.
    const auto cluster = prepare(L"1;false;false;true");
    EXPECT_EQ(cluster.result, 0) << cluster.context->all();
    EXPECT_EQ(cluster.context->properties[L"CMSPort"], L"6400");
}

TEST_F(PortDiscovery, APortWithoutAFreeTemporaryPortFailsThePreparation) {
    SetMachineText(kYarvelInstallerKey, L"CADPORT", L"6410");
    // The port tool is not where the seeds say: every port counts as busy.
    const auto run = runAction(SimpleUpgradePreparation,
                               {{L"SIMPLEUPGRADE_CHECK_CONDITIONS", L"1;true;false;false"}, {L"SIMPLEUPGRADE_UI_BINARY_DIR", L"C:\\gone\\"}});
    // One failed search fails the action, but not at once: the port that was read is still
    // published and the closing "Done" line is still logged.
    EXPECT_EQ(run.result, 1) << run.context->all();
    EXPECT_EQ(run.context->properties[L"NorsaPort"], L"6410");
    EXPECT_EQ(run.context->properties[L"simpleupgrade_norsa_temp_port"], L"");
    EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[SimpleUpgradePreparation] Done"));

    // The second way to have no temporary port: the tool is in place this time, but 65535 leaves
    // no candidate above it.
    SetMachineText(kYarvelInstallerKey, L"CADPORT", L"65535");
    const auto top = prepare(L"1;true;false;false");
    EXPECT_EQ(top.result, 1) << top.context->all();
    EXPECT_TRUE(top.context->loggedEnding(Severity::Info, L"[find_unused_port] no free port above 65535"));
}
