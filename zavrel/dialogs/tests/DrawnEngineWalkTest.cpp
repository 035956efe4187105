// DrawnEngineWalkTest.cpp — a person at the display walks the sample install package: the real
// engine runs without -q on an X server, its shared dialogs drawn by the renderer, and the test
// presses their buttons, radio buttons and keys with real X input events (xdotool), goes Back,
// answers the cancel confirmation, and lets the install finish. The install root's manifest
// (every table, and the product as the manifest dump tool prints it) and the choices the run took
// are those of the same walk driven by a script. Each page's picture is kept in the build's
// "screenshots" folder.
#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>
#include <XDisplay.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The headless pages of the rest of the run, the same for both walks.
const char* const kOtherPages =
    "[Welcome]\nbutton next\n[InstallDir]\noutput folder=C:\\Reports\nbutton next\n"
    "[Features]\nbutton next\n[Progress]\nbutton next\n[Finish]\nbutton next\n";
const char* const kArguments = " PreviousVersionDetected=true '$os.is64bit=true' '$os.freespace.installdir=enough'";

constexpr int kNext = 4000;
constexpr int kBack = 4001;
constexpr int kSideBySide = 5250;      // ChooseUpgrade.dialog
constexpr int kSimpleUpgrade = 5251;
constexpr int kInstallSideBySide = 7039;  // ChooseInstallUpgrade.dialog
constexpr int kResume = 4004;          // the cancel confirmation (template 4100)
constexpr int kFolderField = 5021;     // ChooseInstallDir.dialog

// The toolkit's libraries keep their caches to the end of the process; the leak checker of the
// engine's process leaves them out and still reports the engine's own.
const char* const kToolkitLeaks =
    "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
    "leak:libgio-2.0.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo.so\n"
    "leak:libharfbuzz.so\nleak:libatk\nleak:libwx_\nleak:libX11.so\nleak:libepoxy.so\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string readAll(const fs::path& file);

void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The package's install folder and feature pages become the shared dialogs' own (drawn) pages in
// both walks: the folder is typed into 5021, a feature ticked in the tree 5220.
void useSharedFolderAndFeaturePages(const fs::path& package) {
    const fs::path file = package / "dunit/quenex.reports-4.0-core-nu/productsequences.xml";
    std::string xml = readAll(file);
    replaceOnce(xml, R"(<dialogDeclaration2 id="InstallDir">
    <source name="HeadlessPages.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="folder"/>
    <validatorRef id="InstallDirValidator"/>
    <output id="folder" property="InstallDir"/>)",
                R"(<dialogDeclaration2 id="ChooseInstallDir.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="InstallDir" default="[InstallDir]"/>
    <validatorRef id="InstallDirValidator"/>
    <output id="InstallDir" property="InstallDir"/>)");
    replaceOnce(xml, R"(<dialogDeclaration2 id="Features">
    <source name="HeadlessPages.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>)",
                R"(<dialogDeclaration2 id="SelectFeatures.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="InstallDir" default="[InstallDir]"/>)");
    replaceOnce(xml, R"(<dialogRef2 id="InstallDir">
      <arg name="folder" value="[InstallDir]"/>)", R"(<dialogRef2 id="ChooseInstallDir.dialog">)");
    replaceOnce(xml, R"(<dialogRef2 id="Features"/>)", R"(<dialogRef2 id="SelectFeatures.dialog"/>)");
    testsupport::writeFile(file, xml);
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of the engine on a machine of its own.
struct EngineRun {
    testsupport::TempSystemRoot root;
    fs::path out;
    int code = -1;
    bool sharedPages = false;

