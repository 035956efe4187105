// PayloadInstallTest.cpp — silent installs of a generated payload package (DU bundles installed
// by the framework actions through Windows Installer) run through the package's `setup` as real
// process sessions on fresh emulated machines: a session killed outright (setup, engine and
// agents, SIGKILL) at seeded random points and then recovered the documented way, and an agent
// that cannot connect because the engine is stopped while it starts.
//
// ZAVREL_PAYLOAD_KILL_POINTS (default 3) and ZAVREL_PAYLOAD_KILL_SEED (default 1) choose how many
// kill points the kill test tries and where; raise the first for a longer search.
#include <zavrel/core/util/ReadValueFromRegistry.h>
#include <zavrel/driver/ZavrelUtil.h>

#include <platform/Registry.h>

#include <PayloadPackage.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int settingOr(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value > 0 && value < 100000 ? static_cast<int>(value) : fallback;
}

// ---- Processes ------------------------------------------------------------------------------

/// One line of /proc/<pid>/stat: what the tests need of a process.
struct ProcessInfo {
    pid_t pid = 0;
    char state = '?';
    pid_t parent = 0;
    pid_t session = 0;
};

std::optional<ProcessInfo> processInfo(pid_t pid) {
    const std::string stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');  // the name may hold blanks and parentheses
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(stat.substr(close + 2));
    ProcessInfo info;
    info.pid = pid;
    int group = 0;
    rest >> info.state >> info.parent >> group >> info.session;
    if (!rest) return std::nullopt;
    return info;
}

std::vector<ProcessInfo> allProcesses() {
    std::vector<ProcessInfo> processes;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (const auto info = processInfo(std::stoi(name))) processes.push_back(*info);
    }
    return processes;
}

bool alive(pid_t pid) {
    const auto info = processInfo(pid);
    return info && info->state != 'Z' && info->state != 'X';
}

/// Whether the process holds a socket (an agent that has begun to connect).
bool hasSocket(pid_t pid) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code gone;
        if (fs::read_symlink(fd.path(), gone).string().rfind("socket:", 0) == 0) return true;
    }
    return false;
}

std::string programName(pid_t pid) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename().string();
}

