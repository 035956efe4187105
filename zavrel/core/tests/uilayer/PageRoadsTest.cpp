// PageRoadsTest.cpp — the sample package's product sequences walked by the product sequence
// executor on each page road: the MFC layer with the headless page library as "Frollin.dll"
// (standing in for the shared dialogs) and the test validators as "Graxen.dll" (all loaded by
// name), the silent layer over the same validators, and the legacy layer with old-style pages on
// a UI session. A scripted user goes forward, back across pages and to a cancel.
#include "sequence/ProductSequenceTestSupport.h"
#include "ui/HeadlessUITestSupport.h"

#include <zavrel/core/uilayer/UILayers.h>

#include <platform/ThreadMessages.h>

namespace {

using namespace prodseqtest;
using Lines = std::vector<std::string>;
using Texts = std::vector<std::wstring>;
namespace fs = std::filesystem;

// Walks product sequences through the sequence executor on the MFC, silent and legacy layers and
// compares the properties written with the recorded page and validator calls. The fixture copies
// the test libraries into a binary folder, sets the variables that lead to them, and passes the
// script and record files through environment variables. A test writes the scripts, calls Run()
// with a sequence and a freshly made layer, and then takes the records. Taking a record deletes
// it, so it has to be read between runs whose calls must not mix.
const std::wstring kBinaryFolder = L"C:\\ui\\bin\\";
const std::wstring kDialogFolder = L"C:\\ui\\dialogs\\";

// The base class supplies the root folder, bank, product, resolver and log. This class adds the
// libraries, the scripts and the records that the three kinds of layer share.
class PageRoadsTest : public ProductSequenceMachine {
protected:
    PageRoadsTest() {
        const fs::path bin = platform::toHostPath(kBinaryFolder);
        fs::create_directories(bin);
        fs::create_directories(platform::toHostPath(kDialogFolder));
        // One page library is installed under two names: the new-style declarations load it as
        // Frollin, while the legacy page files written below name HeadlessDialogs.
        for (const char* name : {"libFrollin.so", "libHeadlessDialogs.so"})
            fs::copy_file(testprograms::buildFolder() / "libZavrelHeadlessPages.so", bin / name);
        // Without an overwrite option copy_file throws if the target exists, so the setup relies
        // on a binary folder that is empty for each test.
        fs::copy_file(testprograms::buildFolder() / "libZavrelTestValidators.so", bin / "libGraxen.so");
        // These variables must be in the bank before a layer runs, as they tell where the
        // libraries and the legacy page files lie.
        for (const auto& [id, value] :
             std::map<std::wstring, std::wstring>{{L"$ui.binary.dir", kBinaryFolder},
                                                  {L"$dialog.file.dir", kDialogFolder},
                                                  {L"$ui.resources.dir", L"C:\\ui\\res\\"},
                                                  {L"$product.shortname", L"reports"}})
            bank->setValue(id, value);
        script("");
        validators("");
    }

    // The temporary stream is closed at the end of the statement, so the whole text is in the file
    // before a following run reads it. Truncating drops the script of an earlier run.
    void script(const std::string& text) const { std::ofstream(scriptFile, std::ios::trunc) << text; }
    void validators(const std::string& text) const { std::ofstream(validatorFile, std::ios::trunc) << text; }
    /// Lines of a record file, and forgets them.
    static Lines Take(const fs::path& file) {
        // A file that was never written gives an empty list: the stream yields no lines, and
        // remove() just reports that nothing was there. That lets a test assert that no call was
        // made.
        Lines lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        fs::remove(file);
        return lines;
    }
    /// The page calls without their thread; every one came on one thread other than this one.
    Lines PageCalls() {
        Lines entries;
        std::set<std::string> threads;
        for (const auto& line : Take(recordFile)) {
            const auto [thread, entry] = headlessui::SplitCall(line);
            threads.insert(thread);
            entries.push_back(entry);
        }
        // Zero threads is allowed for runs without pages. Each layer run may have its own UI
        // thread, so taking the records of two MFC runs together could break this limit.
        EXPECT_LE(threads.size(), 1u) << "one UI thread per layer run";
        EXPECT_EQ(threads.count(std::to_string(platform::currentThreadId())), 0u) << "no page call on the main thread";
        return entries;
    }
    /// The page calls of one kind ("GetSharedDialog", "ShowValidationMessage", ...).
    Lines Calls(const std::string& entry) {
        // The whole record is consumed, including the calls that are not returned, so a second
        // question about the same run would find nothing.
        Lines picked;
        // The space after the name keeps "Show" from also picking "ShowValidationMessage". The cut
        // then removes name and space, leaving for instance "SelectFeatures.dialog back=0".
        for (const auto& line : PageCalls())
            if (line.rfind(entry + " ", 0) == 0) picked.push_back(line.substr(entry.size() + 1));
        return picked;
    }