    std::string command(const std::string& environment) {
        const fs::path built = testprograms::buildFolder().parent_path() / "packages" / "Sample";
        const fs::path package = root.path() / "drives/c/Packages/Sample";
        fs::create_directories(package.parent_path());
        fs::copy(built, package, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        if (sharedPages) useSharedFolderAndFeaturePages(package);
        out = root.path() / "run.out";
        return "cd " + root.path().string() + " && ZAVREL_SYSTEM_ROOT=" + root.path().string() + " " + environment + " " +
               (package / "zavrel/Zavrel").string() +
               " -engine 'C:\\Packages\\Sample\\zavrel\\' -bootstrapper 'C:\\Packages\\Sample\\' -l 'C:\\logs' -debug" +
               kArguments + " > " + out.string() + " 2>&1";
    }
    static int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

    std::string output() const { return readAll(out); }
    std::string log() const {
        std::string all;
        for (const auto& entry : fs::recursive_directory_iterator(root.path() / "drives/c"))
            if (entry.path().filename() == "zavrel.log") all += readAll(entry.path());
        return all;
    }
    // The install root's manifest, every table as SQLite dumps it, with the transaction's time
    // stamp (the one value two runs of the same walk write differently) left out.
    std::string manifest() const {
        const fs::path file = root.path() / "drives/c/Reports/InstallData/Nembra.sqlite";
        const fs::path dump = root.path() / "manifest.sql";
        const std::string command = "sqlite3 -readonly " + file.string() + " .dump > " + dump.string() + " 2>&1";
        if (!fs::exists(file) || std::system(command.c_str()) != 0) return "no manifest: " + readAll(dump);
        static const std::regex kTime(R"(INSERT INTO DUTransaction VALUES\((\d+),\d+,)");
        return std::regex_replace(readAll(dump), kTime, "INSERT INTO DUTransaction VALUES($1,<time>,");
    }
    // The installed product as the manifest dump tool prints it.
    std::string installed() const {
        const fs::path dump = root.path() / "halcor.out";
        const std::string command = "ZAVREL_SYSTEM_ROOT=" + root.path().string() + " " +
                                    (testprograms::buildFolder() / "Halcor").string() +
                                    " 'C:\\Reports\\InstallData\\' > " + dump.string() + " 2>&1";
        return std::system(command.c_str()) == 0 ? readAll(dump) : "Halcor failed: " + readAll(dump);
    }
};

// What the renderer of the run shows: the page in front and where each control lies.
struct Layout {
    std::string front;
    struct Place {
        int x = 0, y = 0, width = 0, height = 0;
        bool visible = false, enabled = false;
    };
    std::map<std::pair<std::string, int>, Place> controls;
    std::map<std::pair<std::string, std::string>, Place> stateIcons;  // by page and tree item path

    static Layout read(const fs::path& file) {
        Layout layout;
        std::istringstream in(readAll(file));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string page, kind;
            std::getline(fields, page, '\t');
            std::getline(fields, kind, '\t');
            if (page == "front") {
                layout.front = kind;
            } else if (kind == "control") {
                int id = 0;
                Place p;
                int visible = 0, enabled = 0;
                fields >> id >> p.x >> p.y >> p.width >> p.height >> visible >> enabled;
                p.visible = visible != 0;
                p.enabled = enabled != 0;
                layout.controls[{page, id}] = p;
            } else if (kind == "stateicon") {
                std::string control, path;
                std::getline(fields, control, '\t');
                std::getline(fields, path, '\t');
                Place p;
                fields >> p.x >> p.y >> p.width >> p.height;
                p.visible = p.enabled = true;
                layout.stateIcons[{page, path}] = p;
            }
        }
        return layout;
    }
};

class DrawnEngineWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!xdisplay::ensure(why)) GTEST_SKIP() << why;
    }

    // Waits until `page` is in front with control `id` shown and enabled, then clicks it.
    void press(const std::string& page, int id) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            const Layout layout = Layout::read(layoutFile);
            auto found = layout.controls.find({page, id});
            if (layout.front == page && found != layout.controls.end() && found->second.visible && found->second.enabled) {
                // A person takes a moment to read the page (its picture is taken meanwhile).
                std::this_thread::sleep_for(400ms);
                const auto& p = found->second;
                ASSERT_TRUE(xdisplay::click(p.x + p.width / 2, p.y + p.height / 2));
                // The next press waits for its page: the one pressed here may stay in front a while.
                std::this_thread::sleep_for(300ms);
                return;
            }
            ASSERT_NE(engine.wait_for(20ms), std::future_status::ready) << "the run ended before " << page;
        }
        FAIL() << "control " << id << " of " << page << " never came up; in front: " << Layout::read(layoutFile).front;
    }
    // Waits until the tree item's state icon of `page` is drawn, then clicks it.
    void tick(const std::string& page, const std::string& path) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            const Layout layout = Layout::read(layoutFile);
            auto found = layout.stateIcons.find({page, path});
            if (layout.front == page && found != layout.stateIcons.end()) {
                std::this_thread::sleep_for(400ms);
                ASSERT_TRUE(xdisplay::click(found->second.x + found->second.width / 2, found->second.y + found->second.height / 2));
                std::this_thread::sleep_for(300ms);
                return;
            }
            ASSERT_NE(engine.wait_for(20ms), std::future_status::ready) << "the run ended before " << page;
        }
        FAIL() << "no state icon " << path << " on " << page;
    }
    void waitForFront(const std::string& page) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (Layout::read(layoutFile).front != page) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << page << " never came to the front";
            ASSERT_NE(engine.wait_for(20ms), std::future_status::ready) << "the run ended before " << page;
        }
    }

    fs::path layoutFile;
    std::future<int> engine;
};

