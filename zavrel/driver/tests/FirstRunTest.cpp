// FirstRunTest.cpp — the sample install package as a person first meets it: the package the
// build lays out, copied onto a fresh emulated machine and started through its `setup` from its
// own folder, as scripts/run.sh does. A first silent install, a second one, and the repair and
// the uninstall started from the media with nothing but the product id; what the terminal
// shows; a server port from a response file; and the package as a model: every library its
// declarations name ships where the engine looks for it and exports the named entry points.
#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/model/IActionDeclaration.h>
#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/seed/IDialogDeclaration2.h>
#include <zavrel/core/seed/IValidatorDeclaration.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/util/ReadValueFromRegistry.h>
#include <zavrel/driver/ZavrelUtil.h>

#include <platform/HostPath.h>
#include <platform/Registry.h>
#include <platform/SharedLibrary.h>

#include "DriverTestSupport.h"

#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProductId = "quenex.reports-4.0-core-nu";
const std::string kRoot = "C:\\Program Files\\Quenex Vormil\\Reports\\";
const std::string kProductLine = "quenex.reports-4.0-core-nu|Quenex Reports|Product|4.0.1.0\n";
// The two facts of the machine that the sample's prerequisites read and the engine does not work
// out itself, given on the command line as scripts/run.sh gives them.
const std::string kMachineFacts = " '$os.is64bit=true' '$os.freespace.installdir=enough'";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/// The lines of a text that hold `word`.
std::vector<std::string> linesWith(const std::string& text, const std::string& word) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (contains(line, word)) found.push_back(line);
    return found;
}