    // Each call makes a new layer, so no page or thread of an earlier run is carried over.
    std::shared_ptr<IUILayer> MFC() const {
        return CreateMFCUILayer(product->getDialogDeclarations2(), product->getValidatorDeclarations(), resolver, bank,
                                nullptr);
    }
    std::shared_ptr<IUILayer> Silent() const {
        return CreateSilentUILayer(product->getDialogDeclarations2(), product->getValidatorDeclarations(), resolver);
    }
    std::shared_ptr<InstallModel::IProductSequence> Root(std::size_t index) const {
        return product->getRootProductSequences()->at(index);
    }

    // The paths must stay declared above the environment variables: members are initialised in
    // this order, and the variables take their values from these paths.
    fs::path scriptFile = root.path() / "pages.txt";
    fs::path recordFile = root.path() / "pages-record.txt";
    fs::path validatorFile = root.path() / "validators.txt";
    fs::path validatorRecord = root.path() / "validators-record.txt";
    testsupport::ScopedEnvironmentVariable scriptVariable{"ZAVREL_UI_SCRIPT", scriptFile.c_str()};
    testsupport::ScopedEnvironmentVariable recordVariable{"ZAVREL_HEADLESS_PAGES_RECORD", recordFile.c_str()};
    testsupport::ScopedEnvironmentVariable validatorVariable{"ZAVREL_TEST_VALIDATORS", validatorFile.c_str()};
    testsupport::ScopedEnvironmentVariable validatorRecordVariable{"ZAVREL_TEST_VALIDATORS_RECORD",
                                                                   validatorRecord.c_str()};
};

TEST_F(PageRoadsTest, MFCRoadWalksForwardAndBackAndTakesOnlyAcceptedValues) {
    // A warned folder kept by Yes, then Back to the welcome page, and a folder that passes the
    // second time.
    validators("D:\\Bad\\ warning\nD:\\Reports\\ pass\n");
    script("[ShowWelcomeScreen.dialog]\n[ChooseInstallDir.dialog]\noutput InstallDir=D:\\Bad\\\nanswer 0\nthen\n"
           "button back\n[ChooseInstallDir.dialog#2]\noutput InstallDir=D:\\Reports\\\n");
    const auto result = Run(Root(0), MFC());
    // No script line writes WelcomeShown, so this value comes from the sequence rather than from
    // the scripted user.
    EXPECT_EQ(Written(result, L"WelcomeShown"), L"true");
    EXPECT_EQ(Written(result, L"InstallDir"), L"D:\\Reports\\");
    // The folder page is left three times by a button, but there are two validator calls, since
    // Back validates nothing.
    EXPECT_EQ(Take(validatorRecord), (Lines{"ValidateInstallDir D:\\Bad\\", "ValidateInstallDir D:\\Reports\\"}));
    // Going back does not reuse the welcome page: it was closed when the folder page came, so it
    // is made again. The folder page after it has back=0 again, as it is reached by Next. The
    // final Close has no factory call before it, because the run ends there.
    EXPECT_EQ(PageCalls(),
              (Lines{"GetSharedDialog ShowWelcomeScreen.dialog back=0", "SetCompletionEvent ShowWelcomeScreen.dialog",
                     "Show ShowWelcomeScreen.dialog", "DisableControls ShowWelcomeScreen.dialog wait",
                     // The welcome page goes only once the folder page exists.
                     "GetSharedDialog ChooseInstallDir.dialog back=0", "Close ShowWelcomeScreen.dialog",
                     "SetCompletionEvent ChooseInstallDir.dialog", "Show ChooseInstallDir.dialog",
                     "DisableControls ChooseInstallDir.dialog wait",
                     "ShowValidationMessage ChooseInstallDir.dialog #ValidationCaption#: #validator.installdir.error#",
                     "EnableControls ChooseInstallDir.dialog", "SetCompletionEvent ChooseInstallDir.dialog",
                     "DisableControls ChooseInstallDir.dialog wait",
                     // Back: the welcome page again, made with the back flag.
                     "GetSharedDialog ShowWelcomeScreen.dialog back=1", "Close ChooseInstallDir.dialog",
                     "SetCompletionEvent ShowWelcomeScreen.dialog", "Show ShowWelcomeScreen.dialog",
                     "DisableControls ShowWelcomeScreen.dialog wait", "GetSharedDialog ChooseInstallDir.dialog back=0",
                     "Close ShowWelcomeScreen.dialog", "SetCompletionEvent ChooseInstallDir.dialog",
                     "Show ChooseInstallDir.dialog", "DisableControls ChooseInstallDir.dialog wait",
                     "Close ChooseInstallDir.dialog"}));
}

TEST_F(PageRoadsTest, MFCRoadCancelsTheSecondSequenceAndFinishesTheThird) {
    // One script serves both runs, since each sequence looks up the section of its own page.
    script("[SelectFeatures.dialog]\nbutton cancel\n[ShowInstallComplete.dialog]\n");
    const auto cancelled = Run(Root(1), MFC());
    // A cancelled run gives no bank of written properties at all, which differs from a finished
    // run that wrote nothing.
    EXPECT_EQ(cancelled.writtenProperties, nullptr);
    // This also empties the record, so the thread check after the next run sees the calls of one
    // layer only.
    EXPECT_EQ(Calls("GetSharedDialog"), (Lines{"SelectFeatures.dialog back=0"}));
    const auto finished = Run(Root(2), MFC());
    ASSERT_NE(finished.writtenProperties, nullptr);
    EXPECT_EQ(Calls("GetSharedDialog"), (Lines{"ShowInstallComplete.dialog back=0"}));
}

TEST_F(PageRoadsTest, SilentRoadValidatesWithoutPagesAndCancelsOnAnyFailure) {
    struct Case {
        const char* name;
        const char* answer;
        bool cancelled;
    } cases[] = {{"passing folder", "pass", false}, {"warned folder", "warning", true}, {"blocked folder", "block", true}};
    // Without a page nobody writes the folder, so the validator has to judge the value already in
    // the product's bank.
    bank->setValue(Product(L"InstallDir"), L"E:\\Given\\");
    int failures = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        validators(std::string("E:\\Given\\ ") + c.answer + "\n");
        const auto result = Run(Root(0), Silent());
        // A warning cancels just as a block does, because a silent run has no user who could
        // answer No to it.
        EXPECT_EQ(result.writtenProperties == nullptr, c.cancelled);
        EXPECT_EQ(Take(validatorRecord), (Lines{"ValidateInstallDir E:\\Given\\"}));
        failures += c.cancelled ? 1 : 0;
        // The log keeps growing over the cases, so the count is cumulative: 0 after the passing
        // folder, 1 after the warned one and 2 after the blocked one.
        EXPECT_EQ(log.count("Validator failed:"), failures);
    }
    // The record was not taken inside the loop, so this one check covers all three runs.
    EXPECT_EQ(PageCalls(), Lines{}) << "no page is made";
}

