// DrawnEngineWalkTest.cpp — a person at the display walks the sample install package: the real
// engine runs without -q and without a script on an X server, every page of its wizard drawn by
// the renderer, and the test clicks its buttons, radio buttons, feature boxes and keys with real
// X input events (xdotool) from the welcome page to the completion page: it goes Back, answers
// the cancel confirmation and a validator's box, types the folder and lets the install run. The
// progress window tells the install's steps in the sample's texts over the sample's billboard.
// The install root's manifest (every table, and the product as the manifest dump tool prints
// it) and the choices the run took are those of the same walk driven by a script. Each page's
// picture is kept in the build's "screenshots" folder.
#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>
#include <XDisplay.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* const kMachineFacts = " '$os.is64bit=true' '$os.freespace.installdir=enough'";

constexpr int kNext = 4000;
constexpr int kBack = 4001;
constexpr int kSideBySide = 5250;         // ChooseUpgrade.dialog
constexpr int kSimpleUpgrade = 5251;
constexpr int kInstallSideBySide = 7039;  // ChooseInstallUpgrade.dialog
constexpr int kResume = 4004;             // the cancel confirmation (template 4100)
constexpr int kFolderField = 5021;        // ChooseInstallDir.dialog
constexpr int kBillboard = 5242;          // the progress window (template 4521)
constexpr int kTaskName = 5240;
constexpr int kSubTaskName = 5241;

// The toolkit's libraries keep their caches to the end of the process; the leak checker of the
// engine's process leaves them out and still reports the engine's own.
const char* const kToolkitLeaks =
    "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
    "leak:libgio-2.0.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo.so\n"
    "leak:libharfbuzz.so\nleak:libatk\nleak:libwx_\nleak:libX11.so\nleak:libepoxy.so\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of the engine on a machine of its own, with room on drive C: for the server whatever
// the host's disk holds (the feature and summary pages check it).
struct EngineRun {
    testsupport::TempSystemRoot root;
    fs::path out;
    int code = -1;

    std::string command(const std::string& environment, const std::string& arguments) {
        const fs::path built = testprograms::buildFolder().parent_path() / "packages" / "Sample";
        const fs::path package = root.path() / "drives/c/Packages/Sample";
        fs::create_directories(package.parent_path());
        fs::copy(built, package, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        out = root.path() / "run.out";
        return "cd " + root.path().string() + " && ZAVREL_SYSTEM_ROOT=" + root.path().string() +
               " ZAVREL_DRIVE_FREE_C=107374182400 " + environment + " " + (package / "zavrel/Zavrel").string() +
               " -engine 'C:\\Packages\\Sample\\zavrel\\' -bootstrapper 'C:\\Packages\\Sample\\' -l 'C:\\logs' -debug " +
               arguments + kMachineFacts + " > " + out.string() + " 2>&1";
    }
    static int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

    // The same walk driven by a script, without a display.
    void runScripted(const std::string& script, const std::string& arguments) {
        const fs::path file = root.path() / "walk.script";
        testsupport::writeFile(file, script);
        code = exitCode(std::system(
            command("env -u DISPLAY -u WAYLAND_DISPLAY ZAVREL_UI_SCRIPT=" + file.string(), arguments).c_str()));
    }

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

// What the renderer of the run shows: the page in front, where each control lies, what its
// static texts say and the pictures it shows.
struct Layout {
    std::string front;
    struct Place {
        int x = 0, y = 0, width = 0, height = 0;
        bool visible = false, enabled = false;
    };
    std::map<std::pair<std::string, int>, Place> controls;
    std::map<std::pair<std::string, std::string>, Place> stateIcons;  // by page and tree item path
    std::map<std::pair<std::string, int>, std::string> texts;
    std::map<std::pair<std::string, int>, std::string> pictures;      // "<width>x<height> <source>"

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
            } else if (kind == "text" || kind == "picture") {
                std::string id, rest;
                std::getline(fields, id, '\t');
                std::getline(fields, rest);
                if (kind == "text") {
                    layout.texts[{page, std::atoi(id.c_str())}] = rest;
                } else {
                    std::string width, height;
                    std::istringstream size(rest);
                    std::getline(size, width, '\t');
                    std::getline(size, height, '\t');
                    std::string source;
                    std::getline(size, source);
                    layout.pictures[{page, std::atoi(id.c_str())}] = width + "x" + height + " " + source;
                }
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

    // Starts the engine on the display without a script: every page waits for the test.
    void startDrawn(EngineRun& run, const std::string& arguments, const std::string& screenshotFolder) {
        layoutFile = run.root.path() / "layout.txt";
        screenshots = testprograms::buildFolder().parent_path() / "screenshots" / screenshotFolder;
        fs::remove_all(screenshots);
        const fs::path suppressions = run.root.path() / "toolkit.supp";
        testsupport::writeFile(suppressions, kToolkitLeaks);
        const std::string command =
            run.command("env -u ZAVREL_UI_SCRIPT -u ZAVREL_HEADLESS_PAGES_SCRIPT LSAN_OPTIONS=suppressions=" +
                            suppressions.string() + " DISPLAY=" + std::string(std::getenv("DISPLAY")) +
                            " ZAVREL_RENDERER_LAYOUT=" + layoutFile.string() +
                            " ZAVREL_RENDERER_SCREENSHOTS=" + screenshots.string(),
                        arguments);
        engine = std::async(std::launch::async, [command] { return EngineRun::exitCode(std::system(command.c_str())); });
    }
    // Waits for the run's end; its exit code.
    int finish() {
        EXPECT_EQ(engine.wait_for(120s), std::future_status::ready) << "the run did not end";
        return engine.get();
    }

    // The layout as it is now; the texts and pictures it shows are remembered.
    Layout look() {
        Layout layout = Layout::read(layoutFile);
        for (const auto& [place, text] : layout.texts) seenTexts[place].insert(text);
        for (const auto& [place, picture] : layout.pictures) seenPictures[place].insert(picture);
        return layout;
    }

    // Waits until `page` is in front with control `id` shown and enabled, then clicks it.
    void press(const std::string& page, int id) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            const Layout layout = look();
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
        FAIL() << "control " << id << " of " << page << " never came up; in front: " << look().front;
    }
    // Waits until the tree item's state icon of `page` is drawn, then clicks it.
    void tick(const std::string& page, const std::string& path) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            const Layout layout = look();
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
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (look().front != page) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << page << " never came to the front";
            ASSERT_NE(engine.wait_for(20ms), std::future_status::ready) << "the run ended before " << page;
        }
    }
    // Types the folder into the folder page's field, as a person replaces a field's text.
    void typeFolder(const std::string& folder) {
        press("ChooseInstallDir.dialog", kFolderField);
        ASSERT_TRUE(xdisplay::key("ctrl+a"));
        ASSERT_TRUE(xdisplay::type(folder));
    }
    // The pictures of the pages as they came on screen, without their running numbers.
    std::set<std::string> pictureNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(screenshots)) {
            const std::string name = entry.path().filename().string();
            names.insert(name.substr(name.find('-') + 1));
        }
        return names;
    }

    fs::path layoutFile;
    fs::path screenshots;
    std::future<int> engine;
    std::map<std::pair<std::string, int>, std::set<std::string>> seenTexts;
    std::map<std::pair<std::string, int>, std::set<std::string>> seenPictures;
};

