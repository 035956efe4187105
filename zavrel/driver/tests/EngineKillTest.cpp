// EngineKillTest.cpp — whole engine sessions killed with SIGKILL at lines of their log, then
// recovered as a user would: an install, a rolled-back install, an upgrade and an uninstall of
// the sample package through `setup`, in a temporary system root, with the package's DU bundle
// actions as journal entries (tests/programs/JournalBundles.cpp). The rolled-back install runs on
// a machine that refuses the server's bundle: its install action asks for the rollback, in every
// session of the scenario, the recovery too.
//
// A session (setup, the engines, the agents: one process group) is killed right after the
// chosen line of its engine log is written (tests/programs/KillAtLogLine.cpp, preloaded). The
// recovery is the one a user is told to make:
//   - the install root's manifest holds the scenario's transaction, not committed: a run is
//     pending, and "<root>\setup.exe -q -resume <product>" resumes it;
//   - an install or upgrade whose transaction committed while the engine still records a run
//     in progress on the root ("LastTransactionPath"): the same resume, which finishes what the
//     run left; once the record is gone nothing is pending and nothing is run;
//   - an uninstall whose install root and installer key are gone: nothing is pending;
//   - anything else (killed before the transaction was recorded, after a rollback, or after an
//     uninstall committed): the same command again.
// Every kill point must end as the session that was never killed ends: the same exit code,
// manifests (sqlite3 dumps, transaction times aside), inventory, files of the install root (its
// log folders aside), registry values and keys, restart records, journal of completed action
// runs (an action run again right after it completed counts once), nothing left in the user's
// temporary folder but log folders (no engine copy, no handed-over properties), and the
// recovery's errors and warnings file beside its log when the session never killed wrote one. (A
// session whose transaction was rolled back and that is run again runs its actions again.) The
// recovery logs no Error line that the session never killed does not log too.
// One value may differ: the server port that the product's port check keeps when it is free and
// otherwise draws from its range, per run; it must be a port of that range in both.
//
// By default a few lines per scenario are tried, chosen by what they mark (before the
// transaction, inside an action, right after the commit, while the root is removed, at the
// end); ZAVREL_TEST_KILL_STRIDE=k tries every k-th line of the session's log (1: every line).
#include <zavrel/driver/FailedActionsFile.h>

#include <zavrel/shared/Path.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <SourceTree.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>
#include <RunProgram.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProduct = "quenex.reports-4.0-core-nu";
const std::string kRootWindows = "C:\\Program Files\\Quenex Vormil\\Reports\\";
// The two facts of the machine that the sample's prerequisites read and the engine does not
// work out itself.
const std::string kMachineFacts = " '$os.is64bit=true' '$os.freespace.installdir=enough'";
const std::string kFixedRoot = " 'InstallDir=" + kRootWindows + "' '_$IsRootDirFinalized=true'";

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

/// What a finished session leaves behind.
struct EndState {
    int code = -1;
    std::string mainDump;
    std::string workingDump;
    std::string inventory;
    std::string rootFiles;
    std::string registry;
    std::string temp;
    std::vector<std::string> journal;  ///< completed action runs, a run repeated at once counted once
};

/// One scenario: the command of its session and what its uninterrupted run ends with.
struct Scenario {
    const char* name;
    std::string command;                   ///< a shell text run in the system root
    bool installedFirst;                   ///< starts from the product's first revision installed
    bool commitEndsIt;                     ///< install or upgrade: nothing is pending once its record is gone
    bool removesTheRoot;                   ///< uninstall: nothing is pending once the root and its keys are gone
    std::vector<std::string> markers;      ///< the default kill points: first log line holding each text
    std::vector<std::string> journal;      ///< completed action runs of the uninterrupted session
    int code;                              ///< its exit code
    std::string environment = {};          ///< variables of the machine for every session of the scenario
};

class EngineKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path built = testprograms::buildFolder().parent_path() / "packages" / "Sample";
        ASSERT_TRUE(fs::is_directory(built)) << built;
        // The media of both revisions, each with the journal actions as its bundle library.
        for (const auto& [folder, overlay] : {std::pair{"Sample", ""}, std::pair{"Sample2", "upgrade"}}) {
            const fs::path package = host("Packages") / folder;
            fs::create_directories(package.parent_path());
            fs::copy(built, package, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            if (*overlay != '\0')
                fs::copy(testsupport::sourceTreeFolder() / "samples" / overlay, package,
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            const fs::path actions = package / "dunit/setup.core-4.0-core-nu/actions";
            fs::create_directories(actions);
            fs::remove(actions / "libSketto.so");  // the framework library the package carries
            fs::create_symlink(testprograms::buildFolder() / "libzavrel_test_journal_bundles.so",
                               actions / "libSketto.so");
        }
        fs::create_directories(userTemp());
    }

    fs::path host(const std::string& relative) const { return root.path() / "drives/c" / relative; }
    fs::path installRoot() const { return host("Program Files/Quenex Vormil/Reports"); }
    fs::path userTemp() const { return platform::toHostPath(PocoWrapper::Path::temp()); }
    fs::path journalFile() const { return root.path() / "journal.txt"; }
    fs::path snapshot() const { return root.path() / "snapshot"; }

    static std::string setupOf(const char* package) {
        return "'C:\\Packages\\" + std::string(package) + "\\setup'";
    }

    /// Runs a session in a process group of its own, started in the root of drive C (killed
    /// whole at line `killAt` of its engine log when above 0); answers its exit code.
    int runSession(const std::string& command, long killAt = 0, const std::string& variables = "") {
        std::string environment = "ZAVREL_TEST_JOURNAL=" + quoted(journalFile());
        if (!variables.empty()) environment += " " + variables;
        if (killAt > 0) {
            // The preloaded library comes before the sanitizer's runtime in a sanitizer build.
            const char* asan = std::getenv("ASAN_OPTIONS");
            environment += " LD_PRELOAD=" + quoted(testprograms::buildFolder() / "libzavrel_test_kill_at_log_line.so") +
                           " ZAVREL_TEST_KILL_AT_LOG_LINE=" + std::to_string(killAt) + " ASAN_OPTIONS='" +
                           (asan != nullptr ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0'";
        }
        const std::string full = "cd " + quoted(host("")) + " && env " + environment + " setsid -w sh -c " +
                                 shellQuoted(hostCommand(command)) + " > " + quoted(root.path() / "session.out") +
                                 " 2>&1";
        const int status = std::system(full.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    /// The command with the Windows program path of `setup` mapped to its host path.
    std::string hostCommand(const std::string& command) const {
        std::string text = command;
        const std::regex program("'(C:\\\\[^']*\\\\(setup|setup\\.exe))'");
        std::smatch match;
        if (std::regex_search(text, match, program))
            text.replace(match.position(1), match.length(1),
                         platform::toHostPath(PocoWrapper::toWide(match[1].str())).string());
        return text;
    }
    static std::string shellQuoted(const std::string& text) {
        std::string out = "'";
        for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }

    /// The newest engine log file of the machine; empty when there is none.
    fs::path newestLogFile() const {
        fs::path newest;
        for (const auto& entry : fs::recursive_directory_iterator(root.path() / "drives"))
            if (entry.path().filename() == "zavrel.log" &&
                (newest.empty() || fs::last_write_time(entry.path()) > fs::last_write_time(newest)))
                newest = entry.path();
        return newest;
    }

    /// Whether the newest session wrote its errors and warnings file beside its engine log.
    bool newestSessionWroteErrorsFile() const {
        const fs::path log = newestLogFile();
        return !log.empty() && fs::exists(log.parent_path() / "ErrorsAndWarnings.log");
    }

    /// The newest engine log of the machine, with its number of lines.
    std::pair<std::string, long> newestLog() const {
        const fs::path newest = newestLogFile();
        const std::string text = newest.empty() ? std::string() : testsupport::readFile(newest);
        return {text, static_cast<long>(std::count(text.begin(), text.end(), '\n'))};
    }

    /// The number of the first line of the log that holds the text; 0 when none does.
    static long lineHolding(const std::string& log, const std::string& text) {
        const auto at = log.find(text);
        return at == std::string::npos ? 0 : 1 + std::count(log.begin(), log.begin() + at, '\n');
    }

    /// The line of the session's log that holds `marker` when it runs uninterrupted from the
    /// machine as it is; the machine is as it was afterwards (save, run, restore).
    long lineOfUninterrupted(const std::string& command, const std::string& marker) {
        save();
        const int code = runSession(command);
        const std::string log = newestLog().first;
        restore();
        EXPECT_NE(code, 128 + 9) << testsupport::readFile(root.path() / "session.out");
        const long line = lineHolding(log, marker);
        EXPECT_GT(line, 0) << "no line holds: " << marker << "\n" << log;
        return line;
    }

    /// The texts of a log's Error lines ("<time> Error: <text>", each line ending in CR LF).
    static std::set<std::string> errorLines(const std::string& log) {
        static const std::regex error("^[0-9:.]+ Error: (.*)$");
        std::set<std::string> texts;
        std::istringstream lines(log);
        std::smatch match;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (std::regex_match(line, match, error)) texts.insert(match[1].str());
        }
        return texts;
    }

    std::string sqlite(const fs::path& database, const std::string& statement) const {
        if (!fs::exists(database)) return "<none>";
        return testprograms::shellOutput("sqlite3 " + quoted(database) + " " + shellQuoted(statement) + " 2>&1");
    }

    /// The manifest's dump with the server port that the port check chose replaced by "<port>";
    /// a chosen port outside the check's range stays as it is, and so differs.
    static std::string withoutChosenPort(const std::string& dump) {
        const std::regex port("('reports\\.server-4\\.0-core','serverport',')(64[0-9][0-9])'");
        return std::regex_replace(dump, port, "$1<port>'");
    }

    EndState collect(int code) const {
        EndState state;
        state.code = code;
        const std::regex time("(INSERT INTO DUTransaction VALUES\\([0-9]+,)[0-9]+,");
        const fs::path data = installRoot() / "InstallData";
        state.mainDump = withoutChosenPort(std::regex_replace(sqlite(data / "Nembra.sqlite", ".dump"), time, "$1<time>,"));
        state.workingDump = withoutChosenPort(sqlite(data / "WorkingManifest.sqlite", ".dump"));
        state.inventory = testsupport::readFile(data / "inventory.txt");
        std::set<std::string> files;
        if (fs::exists(installRoot())) {
            for (auto it = fs::recursive_directory_iterator(installRoot()); it != fs::recursive_directory_iterator(); ++it) {
                const std::string relative = fs::relative(it->path(), installRoot()).generic_string();
                if (relative == "InstallData/logs") {
                    it.disable_recursion_pending();  // the sessions' log folders
                    continue;
                }
                const std::string name = it->path().filename().string();
                // The manifests are compared by their dumps; a journal or WAL file comes and goes.
                if (name.find(".sqlite") != std::string::npos) continue;
                std::string line = relative;
                if (it->is_symlink()) line += " -> " + fs::read_symlink(it->path()).string();
                else if (it->is_regular_file()) line += " " + std::to_string(it->file_size());
                files.insert(line);
            }
        }
        for (const auto& line : files) state.rootFiles += line + "\n";
        state.registry = sqlite(
            root.path() / "machine.sqlite",
            "WITH RECURSIVE k(id, path) AS (SELECT id, name FROM registry_keys WHERE parent = 0 UNION ALL "
            "SELECT r.id, k.path || '\\' || r.name FROM registry_keys r JOIN k ON r.parent = k.id) "
            "SELECT 'key ' || path FROM k UNION ALL "
            "SELECT 'value ' || k.path || '\\' || v.name || '=' || v.data FROM registry_values v JOIN k ON v.key = k.id "
            "UNION ALL SELECT DISTINCT 'delete at restart ' || path FROM restart_deletes "
            "UNION ALL SELECT 'restart asked by ' || requested_by FROM restart_requests ORDER BY 1;");
        // The user's temporary folder holds the sessions' log folders (named by their start
        // time) and nothing else.
        const std::regex logFolder("[0-9]{4}(\\.[0-9]{2}){5}([._][0-9]+)?");
        std::set<std::string> temp;
        for (const auto& entry : fs::directory_iterator(userTemp()))
            if (!std::regex_match(entry.path().filename().string(), logFolder))
                temp.insert(entry.path().filename().string());
        for (const auto& name : temp) state.temp += name + "\n";
        std::ifstream in(journalFile());
        for (std::string line; std::getline(in, line);)
            if (line.size() > 4 && line.compare(line.size() - 4, 4, " end") == 0 &&
                (state.journal.empty() || state.journal.back() != line))
                state.journal.push_back(line);
        return state;
    }

    /// The machine as a scenario starts it: the system root's records, the install root and
    /// the user's temporary folder as saved by save(), no journal.
    void restore() {
        for (const char* entry : {"machine.sqlite", "machine.sqlite-wal", "machine.sqlite-shm"}) {
            fs::remove(root.path() / entry);
            if (fs::exists(snapshot() / entry)) fs::copy_file(snapshot() / entry, root.path() / entry);
        }
        fs::remove_all(installRoot());
        if (fs::exists(snapshot() / "root")) copyTree(snapshot() / "root", installRoot());
        fs::remove_all(userTemp());
        fs::create_directories(userTemp());
        fs::remove(journalFile());
    }
    void save() {
        fs::remove_all(snapshot());
        fs::create_directories(snapshot());
        for (const char* entry : {"machine.sqlite", "machine.sqlite-wal", "machine.sqlite-shm"})
            if (fs::exists(root.path() / entry)) fs::copy_file(root.path() / entry, snapshot() / entry);
        if (fs::exists(installRoot())) copyTree(installRoot(), snapshot() / "root");
    }
    /// A copy of the tree in which the large files (the engine's programs, never written in
    /// place) are links to the same files; links stay links.
    static void copyTree(const fs::path& from, const fs::path& to) {
        fs::create_directories(to);
        for (const auto& entry : fs::directory_iterator(from)) {
            const fs::path target = to / entry.path().filename();
            if (entry.is_symlink()) fs::copy_symlink(entry.path(), target);
            else if (entry.is_directory()) copyTree(entry.path(), target);
            else if (entry.file_size() > (1u << 20) && entry.path().extension() != ".sqlite")
                fs::create_hard_link(entry.path(), target);
            else fs::copy_file(entry.path(), target);
        }
    }

    /// The command that resumes the run recorded on the install root, as a user is told to.
    static std::string resumeCommand() { return "'" + kRootWindows + "setup.exe' -q -resume " + kProduct + kMachineFacts; }

    /// Which transactions the install root's manifest holds: "0" or "1" (committed) for each,
    /// oldest first.
    std::string transactions() const {
        const fs::path manifest = installRoot() / "InstallData/Nembra.sqlite";
        if (!fs::exists(manifest)) return "";
        std::string text = sqlite(manifest, "SELECT committed FROM DUTransaction ORDER BY pk;");
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        return text;
    }
    /// The engine's record of a run in progress ("LastTransactionPath"), read from the machine's
    /// database as it is on disk (this process's own registry connection would still see the
    /// database of before the last restore).
    bool engineRecordsARun() const {
        return sqlite(root.path() / "machine.sqlite",
                      "SELECT count(*) FROM registry_values WHERE folded = 'LASTTRANSACTIONPATH';") == "1\n";
    }

    /// Whether the installiverse's installer key is still there.
    bool installerKeyExists() const {
        return sqlite(root.path() / "machine.sqlite",
                      "SELECT count(*) FROM registry_keys WHERE folded = 'QUENEX.SUITE-4.0';") == "1\n";
    }

    /// Runs the scenario uninterrupted, then killed at each chosen line and recovered; every
    /// kill point must end as the uninterrupted session does.
    void killEverywhere(const Scenario& scenario) {
        if (scenario.installedFirst) {
            ASSERT_EQ(runSession(setupOf("Sample") + " -q" + kMachineFacts), 0)
                << testsupport::readFile(root.path() / "session.out");
        }
        save();
        const std::string before = transactions();
        const std::string resume = resumeCommand();

        restore();
        const EndState reference = collect(runSession(scenario.command, 0, scenario.environment));
        const auto [referenceLog, lines] = newestLog();
        const bool referenceErrorsFile = newestSessionWroteErrorsFile();
        EXPECT_EQ(reference.code, scenario.code) << testsupport::readFile(root.path() / "session.out");
        EXPECT_EQ(reference.journal, scenario.journal);
        EXPECT_EQ(reference.temp, "");
        EXPECT_EQ(reference.rootFiles.find("InstallData/tmp/"), std::string::npos) << reference.rootFiles;
        ASSERT_GT(lines, 100) << referenceLog;

        std::vector<long> points;
        const char* strideText = std::getenv("ZAVREL_TEST_KILL_STRIDE");
        if (strideText != nullptr) {
            const long stride = std::max(1L, std::atol(strideText));
            for (long line = 1; line <= lines; line += stride) points.push_back(line);
        } else {
            for (const auto& marker : scenario.markers) {
                const long line = lineHolding(referenceLog, marker);
                EXPECT_GT(line, 0) << "no line holds: " << marker;
                if (line > 0) points.push_back(line);
            }
        }

        const std::set<std::string> referenceErrors = errorLines(referenceLog);
        int consistent = 0;
        for (const long line : points) {
            restore();
            (void)runSession(scenario.command, line, scenario.environment);
            const std::string killedLog = newestLog().first;
            const std::string recorded = transactions();
            const bool scenarioRecorded = recorded.size() > before.size();
            const bool pending = scenarioRecorded && recorded.back() == '0';
            const bool committed = scenarioRecorded && recorded.back() == '1';
            std::string recovery = "none";
            int code = reference.code;  // nothing is pending: the session's end is the one never killed
            const bool removed = scenario.removesTheRoot && !fs::exists(installRoot()) && !installerKeyExists();
            if (pending || (scenario.commitEndsIt && committed && engineRecordsARun())) {
                recovery = "resume";
                code = runSession(resume, 0, scenario.environment);
            } else if (!(scenario.commitEndsIt && committed) && !removed) {
                recovery = "the same command";
                code = runSession(scenario.command, 0, scenario.environment);
            }
            const EndState after = collect(code);
            const std::string killedAt = killedLog.empty() ? std::string() : killedLog.substr(killedLog.rfind('\n', killedLog.size() - 2) + 1);
            SCOPED_TRACE(std::string(scenario.name) + ": killed at log line " + std::to_string(line) + " (" +
                         killedAt.substr(0, killedAt.find('\n')) + "), recovered by " + recovery);
            EXPECT_EQ(after.code, reference.code) << testsupport::readFile(root.path() / "session.out");
            EXPECT_EQ(after.mainDump, reference.mainDump);
            EXPECT_EQ(after.workingDump, reference.workingDump);
            EXPECT_EQ(after.inventory, reference.inventory);
            EXPECT_EQ(after.rootFiles, reference.rootFiles);
            EXPECT_EQ(after.registry, reference.registry);
            EXPECT_EQ(after.temp, reference.temp);
            // The same command after the session's transaction was rolled back starts over: its
            // actions run (and are rolled back) once more.
            std::vector<std::string> twice = reference.journal;
            twice.insert(twice.end(), reference.journal.begin(), reference.journal.end());
            const bool journalOk = after.journal == reference.journal ||
                                   (recovery == "the same command" && after.journal == twice);
            EXPECT_TRUE(journalOk) << testing::PrintToString(after.journal);
            std::set<std::string> newErrors;
            // A recovery writes the errors and warnings file as the session never killed does.
            const bool errorsFileOk = recovery == "none" || newestSessionWroteErrorsFile() == referenceErrorsFile;
            EXPECT_TRUE(errorsFileOk) << "the recovery's log folder " << (referenceErrorsFile ? "lacks" : "holds")
                                      << " ErrorsAndWarnings.log";
            if (recovery != "none") {
                const std::string recoveryLog = newestLog().first;
                for (const auto& text : errorLines(recoveryLog))
                    if (referenceErrors.count(text) == 0) newErrors.insert(text);
                EXPECT_TRUE(newErrors.empty()) << testing::PrintToString(newErrors);
            }
            if (after.code == reference.code && after.mainDump == reference.mainDump &&
                after.workingDump == reference.workingDump && after.inventory == reference.inventory &&
                after.rootFiles == reference.rootFiles && after.registry == reference.registry &&
                after.temp == reference.temp && journalOk && errorsFileOk && newErrors.empty())
                ++consistent;
        }
        std::printf("  %s: %ld log lines, %zu kill points, %d ended as the session never killed\n", scenario.name, lines,
                    points.size(), consistent);
        EXPECT_EQ(static_cast<std::size_t>(consistent), points.size());
    }

    testsupport::TempSystemRoot root;
};

// The markers: before the transaction is recorded (the manifest opened, the DUs being cached),
// inside an action, right after the commit (the pruning of the cache), while the third product
// sequence shows its page, and once the run's record is gone (its last lines).
class EngineKillInstallTest : public EngineKillTest {};
class EngineKillRollbackTest : public EngineKillTest {};
class EngineKillUpgradeTest : public EngineKillTest {};
class EngineKillUninstallTest : public EngineKillTest {};
class EngineKillFailedActionTest : public EngineKillTest {};

}  // namespace

TEST_F(EngineKillInstallTest, AnInstallKilledAtAnyLineEndsAsIfNeverKilled) {
    killEverywhere({.name = "install",
                    .command = setupOf("Sample") + " -q" + kMachineFacts,
                    .installedFirst = false,
                    .commitEndsIt = true,
                    .removesTheRoot = false,
                    .markers = {"Opening manifest...", "Cache: copying files from: ",
                                "Journal: InstallDUBundle-reports.server.msi begin", "** UNCACHING DUs...",
                                "Showing dialog: ShowInstallComplete.dialog", "Exiting Windows wmain function"},
                    .journal = {"InstallDUBundle-reports.common.msi end", "InstallDUBundle-reports.server.msi end"},
                    .code = 0});
}

TEST_F(EngineKillRollbackTest, ARolledBackInstallKilledAtAnyLineEndsAsIfNeverKilled) {
    killEverywhere({.name = "rolled-back install",
                    .command = setupOf("Sample") + " -q" + kMachineFacts,
                    .installedFirst = false,
                    .commitEndsIt = false,
                    .removesTheRoot = false,
                    .markers = {"Opening manifest...", "Journal: InstallDUBundle-reports.common.msi end",
                                "Action returned rollback.  Entering rollback mode.",
                                "Journal: UnInstallDUBundle-reports.common.msi begin",
                                "Showing dialog: ShowInstallComplete.dialog",
                                "We are going to register some files to delete on restart."},
                    .journal = {"InstallDUBundle-reports.common.msi end", "UnInstallDUBundle-reports.common.msi end"},
                    .code = 1,
                    .environment = "ZAVREL_TEST_JOURNAL_REFUSE=reports.server.msi"});
}

TEST_F(EngineKillUpgradeTest, AnUpgradeKilledAtAnyLineEndsAsIfNeverKilled) {
    killEverywhere({.name = "upgrade",
                    .command = setupOf("Sample2") + " -q" + kMachineFacts + kFixedRoot,
                    .installedFirst = true,
                    .commitEndsIt = true,
                    .removesTheRoot = false,
                    .markers = {"Cache: copying files from: ", "Journal: UnInstallDUBundle-reports.server.msi end",
                                "Journal: InstallDUBundle-reports.server.msi begin", "** UNCACHING DUs...",
                                "Showing dialog: ShowInstallComplete.dialog", "Exiting Windows wmain function"},
                    .journal = {"UnInstallDUBundle-reports.server.msi end", "InstallDUBundle-reports.server.msi end"},
                    .code = 0});
}

TEST_F(EngineKillUninstallTest, AnUninstallKilledAtAnyLineEndsAsIfNeverKilled) {
    killEverywhere({.name = "uninstall",
                    .command = setupOf("Sample") + " -q -u " + kProduct + kFixedRoot + kMachineFacts,
                    .installedFirst = true,
                    .commitEndsIt = false,
                    .removesTheRoot = true,
                    .markers = {"Relaunching installed zavrel...", "Journal: UnInstallDUBundle-reports.server.msi begin",
                                "** UNCACHING DUs...", "InstallCache: removing files from: ",
                                "We are going to register some files to delete on restart.", "Exit code: 0"},
                    .journal = {"UnInstallDUBundle-reports.server.msi end", "UnInstallDUBundle-reports.common.msi end"},
                    .code = 0});
}

// An install on a machine on which the server's bundle fails: the run completes with exit code 4
// and names the failed action. Killed after that action's element is recorded (before or after
// the commit) and resumed, the resumed run takes the failure back from the install root and ends
// the same way; nothing of it is left in the root.
TEST_F(EngineKillFailedActionTest, AnInstallWithAFailedActionKilledAtAnyLineEndsAsIfNeverKilled) {
    killEverywhere({.name = "install with a failed action",
                    .command = setupOf("Sample") + " -q" + kMachineFacts,
                    .installedFirst = false,
                    .commitEndsIt = true,
                    .removesTheRoot = false,
                    .markers = {"Opening manifest...", "Journal: InstallDUBundle-reports.server.msi failed",
                                "*** Action failed.", "** UNCACHING DUs...",
                                "Showing dialog: ShowInstallComplete.dialog", "Exiting Windows wmain function"},
                    .journal = {"InstallDUBundle-reports.common.msi end"},
                    .code = 4,
                    .environment = "ZAVREL_TEST_JOURNAL_FAIL=reports.server.msi"});
}

// An uninstall on a machine on which the server's bundle fails to uninstall: the run completes
// with exit code 4 and names the failed action. Killed after the commit, while the cache and the
// root are removed (the list of failed actions goes with the root), the run that finishes the
// removal ends the same way.
TEST_F(EngineKillFailedActionTest, AnUninstallWithAFailedActionKilledAtAnyLineEndsAsIfNeverKilled) {
    killEverywhere({.name = "uninstall with a failed action",
                    .command = setupOf("Sample") + " -q -u " + kProduct + kFixedRoot + kMachineFacts,
                    .installedFirst = true,
                    .commitEndsIt = false,
                    .removesTheRoot = true,
                    .markers = {"Journal: UnInstallDUBundle-reports.server.msi failed", "** UNCACHING DUs...",
                                "InstallCache: removing files from: ",
                                "We are going to register some files to delete on restart.", "Exit code: "},
                    .journal = {"UnInstallDUBundle-reports.common.msi end"},
                    .code = 4,
                    .environment = "ZAVREL_TEST_JOURNAL_FAIL_UNINSTALL=reports.server.msi"});
}

// An uninstall killed inside its transaction and resumed by a user at the pages: the completion
// page is an uninstall's, with the product's texts for it, although the commit took the product
// out of the manifest before the page is shown and the resumed run decides no uninstall mode of
// its own (it finds the product installed). The texts are what the page asks for and gets (each
// translated text logged), the scripted user pressing its button.
TEST_F(EngineKillUninstallTest, AResumedUninstallShowsTheTextsOfAnUninstallOnItsCompletionPage) {
    ASSERT_EQ(runSession(setupOf("Sample") + " -q" + kMachineFacts), 0) << testsupport::readFile(root.path() / "session.out");
    const std::string uninstall = setupOf("Sample") + " -q -u " + kProduct + kFixedRoot + kMachineFacts;
    const long inAction = lineOfUninterrupted(uninstall, "Journal: UnInstallDUBundle-reports.server.msi begin");
    ASSERT_GT(inAction, 0);
    (void)runSession(uninstall, inAction);
    ASSERT_EQ(transactions(), "10");  // the install's, and the uninstall's pending
    const fs::path script = testsupport::sourceTreeFolder() / "samples/pages.script";
    const std::string atThePages = "'" + kRootWindows + "setup.exe' -resume " + kProduct + kMachineFacts;
    EXPECT_EQ(runSession(atThePages + " -debugflags loguistrings", 0, "ZAVREL_UI_SCRIPT=" + quoted(script)), 0)
        << testsupport::readFile(root.path() / "session.out");
    EXPECT_FALSE(fs::exists(installRoot()));
    const std::string resumed = newestLog().first;
    const auto page = resumed.find("Showing dialog: ShowInstallComplete.dialog");
    ASSERT_NE(page, std::string::npos) << resumed;
    const std::string shown = resumed.substr(page);
    for (const char* text : {"Quenex Reports is removed", "Click Finish to close the setup.", "Finish"})
        EXPECT_NE(shown.find("UIText: Final translated string: '" + std::string(text) + "'"), std::string::npos)
            << text << "\n" << shown;
    EXPECT_EQ(errorLines(resumed), std::set<std::string>());
}

// Failed actions the install root keeps for a transaction that is not the one a run resumes or
// finishes are never that run's: an install stopped inside an action and resumed over actions
// kept under another transaction's key ends as a plain success; an upgrade stopped before its
// transaction on a root that still keeps the actions of its committed install (their run ended
// between giving up its record and removing them) removes them as it takes the root, so the run
// that finishes the upgrade's does not report them. Nothing is left of them.
TEST_F(EngineKillFailedActionTest, ActionsKeptForAnotherTransactionAreNeverTheRecoveredRunsOwn) {
    const std::string install = setupOf("Sample") + " -q" + kMachineFacts;
    const long inAction = lineOfUninterrupted(install, "Journal: InstallDUBundle-reports.server.msi begin");
    ASSERT_GT(inAction, 0);
    (void)runSession(install, inAction);
    ASSERT_EQ(transactions(), "0");
    const std::wstring kept = PocoWrapper::toWide(kRootWindows) + L"InstallData\\FailedActions.txt";
    const FailedAction server{L"0-2", L"InstallDUBundle of reports.server-4.0-core-64,4.0.1.5"};
    WriteFailedActions(kept, {L"1@0", {server}});
    EXPECT_EQ(runSession(resumeCommand()), 0) << testsupport::readFile(root.path() / "session.out");
    EXPECT_FALSE(fs::exists(installRoot() / "InstallData/FailedActions.txt"));

    ASSERT_EQ(transactions(), "1");
    const std::string upgrade = setupOf("Sample2") + " -q" + kMachineFacts + kFixedRoot;
    const long caching = lineOfUninterrupted(upgrade, "Cache: copying files from: ");
    ASSERT_GT(caching, 0);
    const std::string installKey =
        sqlite(installRoot() / "InstallData/Nembra.sqlite", "SELECT pk || '@' || timestamp FROM DUTransaction;");
    WriteFailedActions(kept, {PocoWrapper::toWide(installKey.substr(0, installKey.find('\n'))), {server}});
    (void)runSession(upgrade, caching);
    ASSERT_EQ(transactions(), "1");
    ASSERT_TRUE(engineRecordsARun());
    EXPECT_EQ(runSession(resumeCommand()), 0) << testsupport::readFile(root.path() / "session.out");
    EXPECT_EQ(errorLines(newestLog().first), std::set<std::string>());
    EXPECT_FALSE(fs::exists(installRoot() / "InstallData/FailedActions.txt"));
}