TEST_F(PageRoadsTest, LegacyRoadRunsOldPagesOnTheSessionThreadForwardBackAndCancel) {
    // Writes the page file for an id into the dialog folder. The function name matters for the
    // tests below: scripts and records use it, so Welcome.dialog is scripted as [Welcome].
    const auto page = [&](const std::string& id, const std::string& function, const std::vector<std::string>& writes) {
        testsupport::writeFile(platform::toHostPath(kDialogFolder) / (id + ".xml"),
                               headlessui::PageFile(id, writes, "", "mfc", "HeadlessDialogs", function));
    };
    page("Welcome.dialog", "Welcome", {});
    // InstallDir is listed as a property this page writes, while the welcome page lists none.
    page("InstallDir.dialog", "InstallDir", {"InstallDir"});
    const auto sequence = Sequence(R"(<productSequence>
        <dialogRef id="Welcome.dialog"/><dialogRef id="InstallDir.dialog"/>
      </productSequence>)");
    // A lambda rather than one shared layer, so that the run to a cancel starts on a new layer
    // after the first run has ended.
    const auto legacy = [&] { return CreateLegacyUILayer(nullptr, resolver, attributes, false); };

    // Back from InstallDir reaches Welcome again; its second run answers Next.
    script("[Welcome]\n[InstallDir]\nbutton back\n[InstallDir#2]\noutput InstallDir=D:\\Legacy\\\n");
    const auto result = Run(sequence, legacy());
    EXPECT_EQ(Written(result, L"InstallDir"), L"D:\\Legacy\\");
    // Four dispatches for two pages: Welcome, InstallDir leaving by Back, Welcome again, and
    // InstallDir with its "#2" section, whose folder is the one written.
    EXPECT_EQ(Calls("DialogDispatch"), (Lines{"Welcome 0,0", "InstallDir 0,0", "Welcome 0,0", "InstallDir 0,0"}));

    script("[Welcome]\nbutton cancel\n");
    EXPECT_EQ(Run(sequence, legacy()).writtenProperties, nullptr);
    // A single dispatch shows that the cancel on Welcome kept InstallDir from being run.
    EXPECT_EQ(Calls("DialogDispatch").size(), 1u);
    EXPECT_TRUE(log.contains("UI thread has terminated properly"));
}

}  // namespace