/// `setup` started as the leader of a session of its own, so the engine and the agents it
/// starts can be found and killed together. Output goes to a file.
class SetupSession {
public:
    SetupSession(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& folder,
                 const std::vector<std::string>& environment, const fs::path& output) {
        std::vector<std::string> argv = {program.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> env = environment;
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);  // the first of a name wins
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        if (posix_spawn(&pid_, program.c_str(), &actions, &attributes, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~SetupSession() {
        if (started()) killAll();
    }
    SetupSession(const SetupSession&) = delete;
    SetupSession& operator=(const SetupSession&) = delete;

    bool started() const { return pid_ > 0; }

    /// Waits for `setup` to end; its exit code, or 128 + the signal that ended it.
    int wait() {
        while (!reaped_) {
            int status = 0;
            if (::waitpid(pid_, &status, 0) == pid_) reap(status);
            else if (errno != EINTR) break;
        }
        return code_;
    }
    /// Whether `setup` has ended (reaped then; `code()` has its exit code).
    bool ended() {
        int status = 0;
        if (!reaped_ && ::waitpid(pid_, &status, WNOHANG) == pid_) reap(status);
        return reaped_;
    }
    int code() const { return code_; }

    /// The session's living processes other than `setup` itself (the session id is its process id).
    std::vector<ProcessInfo> members() const {
        std::vector<ProcessInfo> found;
        for (const auto& p : allProcesses())
            if (p.session == pid_ && p.pid != pid_ && p.state != 'Z' && p.state != 'X') found.push_back(p);
        return found;
    }

    /// SIGKILL to every process of the session at once, then waits until none lives.
    void killAll() {
        ::kill(-pid_, SIGKILL);
        // Anything that left the process group but not the session goes too.
        for (int round = 0; round < 500; ++round) {
            const auto left = members();
            if (left.empty()) break;
            for (const auto& p : left) ::kill(p.pid, SIGKILL);
            std::this_thread::sleep_for(10ms);
        }
        wait();
    }

private:
    void reap(int status) {
        reaped_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int code_ = -1;
};

// ---- The manifest and the machine, read with SQLite itself ------------------------------------

/// The rows of a query as lines of "|"-separated columns; "<error: ...>" when it cannot run.
std::vector<std::string> queryRows(const fs::path& database, const std::string& sql) {
    std::vector<std::string> rows;
    if (!fs::exists(database)) return rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("<error: ") + sqlite3_errmsg(db) + ">");
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("<error: ") + sqlite3_errmsg(db) + ">");
    } else {
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                if (c > 0) row += "|";
                const auto* text = sqlite3_column_text(statement, c);
                row += text != nullptr ? reinterpret_cast<const char*>(text) : "";
            }
            rows.push_back(row);
        }
        if (step != SQLITE_DONE) rows.push_back(std::string("<error: ") + sqlite3_errmsg(db) + ">");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

/// The last `count` lines of a text, for failure messages.
std::string tail(const std::string& text, int count = 40) {
    std::size_t at = text.size();
    if (at > 0 && text[at - 1] == '\n') --at;
    for (int line = 0; line < count && at != std::string::npos && at > 0; ++line) at = text.rfind('\n', at - 1);
    return at == std::string::npos || at == 0 ? text : text.substr(at + 1);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// ---- Payload files ---------------------------------------------------------------------------

/// Relative paths of the files below `folder`, each with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = testsupport::readFile(entry.path());
    return files;
}

/// What differs between a DU's installed folder and its folder in the payload ("" when they
/// are equal): missing, extra and changed files.
std::string payloadDifference(const fs::path& installed, const fs::path& expected) {
    const auto have = filesBelow(installed);
    const auto want = filesBelow(expected);
    std::string difference;
    for (const auto& [name, bytes] : want) {
        const auto found = have.find(name);
        if (found == have.end()) difference += " missing " + name + ";";
        else if (found->second != bytes) difference += " changed " + name + ";";
    }
    for (const auto& [name, bytes] : have)
        if (want.count(name) == 0) difference += " extra " + name + ";";
    return difference;
}

// ---- The machine ------------------------------------------------------------------------------

const std::string kProduct = testsupport::kPayloadProductId;

/// One fresh emulated machine (its own system root) with a copy of the install package at
/// C:\Packages\Payload\, and the runs of its `setup` and of the install root's `setup.exe`.
class PayloadMachine {
public:
    /// `generated` holds the generated payload package, `package` its install package.
    PayloadMachine(const fs::path& generated, const fs::path& package) : generated_(generated) {
        package_ = root_.path() / "drives/c/Packages/Payload";
        fs::create_directories(package_.parent_path());
        fs::copy(package, package_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }

    const fs::path& root() const { return root_.path(); }
    fs::path installRoot() const { return testsupport::payloadInstallRoot(root_.path()); }
    fs::path mediaSetup() const { return package_ / "setup"; }
    fs::path rootSetup() const { return installRoot() / "setup.exe"; }
    fs::path output() const { return root_.path() / "setup.out"; }

    /// Starts a program of the machine as a session of its own, in the system root.
    std::unique_ptr<SetupSession> start(const fs::path& program, const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& environment = {}) const {
        std::vector<std::string> env = environment;
        env.push_back("ZAVREL_SYSTEM_ROOT=" + root_.path().string());
        // Every action runs in a sanitized agent whose leak scan at exit is most of its cost (and,
        // on a loaded machine, can outlast the engine's grace for an ended agent); these runs are
        // about what is installed, and the engine's own leaks are the other suites' concern.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0");
        return std::make_unique<SetupSession>(program, arguments, root_.path(), env, output());
    }
    /// Runs a program to its end; its exit code.
    int run(const fs::path& program, const std::vector<std::string>& arguments) const {
        auto session = start(program, arguments);
        return session->started() ? session->wait() : -1;
    }

    /// Every engine log of the machine, oldest first (the log moves with the install root).
    std::string engineLogs() const {
        std::vector<std::pair<fs::file_time_type, fs::path>> logs;
        std::error_code error;
        for (fs::recursive_directory_iterator it(root_.path() / "drives", error), end; !error && it != end;
             it.increment(error)) {
            if (it->path().filename() != "zavrel.log") continue;
            std::error_code gone;
            const auto written = fs::last_write_time(it->path(), gone);
            if (!gone) logs.emplace_back(written, it->path());
        }
        std::sort(logs.begin(), logs.end());
        std::string text;
        for (const auto& log : logs) text += testsupport::readFile(log.second);
        return text;
    }

    fs::path manifest() const { return installRoot() / "InstallData/Nembra.sqlite"; }
    fs::path workingManifest() const { return installRoot() / "InstallData/WorkingManifest.sqlite"; }

    /// Whether the install root holds a transaction that did not finish, with the root's own
    /// `setup.exe` to resume it.
    bool runPending() const {
        return fs::exists(rootSetup()) && transactionRows("committed = 0") > 0;
    }
    /// Whether the manifest holds the committed install of the product.
    bool committed() const { return transactionRows("committed = 1 AND productid LIKE '" + kProduct + ",%'") > 0; }

    /// The manifest's transaction rows that match a condition; none when the manifest, or its
    /// table, has not been made yet.
    std::size_t transactionRows(const std::string& condition) const {
        const auto rows = queryRows(manifest(), "SELECT count(*) FROM DUTransaction WHERE " + condition);
        return rows.size() == 1 && rows[0].rfind("<error", 0) != 0 ? std::stoul(rows[0]) : 0;
    }

    /// The payload DUs the main manifest records as installed.
    std::vector<std::string> installedDUs() const {
        auto rows = queryRows(manifest(), "SELECT id FROM DU WHERE installed = 1 AND id LIKE 'payload.du%' ORDER BY id");
        if (rows.size() == 1 && rows[0].rfind("<error", 0) == 0) rows.clear();  // no table made yet
        return rows;
    }

    /// The payload DU folder's difference from the package ("" when equal).
    std::string difference(const std::string& duName) const {
        return payloadDifference(installRoot() / "payload" / duName, generated_ / "payload" / duName);
    }

    /// The installed state, section by section, without what differs between any two runs
    /// (time stamps, log folders named by the time).
    std::map<std::string, std::string> endState() const {
        std::map<std::string, std::string> state;
        state["exit code of Halcor"] = std::to_string(
            run(testprograms::buildFolder() / "Halcor", {testsupport::kPayloadRootWindows + "InstallData\\"}));
        state["Halcor"] = testsupport::readFile(output());
        state["DU"] = joined(queryRows(manifest(), "SELECT id, version, locale, objmodel, revision, installed FROM DU ORDER BY id"));
        state["InstallEntry"] = joined(queryRows(manifest(), "SELECT id, type, duid, oem, name FROM InstallEntry ORDER BY id"));
        state["DUTransaction"] = joined(queryRows(
            manifest(), "SELECT pk, type, productid, installuserid, setuplang, committed FROM DUTransaction ORDER BY pk"));
        state["HistoryDU"] = joined(queryRows(
            manifest(), "SELECT coreDuId, version, locale, objModel, revision, duFolderLastSeen FROM HistoryDU ORDER BY 1, 5"));
        state["CachedDUProperty"] =
            joined(queryRows(manifest(), "SELECT duId, id, value FROM CachedDUProperty ORDER BY duId, id"));
        state["working manifest elements"] =
            joined(queryRows(workingManifest(), "SELECT coordinate, isInstall, isForward, done FROM TransactionElement"));
        state["inventory"] = testsupport::readFile(installRoot() / "InstallData/inventory.txt");
        const fs::path machine = root_.path() / "machine.sqlite";
        state["Windows Installer products"] = joined(queryRows(
            machine, "SELECT p.code, p.name, p.install_location, i.state FROM msi_products p "
                     "LEFT JOIN installed_products i ON i.code = p.code ORDER BY p.code"));
        state["Windows Installer files"] = joined(queryRows(machine, "SELECT product, path FROM msi_files ORDER BY 1, 2"));
        std::wstring path, error;
        (void)ReadValueFromRegistry(platform::registry::Hive::CurrentUser,
                                    L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\quenex.payload-4.0", L"Path",
                                    path, error);
        state["installer Path"] = std::string(path.begin(), path.end());
        const std::wstring pending = ReadLastTransactionPath(testsupport::kPayloadInstalliverse);
        state["LastTransactionPath"] = std::string(pending.begin(), pending.end());
        // Every file and folder of the install root but the run logs, with the bytes of the files
        // outside the manifests (the manifests are compared by their rows above). What the engine
        // tidies after the commit is listed apart: the install cache, the finalisation cache it
        // moves there at the end of a run, and the journals SQLite leaves beside a file being
        // written (rolled back when the file is next opened).
        std::vector<std::string> rootEntries, tidiedEntries;
        const fs::path installRoot = this->installRoot();
        if (fs::is_directory(installRoot)) {
            for (auto it = fs::recursive_directory_iterator(installRoot); it != fs::recursive_directory_iterator(); ++it) {
                const std::string relative = it->path().lexically_relative(installRoot).string();
                if (relative == "InstallData/logs") {
                    it.disable_recursion_pending();
                    continue;
                }
                std::string line = relative;
                if (it->is_symlink()) line += " -> " + fs::read_symlink(it->path()).filename().string();
                else if (it->is_directory()) line += "/";
                else if (it->path().extension() != ".sqlite" && it->path().filename() != "inventory.txt")
                    line += " " + std::to_string(std::hash<std::string>{}(testsupport::readFile(it->path())));
                const auto endsWith = [&](const std::string& end) {
                    return relative.size() >= end.size() && relative.compare(relative.size() - end.size(), end.size(), end) == 0;
                };
                const bool tidied = relative.rfind("InstallData/InstallCache", 0) == 0 ||
                                    relative == "InstallData/DufinalizationInfo.config" || endsWith("-journal") ||
                                    endsWith("-wal") || endsWith("-shm");
                (tidied ? tidiedEntries : rootEntries).push_back(line);
            }
        }
        std::sort(rootEntries.begin(), rootEntries.end());
        std::sort(tidiedEntries.begin(), tidiedEntries.end());
        state["install root"] = joined(rootEntries);
        state["install cache and journals"] = joined(tidiedEntries);
        return state;
    }

private:
    testsupport::TempSystemRoot root_;
    fs::path generated_;
    fs::path package_;
};

/// The install sequence's InstallDUBundle elements by their coordinates as the manifest keeps
/// them ("0-0-0-1"), each naming its payload DU folder ("du0002"), from a run's sequence dump.
std::map<std::string, std::string> bundleElements(const std::string& log) {
    static const std::regex line(
        R"(ResultAction\.  Id: InstallDUBundle \(payload\.(du\d+)-4\.0-core-nu,[^)]*\) <([0-9, ]+)>)");
    std::map<std::string, std::string> elements;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        std::string coordinates = (*it)[2];
        coordinates.erase(std::remove(coordinates.begin(), coordinates.end(), ' '), coordinates.end());
        std::replace(coordinates.begin(), coordinates.end(), ',', '-');
        elements[coordinates] = (*it)[1];
    }
    return elements;
}

/// A payload package generated and laid out with the build's engine once for every test of the
/// suite, in a folder of its own; each machine gets a copy.
class PayloadInstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/zavrel-payload-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = new fs::path(pattern);
        testsupport::generatePayloadPackage(generated(), shape());
        testsupport::layOutPayloadPackage(testprograms::buildFolder(), generated(), *folder_ / "package");
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(*folder_, ignored);
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(folder_ != nullptr && fs::exists(*folder_ / "package/setup")) << "no payload package was made";
    }
    /// A fresh machine with the package.
    static std::unique_ptr<PayloadMachine> freshMachine() {
        return std::make_unique<PayloadMachine>(generated(), *folder_ / "package");
    }
    static testsupport::PayloadShape shape() {
        testsupport::PayloadShape shape;
        shape.dus = 3;
        shape.filesPerDu = 2;
        shape.fileSize = 6000;
        return shape;
    }
    static fs::path generated() { return *folder_ / "generated"; }