TEST_F(DrawnEngineWalkTest, APersonClicksThroughTheProductAndInstallsAsTheScriptDoes) {
    // The walk driven by a script, without a display.
    EngineRun scripted;
    {
        const fs::path script = scripted.root.path() / "walk.script";
        testsupport::writeFile(script, std::string(kOtherPages) +
                                           "[ChooseUpgrade.dialog]\nclick 5251\nclick 4000\n"
                                           "[ChooseInstallUpgrade.dialog]\nclick 7039\nclick 4000\n");
        scripted.code = EngineRun::exitCode(
            std::system(scripted.command("env -u DISPLAY -u WAYLAND_DISPLAY ZAVREL_UI_SCRIPT=" + script.string()).c_str()));
    }
    ASSERT_EQ(scripted.code, 0) << scripted.output();

    // The same walk by a person: the script answers only the pages that are not drawn yet.
    EngineRun drawn;
    const fs::path script = drawn.root.path() / "walk.script";
    testsupport::writeFile(script, kOtherPages);
    layoutFile = drawn.root.path() / "layout.txt";
    const fs::path screenshots = testprograms::buildFolder().parent_path() / "screenshots" / "engine-walk";
    fs::remove_all(screenshots);
    const fs::path suppressions = drawn.root.path() / "toolkit.supp";
    testsupport::writeFile(suppressions, kToolkitLeaks);
    const std::string command = drawn.command("LSAN_OPTIONS=suppressions=" + suppressions.string() +
                                              " DISPLAY=" + std::string(std::getenv("DISPLAY")) + " ZAVREL_UI_SCRIPT=" +
                                              script.string() + " ZAVREL_RENDERER_LAYOUT=" + layoutFile.string() +
                                              " ZAVREL_RENDERER_SCREENSHOTS=" + screenshots.string());
    engine = std::async(std::launch::async, [command] { return EngineRun::exitCode(std::system(command.c_str())); });

    press("ChooseUpgrade.dialog", kSideBySide);
    press("ChooseUpgrade.dialog", kNext);
    press("ChooseInstallUpgrade.dialog", kBack);           // Back: the first page again
    press("ChooseUpgrade.dialog", kSimpleUpgrade);
    press("ChooseUpgrade.dialog", kNext);
    waitForFront("ChooseInstallUpgrade.dialog");
    ASSERT_TRUE(xdisplay::key("Escape"));                   // the cancel confirmation, answered Resume
    press("4100", kResume);
    press("ChooseInstallUpgrade.dialog", kInstallSideBySide);
    press("ChooseInstallUpgrade.dialog", kNext);

    ASSERT_EQ(engine.wait_for(120s), std::future_status::ready) << "the run did not end";
    drawn.code = engine.get();
    const std::string output = drawn.output();
    EXPECT_EQ(drawn.code, 0) << output;
    EXPECT_TRUE(contains(output, "The pages are drawn on the display.")) << output;

    const std::string log = drawn.log();
    for (const char* choice : {"_$choosesimpleupgrade = 1", "_$installcompatibilitymode = sidebyside"}) {
        SCOPED_TRACE(choice);
        EXPECT_TRUE(contains(scripted.log(), choice));
        EXPECT_TRUE(contains(log, choice)) << log;
    }
    const std::string installed = drawn.installed();
    EXPECT_FALSE(installed.empty());
    EXPECT_EQ(installed, scripted.installed());
    EXPECT_TRUE(contains(drawn.manifest(), "INSERT INTO InstallEntry")) << drawn.manifest();
    EXPECT_EQ(drawn.manifest(), scripted.manifest());

    // A picture of each page as it came on screen (the first page twice: Back brought it again).
    std::vector<std::string> pictures;
    for (const auto& entry : fs::directory_iterator(screenshots)) pictures.push_back(entry.path().filename().string());
    std::sort(pictures.begin(), pictures.end());
    for (const char* expected : {"01-ChooseUpgrade.dialog-1.png", "02-ChooseInstallUpgrade.dialog-1.png",
                                 "03-ChooseUpgrade.dialog-2.png", "04-ChooseInstallUpgrade.dialog-2.png", "05-4100-1.png"}) {
        EXPECT_NE(std::find(pictures.begin(), pictures.end(), expected), pictures.end()) << expected;
    }
}