// The whole wizard with the upgrade choice pages: Back, the cancel confirmation answered
// Resume, the folder typed; the install's progress is watched on its way.
TEST_F(DrawnEngineWalkTest, APersonClicksThroughTheWholeWizardAndInstallsAsTheScriptDoes) {
    const std::string arguments = "PreviousVersionDetected=true";
    EngineRun scripted;
    scripted.runScripted("[ShowWelcomeScreen.dialog]\nclick 4000\n"
                         "[ChooseUpgrade.dialog]\nclick 5251\nclick 4000\n"
                         "[ChooseInstallUpgrade.dialog]\nclick 7039\nclick 4000\n"
                         "[ChooseInstallDir.dialog]\ntype 5021=C:\\Reports\nclick 4000\n"
                         "[SelectFeatures.dialog]\nclick 4000\n[ShowInstallSummary.dialog]\nclick 4000\n"
                         "[ShowInstallComplete.dialog]\nclick 4000\n",
                         arguments);
    ASSERT_EQ(scripted.code, 0) << scripted.output() << "\nLOG:\n" << scripted.log();

    EngineRun drawn;
    startDrawn(drawn, arguments, "engine-walk");
    press("ShowWelcomeScreen.dialog", kNext);
    press("ChooseUpgrade.dialog", kSideBySide);
    press("ChooseUpgrade.dialog", kNext);
    press("ChooseInstallUpgrade.dialog", kBack);  // Back: the first upgrade page again
    press("ChooseUpgrade.dialog", kSimpleUpgrade);
    press("ChooseUpgrade.dialog", kNext);
    waitForFront("ChooseInstallUpgrade.dialog");
    ASSERT_TRUE(xdisplay::key("Escape"));  // the cancel confirmation, answered Resume
    press("4100", kResume);
    press("ChooseInstallUpgrade.dialog", kInstallSideBySide);
    press("ChooseInstallUpgrade.dialog", kNext);
    typeFolder("C:\\Reports");
    press("ChooseInstallDir.dialog", kNext);
    press("SelectFeatures.dialog", kNext);
    press("ShowInstallSummary.dialog", kNext);
    press("ShowInstallComplete.dialog", kNext);  // Finish, once the install has run

    drawn.code = finish();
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

    // The progress window told its task in the sample's texts, never a step's id, over the
    // sample's billboard.
    const auto& tasks = seenTexts[std::make_pair(std::string("4521"), kTaskName)];
    EXPECT_TRUE(tasks.count("Installing the product")) << "the window was watched while the install ran";
    for (const int id : {kTaskName, kSubTaskName}) {
        for (const std::string& text : seenTexts[std::make_pair(std::string("4521"), id)]) {
            SCOPED_TRACE(text);
            EXPECT_FALSE(contains(text, "framework.") || contains(text, "action.") || contains(text, "#"));
        }
    }
    const std::set<std::string> billboard{
        "650x250 C:\\Packages\\Sample\\dunit\\quenex.reports-4.0-core-nu\\setup.ui.framework\\resources\\billboard.bmp"};
    EXPECT_EQ(seenPictures[std::make_pair(std::string("4521"), kBillboard)], billboard);

    // A picture of each page as it came on screen (the first upgrade page twice: Back brought
    // it again), the progress window's among them.
    const auto pictures = pictureNames();
    for (const char* expected : {"ShowWelcomeScreen.dialog-1.png", "ChooseUpgrade.dialog-1.png",
                                 "ChooseInstallUpgrade.dialog-1.png", "ChooseUpgrade.dialog-2.png",
                                 "ChooseInstallUpgrade.dialog-2.png", "4100-1.png", "ChooseInstallDir.dialog-1.png",
                                 "SelectFeatures.dialog-1.png", "ShowInstallSummary.dialog-1.png", "4521-1.png",
                                 "ShowInstallComplete.dialog-1.png"}) {
        EXPECT_TRUE(pictures.count(expected)) << expected;
    }
}