/// The built sample package at C:\Packages\Sample\ of a fresh machine.
class FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        package = drivertest::copyBuiltSamplePackage(root.path());
        ASSERT_FALSE(package.empty()) << "the build lays out no sample package";
    }

    struct Result {
        int code = -1;
        std::string output;  // what the terminal showed (standard output and error)
    };

    /// Runs `setup` of the package from the package's folder, silently, with the machine's facts
    /// and the arguments (a shell text).
    Result setup(const std::string& arguments, const std::string& environment = "") {
        const fs::path out = root.path() / "run.out";
        const std::string command = "cd '" + package.string() + "' && " + environment + " ./setup -q" + kMachineFacts +
                                    " " + arguments + " > '" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        Result result;
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.output = testsupport::readFile(out);
        return result;
    }

    fs::path installRoot() const { return root.path() / "drives/c/Program Files/Quenex Vormil/Reports"; }
    std::string engineLogs() const { return drivertest::engineLogsUnder(root.path() / "drives"); }

    /// What the manifest dump tool prints for the install root, its exit code first.
    std::string halcor() {
        const fs::path out = root.path() / "halcor.out";
        const std::string command = "'" + (testprograms::buildFolder() / "Halcor").string() + "' '" + kRoot +
                                    "InstallData\\' > '" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ":" + testsupport::readFile(out);
    }

    /// How many transactions the install root's manifest records.
    int transactions() {
        sqlite3* db = nullptr;
        int count = -1;
        if (sqlite3_open_v2((installRoot() / "InstallData/Nembra.sqlite").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM DUTransaction", -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                count = sqlite3_column_int(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return count;
    }

    std::string installerPath() {
        std::wstring value, error;
        (void)ReadValueFromRegistry(platform::registry::Hive::CurrentUser,
                                    L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer\\quenex.suite-4.0", L"Path",
                                    value, error);
        return std::string(value.begin(), value.end());
    }

    testsupport::TempSystemRoot root;
    fs::path package;
};

/// A loopback port that nothing listens on just now.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

// The first silent install: no error anywhere, neither at the terminal nor in the logs; the
// terminal shows the log file, one line per phase, the progress and the summary, and not the
// log; the manifest dump names the product by its name and its own revision; the bundles'
// files are in place.
TEST_F(FirstRunTest, TheFirstInstallIsCleanAndTheTerminalShowsWhatAPersonNeeds) {
    const Result result = setup("");
    ASSERT_EQ(result.code, 0) << result.output;
    EXPECT_EQ(linesWith(result.output, "Error"), std::vector<std::string>{}) << result.output;
    EXPECT_EQ(linesWith(engineLogs(), "Error"), std::vector<std::string>{});

    const std::vector<std::string> shown = {
        "Writing to log file: C:\\Users\\",
        "Product: Quenex Reports (quenex.reports-4.0-core-nu), revision 4.0.1.0\n",
        "Installing the product.\n",
        "Install folder: " + kRoot + "\n",
        "Progress: 100%",
        "  Product:        Quenex Reports (quenex.reports-4.0-core-nu)\n",
        "  Version:        4.0.1.0\n",
        "  Install folder: " + kRoot + "\n",
        "  Log file:       " + kRoot + "InstallData\\logs\\",
        "  Exit code:      0 (the run completed)\n",
    };
    for (const auto& line : shown) EXPECT_TRUE(contains(result.output, line)) << line << "\n" << result.output;
    // The log stays in its file: none of its detail reaches the terminal.
    EXPECT_FALSE(contains(result.output, "Install entries in manifest:")) << result.output;
    EXPECT_LT(linesWith(result.output, "").size(), 40u) << result.output;

    EXPECT_EQ(halcor(), "0:" + kProductLine);
    EXPECT_TRUE(fs::is_regular_file(installRoot() / "server/reportserver.txt"));
    EXPECT_TRUE(fs::is_regular_file(installRoot() / "server/conf/server.properties"));
    EXPECT_TRUE(fs::is_regular_file(installRoot() / "common/reports-common.txt"));
}

// The same silent install again finds the product through the installiverse's registered root,
// says it is installed already and exits 0: no transaction, no error, and no record of a
// transaction in progress left behind.
TEST_F(FirstRunTest, ASecondInstallChangesNothingAndSaysSo) {
    ASSERT_EQ(setup("").code, 0);
    const int before = transactions();
    const std::string inventory = testsupport::readFile(installRoot() / "InstallData/inventory.txt");
    ASSERT_GT(before, 0);

    const Result result = setup("");
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_TRUE(contains(result.output, "The product is already installed in " + kRoot + "; nothing to change.\n"))
        << result.output;
    EXPECT_EQ(linesWith(result.output, "Error"), std::vector<std::string>{}) << result.output;
    EXPECT_EQ(linesWith(engineLogs(), "Error"), std::vector<std::string>{});
    EXPECT_EQ(transactions(), before);
    EXPECT_EQ(testsupport::readFile(installRoot() / "InstallData/inventory.txt"), inventory);
    EXPECT_EQ(ReadLastTransactionPath(L"quenex.suite-4.0"), L"");
    EXPECT_EQ(halcor(), "0:" + kProductLine);
}

// A repair and an uninstall started from the media name only the product: the engine finds the
// installed product by itself and hands the run over to the engine of the install root. The
// repair puts a deleted file of a DU back; the uninstall removes the install root, its registered
// path and every record of a transaction.
TEST_F(FirstRunTest, RepairAndUninstallFromTheMediaNeedOnlyTheProductId) {
    ASSERT_EQ(setup("").code, 0);
    const fs::path serverFile = installRoot() / "server/reportserver.txt";
    ASSERT_TRUE(fs::remove(serverFile));

    Result result = setup("-repair " + kProductId);
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_TRUE(contains(result.output, "Handing the run over to the installed engine: " + kRoot +
                                            "InstallData\\zavrel\\Zavrel.exe"))
        << result.output;
    EXPECT_TRUE(contains(result.output, "Repairing the product installed in " + kRoot)) << result.output;
    EXPECT_EQ(linesWith(result.output, "Error"), std::vector<std::string>{}) << result.output;
    EXPECT_TRUE(fs::is_regular_file(serverFile));
    EXPECT_EQ(halcor(), "0:" + kProductLine);

    result = setup("-u " + kProductId);
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_TRUE(contains(result.output, "Removing the product installed in " + kRoot)) << result.output;
    EXPECT_EQ(linesWith(result.output, "Error"), std::vector<std::string>{}) << result.output;
    EXPECT_EQ(linesWith(engineLogs(), "Error"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(installRoot())) << result.output;
    EXPECT_EQ(installerPath(), "");
    EXPECT_EQ(ReadLastTransactionPath(L"quenex.suite-4.0"), L"");
}

// The server's port and name given in a response file reach the server's configuration, as a
// user writes them: by their plain names.
TEST_F(FirstRunTest, AServerPortFromAResponseFileReachesTheServersConfiguration) {
    const int port = freePort();
    ASSERT_NE(port, 0);
    testsupport::writeFile(root.path() / "drives/c/answers.txt",
                           "ServerPort=" + std::to_string(port) + "\nServerName=reports.example\n");
    const Result result = setup("-r 'C:\\answers.txt'");
    EXPECT_EQ(result.code, 0) << result.output;
    EXPECT_TRUE(contains(engineLogs(), "ConfigureServer: reports.example:" + std::to_string(port) + " configured under " +
                                           kRoot))
        << engineLogs();
}

// The whole log reaches the terminal only when asked for, by option -debug or ZAVREL_ECHO_LOG;
// the summary closes the run either way.
TEST_F(FirstRunTest, TheWholeLogIsEchoedOnlyWhenAskedFor) {
    struct Case {
        const char* name;
        std::string arguments;
        std::string environment;
        bool echoed;
    };
    // A product the media does not hold: each run ends early, on the error the log explains.
    const std::vector<Case> cases = {
        {"terse", "", "", false},
        {"-debug", "-debug", "", true},
        {"ZAVREL_ECHO_LOG", "", "ZAVREL_ECHO_LOG=1", true},
        {"ZAVREL_ECHO_LOG off", "", "ZAVREL_ECHO_LOG=0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = setup("-i quenex.missing-4.0-core-nu " + c.arguments, c.environment);
        EXPECT_EQ(result.code, 1) << result.output;
        EXPECT_TRUE(contains(result.output, "Error: Product du dir could not be determined.  Exiting...\n"))
            << result.output;
        EXPECT_EQ(contains(result.output, "Detecting product du dir...\n"), c.echoed) << result.output;
        EXPECT_TRUE(contains(result.output, "  Exit code:      1 (the run ended on an error; the log says which)\n"))
            << result.output;
    }
}

// The sample as a model package: every action, validator and page library that a declaration of
// its products and DUs names lies in the declaring folder's actions folder, where the engine and
// the agent load it, and exports each entry point the declaration names.
TEST_F(FirstRunTest, EveryDeclaredEntryPointIsExportedByTheLibraryTheDeclarationNames) {
    struct Entry {
        std::wstring library;  // Windows path, as the engine names it
        std::wstring entryPoint;
        std::wstring declaredBy;
    };
    std::vector<Entry> entries;
    const auto add = [&](const std::wstring& folder, const std::shared_ptr<const std::wstring>& name,
                         const std::shared_ptr<const std::wstring>& entryPoint, const std::wstring& id) {
        if (name && entryPoint) entries.push_back({folder + L"actions\\" + *name, *entryPoint, id});
    };
    InstallModelManager manager;
    std::vector<fs::path> folders;
    for (const fs::path& dunit : {package / "dunit", package / "langs/de/dunit"})
        for (const auto& entry : fs::directory_iterator(dunit)) folders.push_back(entry.path());
    for (const auto& folder : folders) {
        const std::wstring windows = platform::toWindowsPath(folder) + L"\\";
        if (fs::exists(folder / "product.seed.xml")) {
            const auto product = manager.GetProductModel(windows);
            ASSERT_NE(product, nullptr) << folder;
            for (const auto& action : *product->getActionDeclarations()) {
                add(windows, action->getSourceName(), action->getExecuteEntryPoint(), *action->getId());
                add(windows, action->getSourceName(), action->getRollbackEntryPoint(), *action->getId());
            }
            for (const auto& [id, validator] : *product->getValidatorDeclarations())
                add(windows, validator->getSourceName(), validator->getEntryPoint(), id);
            for (const auto& [id, page] : *product->getDialogDeclarations2())
                add(windows, page->getSourceName(), page->getEntryPoint(), id);
        } else {
            const auto du = manager.GetDUModel(windows, true);
            ASSERT_NE(du, nullptr) << folder;
            for (const auto& action : du->getIAFData()->actionDeclarations) {
                add(windows, action->getSourceName(), action->getExecuteEntryPoint(), *action->getId());
                add(windows, action->getSourceName(), action->getRollbackEntryPoint(), *action->getId());
            }
        }
    }
    std::set<std::wstring> libraries;
    for (const auto& entry : entries) libraries.insert(entry.library);
    // The product's page, validator and port actions, the framework's DU bundle actions and the
    // server's configuration.
    EXPECT_GE(libraries.size(), 5u);
    for (const auto& entry : entries) {
        SCOPED_TRACE(std::string(entry.declaredBy.begin(), entry.declaredBy.end()) + " -> " +
                     std::string(entry.library.begin(), entry.library.end()));
        std::uint32_t error = 0;
        const auto library = platform::SharedLibrary::load(entry.library, error);
        ASSERT_TRUE(library.loaded()) << "load error " << error;
        EXPECT_NE(library.findFunction(std::string(entry.entryPoint.begin(), entry.entryPoint.end()), error), nullptr)
            << std::string(entry.entryPoint.begin(), entry.entryPoint.end());
    }
}