// The shared dialogs' folder and feature pages in both walks: the person types the folder, is
// warned about a folder that is no folder (the validator's box, answered), and ticks a feature.
TEST_F(DrawnEngineWalkTest, APersonTypesTheFolderAnswersTheBoxAndTicksAFeature) {
    const char* const headless = "[Welcome]\nbutton next\n[Progress]\nbutton next\n[Finish]\nbutton next\n";
    const char* const upgrade = "[ChooseUpgrade.dialog]\nclick 5251\nclick 4000\n"
                                "[ChooseInstallUpgrade.dialog]\nclick 7039\nclick 4000\n";
    EngineRun scripted;
    scripted.sharedPages = true;
    {
        const fs::path script = scripted.root.path() / "walk.script";
        testsupport::writeFile(script, std::string(headless) + upgrade +
                                           "[ChooseInstallDir.dialog]\ntype 5021=C:\\Reports\nclick 4000\n"
                                           "[SelectFeatures.dialog]\ntree 5220 Quenex Reports\\Sample reports\nclick 4000\n");
        scripted.code = EngineRun::exitCode(
            std::system(scripted.command("env -u DISPLAY -u WAYLAND_DISPLAY ZAVREL_UI_SCRIPT=" + script.string()).c_str()));
    }
    ASSERT_EQ(scripted.code, 0) << scripted.output();

    EngineRun drawn;
    drawn.sharedPages = true;
    const fs::path script = drawn.root.path() / "walk.script";
    testsupport::writeFile(script, std::string(headless) + upgrade);
    layoutFile = drawn.root.path() / "layout.txt";
    const fs::path suppressions = drawn.root.path() / "toolkit.supp";
    testsupport::writeFile(suppressions, kToolkitLeaks);
    const std::string command = drawn.command("LSAN_OPTIONS=suppressions=" + suppressions.string() + " DISPLAY=" +
                                              std::string(std::getenv("DISPLAY")) + " ZAVREL_UI_SCRIPT=" + script.string() +
                                              " ZAVREL_RENDERER_LAYOUT=" + layoutFile.string() +
                                              " ZAVREL_RENDERER_SCREENSHOTS=" +
                                              (testprograms::buildFolder().parent_path() / "screenshots" / "engine-walk-folder-features").string());
    engine = std::async(std::launch::async, [command] { return EngineRun::exitCode(std::system(command.c_str())); });

    // A folder that is no folder: the install folder check warns; Yes keeps the page.
    press("ChooseInstallDir.dialog", kFolderField);
    ASSERT_TRUE(xdisplay::key("ctrl+a"));
    ASSERT_TRUE(xdisplay::type("relative"));
    press("ChooseInstallDir.dialog", kNext);
    press("box", 0);
    press("ChooseInstallDir.dialog", kFolderField);
    ASSERT_TRUE(xdisplay::key("ctrl+a"));
    ASSERT_TRUE(xdisplay::type("C:\\Reports"));
    press("ChooseInstallDir.dialog", kNext);
    tick("SelectFeatures.dialog", "Quenex Reports\\Sample reports");
    press("SelectFeatures.dialog", kNext);

    ASSERT_EQ(engine.wait_for(120s), std::future_status::ready) << "the run did not end";
    drawn.code = engine.get();
    EXPECT_EQ(drawn.code, 0) << drawn.output();
    const std::string log = drawn.log();
    EXPECT_TRUE(contains(log, "Showing dialog: ChooseInstallDir.dialog")) << log;
    EXPECT_TRUE(contains(log, "Showing dialog: SelectFeatures.dialog")) << log;
    EXPECT_TRUE(contains(drawn.output(), "answer: 0 [Yes]")) << "the warning was answered on screen";
    EXPECT_EQ(drawn.installed(), scripted.installed());
    EXPECT_FALSE(drawn.installed().empty());
    EXPECT_TRUE(contains(drawn.manifest(), "INSERT INTO InstallEntry")) << drawn.manifest();
    EXPECT_EQ(drawn.manifest(), scripted.manifest());
}

TEST_F(DrawnEngineWalkTest, WithoutDisplayOrScriptAnInteractiveRunStopsAtOnce) {
    EngineRun run;
    const auto started = std::chrono::steady_clock::now();
    run.code = EngineRun::exitCode(std::system(
        run.command("env -u DISPLAY -u WAYLAND_DISPLAY -u ZAVREL_UI_SCRIPT -u ZAVREL_HEADLESS_PAGES_SCRIPT").c_str()));
    EXPECT_EQ(run.code, 1) << run.output();
    EXPECT_TRUE(contains(run.output(), "no display: run with -q and a response file, or set DISPLAY")) << run.output();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
    EXPECT_FALSE(contains(run.log(), "Showing dialog")) << "no page is made for nobody";
}

}  // namespace