private:
    static inline fs::path* folder_ = nullptr;
};

}  // namespace

// A silent install killed outright (setup, the engine and its agents, SIGKILL) at seeded random
// moments, then recovered as the README says: the install root's setup.exe with -resume when a
// transaction is pending there, the same command again when none was recorded; a kill after the
// commit leaves an installed product and nothing to recover. At the moment of the kill no element
// the working manifest records as done, and no DU the manifest records as installed, has files
// that differ from the package; after the recovery the machine is in the state of an install
// that was never interrupted (after a kill past the commit, what the engine tidies after the
// commit, the install cache, the inventory, the working manifest and the record of the
// transaction in progress, is left to its next run).
TEST_F(PayloadInstallTest, AKilledSessionRecoversToTheStateOfAnUninterruptedInstall) {
    std::map<std::string, std::string> uninterrupted;
    std::map<std::string, std::string> elements;
    std::chrono::milliseconds length{};
    {
        const auto owned = freshMachine();
        PayloadMachine& machine = *owned;
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_EQ(machine.run(machine.mediaSetup(), {"-q"}), 0) << tail(testsupport::readFile(machine.output()));
        length = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
        for (int du = 1; du <= shape().dus; ++du)
            ASSERT_EQ(machine.difference(testsupport::payloadDUName(du)), "") << testsupport::payloadDUName(du);
        uninterrupted = machine.endState();
        elements = bundleElements(machine.engineLogs());
        ASSERT_EQ(elements.size(), static_cast<std::size_t>(shape().dus)) << tail(machine.engineLogs());
    }
    const std::set<std::string> tidiedAfterTheCommit = {"install cache and journals", "inventory", "LastTransactionPath",
                                                        "working manifest elements"};

    const int points = settingOr("ZAVREL_PAYLOAD_KILL_POINTS", 3);
    std::mt19937 random(static_cast<std::mt19937::result_type>(settingOr("ZAVREL_PAYLOAD_KILL_SEED", 1)));
    std::uniform_int_distribution<long> moment(0, length.count());
    for (int point = 0; point < points; ++point) {
        const std::chrono::milliseconds delay{moment(random)};
        SCOPED_TRACE("kill " + std::to_string(delay.count()) + " ms into a run of " + std::to_string(length.count()) +
                     " ms");
        const auto owned = freshMachine();
        PayloadMachine& machine = *owned;
        bool killed = false;
        {
            auto session = machine.start(machine.mediaSetup(), {"-q"});
            ASSERT_TRUE(session->started());
            const auto deadline = std::chrono::steady_clock::now() + delay;
            while (std::chrono::steady_clock::now() < deadline && !session->ended()) std::this_thread::sleep_for(2ms);
            killed = !session->ended();
            session->killAll();
            // A run faster than the uninterrupted one has nothing to recover.
            if (!killed) {
                ASSERT_EQ(session->code(), 0) << tail(testsupport::readFile(machine.output()));
            }
        }
        const std::string log = machine.engineLogs();
        SCOPED_TRACE("last log line before the kill: " + tail(log, 1));

        // What the manifests call done at the kill has the package's files.
        for (const auto& coordinates : queryRows(
                 machine.workingManifest(),
                 "SELECT coordinate FROM TransactionElement WHERE isInstall = 1 AND isForward = 1 AND done = 1")) {
            const auto du = elements.find(coordinates);
            if (du == elements.end()) continue;  // an element that installs no payload
            EXPECT_EQ(machine.difference(du->second), "")
                << "the element " << coordinates << " of " << du->second << " was done at the kill";
        }
        for (const auto& du : machine.installedDUs()) {
            const std::string name = du.substr(std::string("payload.").size(), 6);
            EXPECT_EQ(machine.difference(name), "") << du << " was recorded as installed at the kill";
        }

        const bool committed = machine.committed();
        const bool pending = machine.runPending();
        const char* recovery = committed ? "none: committed before the kill" : pending ? "resumed" : "run again";
        SCOPED_TRACE(std::string("recovery: ") + recovery);
        if (killed && !committed) {
            const int code = pending ? machine.run(machine.rootSetup(), {"-q", "-resume", kProduct})
                                     : machine.run(machine.mediaSetup(), {"-q"});
            ASSERT_EQ(code, 0) << tail(testsupport::readFile(machine.output()));
        }
        for (int du = 1; du <= shape().dus; ++du)
            EXPECT_EQ(machine.difference(testsupport::payloadDUName(du)), "") << testsupport::payloadDUName(du);
        const auto state = machine.endState();
        for (const auto& [section, text] : uninterrupted) {
            if (killed && committed && tidiedAfterTheCommit.count(section) != 0) continue;
            const auto found = state.find(section);
            EXPECT_EQ(found == state.end() ? std::string("<none>") : found->second, text)
                << section << " differs from the uninterrupted install's";
        }
    }
}