// The person types a folder that is no folder and is warned (the validator's box, answered
// Yes, keeps the page), types the folder, and ticks a feature the product leaves out.
TEST_F(DrawnEngineWalkTest, APersonTypesTheFolderAnswersTheBoxAndTicksAFeature) {
    EngineRun scripted;
    scripted.runScripted("[ShowWelcomeScreen.dialog]\nclick 4000\n"
                         "[ChooseInstallDir.dialog]\ntype 5021=C:\\Reports\nclick 4000\n"
                         "[SelectFeatures.dialog]\ntree 5220 Quenex Reports\\Sample reports\nclick 4000\n"
                         "[ShowInstallSummary.dialog]\nclick 4000\n[ShowInstallComplete.dialog]\nclick 4000\n",
                         "");
    ASSERT_EQ(scripted.code, 0) << scripted.output() << "\nLOG:\n" << scripted.log();

    EngineRun drawn;
    startDrawn(drawn, "", "engine-walk-folder-features");
    press("ShowWelcomeScreen.dialog", kNext);
    // A folder that is no folder: the install folder check warns; Yes keeps the page.
    typeFolder("relative");
    press("ChooseInstallDir.dialog", kNext);
    press("box", 0);
    typeFolder("C:\\Reports");
    press("ChooseInstallDir.dialog", kNext);
    tick("SelectFeatures.dialog", "Quenex Reports\\Sample reports");
    press("SelectFeatures.dialog", kNext);
    press("ShowInstallSummary.dialog", kNext);
    press("ShowInstallComplete.dialog", kNext);

    drawn.code = finish();
    EXPECT_EQ(drawn.code, 0) << drawn.output();
    EXPECT_TRUE(contains(drawn.output(), "answer: 0 [Yes]")) << "the warning was answered on screen";
    const std::string log = drawn.log();
    EXPECT_TRUE(contains(log, "Changing state of feature reports.samples to: Install")) << log;
    EXPECT_EQ(drawn.installed(), scripted.installed());
    EXPECT_FALSE(drawn.installed().empty());
    EXPECT_TRUE(contains(drawn.manifest(), "INSERT INTO InstallEntry")) << drawn.manifest();
    EXPECT_EQ(drawn.manifest(), scripted.manifest());
}

TEST_F(DrawnEngineWalkTest, WithoutDisplayOrScriptAnInteractiveRunStopsAtOnce) {
    EngineRun run;
    const auto started = std::chrono::steady_clock::now();
    run.code = EngineRun::exitCode(std::system(
        run.command("env -u DISPLAY -u WAYLAND_DISPLAY -u ZAVREL_UI_SCRIPT -u ZAVREL_HEADLESS_PAGES_SCRIPT", "").c_str()));
    EXPECT_EQ(run.code, 1) << run.output();
    EXPECT_TRUE(contains(run.output(), "no display: run with -q and a response file, or set DISPLAY")) << run.output();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
    EXPECT_FALSE(contains(run.log(), "Showing dialog")) << "no page is made for nobody";
}

}  // namespace