// An agent that cannot reach the engine. The engine runs its out-of-process actions in one agent
// session, started before the DU phase; a second agent is needed when the session must be
// replaced. Once the first payload DU's files are in place, the agent program of the machine's
// engine folder is replaced (a copy of it, a new file), so the engine ends its session before its
// next action and starts the new program. From then on, until the engine gives that action up,
// every agent it starts is held before it connects and the engine is stopped (SIGSTOP) until the
// agent has given up its handshake (shortened by ZAVREL_AGENT_HANDSHAKE_TIMEOUT_MS). The action
// never ran, not on its retries either: the run must end with a non-zero exit code and the error
// that names the action, and no DU may be recorded as installed without its files.
TEST_F(PayloadInstallTest, AnActionWhoseAgentCannotConnectFailsTheRunAndRecordsNoDUWithoutItsFiles) {
    const auto owned = freshMachine();
    PayloadMachine& machine = *owned;
    const fs::path agentProgram = machine.root() / "drives/c/Packages/Payload/zavrel/Wendra";
    ASSERT_TRUE(fs::exists(agentProgram)) << "the package has no agent program at " << agentProgram;
    const std::string firstDU = testsupport::payloadDUName(1);
    const std::string givenUp = "could not be run in the action agent; it ends as a crashed action (result 3).";
    auto session = machine.start(machine.mediaSetup(), {"-q"},
                                 {"ZAVREL_AGENT_HANDSHAKE_TIMEOUT_MS=300", "ZAVREL_AGENT_RETRY_PAUSE_MS=100",
                                  "ZAVREL_AGENT_CONNECT_TIMEOUT_MS=30000"});
    ASSERT_TRUE(session->started());

    bool replaced = false;
    bool actionGivenUp = false;
    int agentsStopped = 0;
    std::set<pid_t> seen;
    const auto deadline = std::chrono::steady_clock::now() + 5min;
    while (!session->ended() && std::chrono::steady_clock::now() < deadline) {
        if (!replaced && machine.difference(firstDU) == "") {
            // A new file under the old name: the next action finds the session's program changed.
            const fs::path copy = agentProgram.parent_path() / "Wendra.replacement";
            fs::copy_file(fs::canonical(agentProgram), copy, fs::copy_options::overwrite_existing);
            fs::rename(copy, agentProgram);
            replaced = true;
        }
        for (const auto& p : session->members()) {
            if (seen.count(p.pid) != 0 || programName(p.pid) != "Wendra") continue;
            seen.insert(p.pid);
            // The session's first agent, or one started after the engine gave the action up (a
            // later action's) runs as it is.
            if (!replaced || actionGivenUp) continue;
            // Hold the agent before it connects, stop its engine once the engine has handed it the
            // secret (its write end of the agent's input is closed), and let the agent try alone.
            // An agent caught too late (connected already) is let go; a later one is tried.
            const pid_t agent = p.pid;
            const pid_t engine = p.parent;
            ::kill(agent, SIGSTOP);
            if (hasSocket(agent)) {
                ::kill(agent, SIGCONT);
                continue;
            }
            std::error_code noInput;
            const std::string input = fs::read_symlink("/proc/" + std::to_string(agent) + "/fd/0", noInput).string();
            auto engineHoldsInput = [&] {
                std::error_code error;
                for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(engine) + "/fd", error)) {
                    std::error_code ignored;
                    if (fs::read_symlink(fd.path(), ignored).string() == input) return true;
                }
                return false;
            };
            const auto handed = std::chrono::steady_clock::now() + 30s;
            while (!noInput && engineHoldsInput() && std::chrono::steady_clock::now() < handed)
                std::this_thread::sleep_for(1ms);
            ::kill(engine, SIGSTOP);
            ::kill(agent, SIGCONT);
            const auto tried = std::chrono::steady_clock::now() + 30s;
            while (alive(agent) && std::chrono::steady_clock::now() < tried) std::this_thread::sleep_for(5ms);
            EXPECT_FALSE(alive(agent)) << "the agent did not give up its handshake while the engine was stopped";
            ++agentsStopped;
            ::kill(engine, SIGCONT);
        }
        if (agentsStopped > 0 && !actionGivenUp) actionGivenUp = machine.engineLogs().find(givenUp) != std::string::npos;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(session->ended()) << "the run did not end";
    const std::string log = machine.engineLogs();
    ASSERT_TRUE(replaced) << "the first payload DU's files were never in place\n" << tail(log);
    ASSERT_GE(agentsStopped, 1) << "the engine started no new agent after its agent program was replaced\n" << tail(log);

    EXPECT_NE(session->code(), 0)
        << "an action that never ran (its agent could not connect) ended the run as a success\n" << tail(log);
    // What the user sees of a silent run: the error that names the action, and the undone install.
    const std::string output = testsupport::readFile(machine.output());
    EXPECT_NE(output.find("Error: The action InstallDUBundle " + givenUp), std::string::npos)
        << "the run did not tell which action it could not run\n" << output;
    EXPECT_NE(output.find("The installation failed; its changes were undone."), std::string::npos) << output;
    // An agent that gave up after its hello is one that never proved itself, not a fault of the engine's.
    EXPECT_EQ(output.find("thread ended on an exception"), std::string::npos) << output;
    EXPECT_FALSE(machine.committed()) << "the install was committed although an action never ran";
    for (const auto& du : machine.installedDUs()) {
        const std::string name = du.substr(std::string("payload.").size(), 6);
        EXPECT_EQ(machine.difference(name), "")
            << du << " is recorded as installed, but its files are not those of the package";
    }
}
