// OEMActionsTest.cpp — PopMessage in silent and attended runs, and UnzipOEMFiles on real zip
// archives with Debian's unzip standing in as the DU's "unzip.exe".
#include <zavrel/uncategorized/OEMActions.h>

#include "UncategorizedTestSupport.h"

#include <platform/CommandLine.h>

#include <OutputCapture.h>
#include <RunProgram.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace uncategorizedtest;

// Runs the PopMessage and UnzipOEMFiles actions against recording contexts and judges them by
// result, log and output. PopMessage is checked for where its text goes and for how it reports an
// exception. For UnzipOEMFiles the fixture puts a real unzip program on a temporary drive,
// makeArchive fills the OEMZips folder, unzip runs the action with its three arguments, and the
// target folder is read back. Packing changes the working folder of the whole process, so the
// helper has to restore it before the action runs.
TEST(PopMessage, SilentRunLogsTheTextAndReturnsAtOnce) {
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "attended");
        // Has to start before the action, since an attended run shows its text on standard error.
        testsupport::OutputCapture standardError(testsupport::OutputCapture::StandardError);
        const auto run = runAction(PopMessage, {{L"$isSilent", silent ? L"true" : L"false"}});
        const std::string box = standardError.finish();
        EXPECT_EQ(run.result, 0);
        // Only the test's own reference is left, so the action does not hold on to the context
        // after it returns.
        EXPECT_EQ(run.useCountAfter, 1);
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[PopMessage] Running"));
        EXPECT_TRUE(run.context->loggedEnding(Severity::Info, L"[PopMessage] Done"));
        // This check and the next are opposites: a silent run has the text in the log only, an
        // attended one on standard error only.
        EXPECT_EQ(run.context->loggedContaining(L"STOP: SETUP IS HOLD BY POPMESSAGE"), silent) << run.context->all();
        EXPECT_EQ(box.find("STOP: SETUP IS HOLD BY POPMESSAGE") != std::string::npos, !silent) << box;
    }
}

TEST(PopMessage, ACrashIsLoggedAndFails) {
    auto context = std::make_shared<RecordingContext>();
    // Makes the argument lookup throw inside the action, which has to turn the exception into a
    // logged error and a result of 1.
    context->throwOnArgument = true;
    EXPECT_EQ(PopMessage(context), 1);
    EXPECT_TRUE(context->logged(Severity::Error, L"[PopMessage] Crashed: argument store is gone"));
}

namespace {

class UnzipOEMFilesTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(drive() / "du" / "actions");
        // The action asks for "unzip.exe" in its actions folder, and this link is what it finds
        // there.
        fs::create_symlink("/usr/bin/unzip", drive() / "du" / "actions" / "unzip");
    }
    // Stands for the root of "C:\": the argument "C:\du" means the folder "du" below this path.
    fs::path drive() const { return root_.path() / "drives" / "c"; }
    fs::path oemZips() const { return drive() / "du" / "OEMZips"; }

    /// A real archive holding the files given as name and content.
    void makeArchive(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& files) const {
        // Emptied for each archive, so no file of an earlier one is left beside the new ones.
        const fs::path staging = root_.path() / "staging";
        fs::remove_all(staging);
        // The archive's path is made absolute because zip is started from another working folder.
        std::vector<std::string> arguments{"-q", "-r", fs::absolute(archive).string()};
        for (const auto& [name, content] : files) {
            testsupport::writeFile(staging / name, content);
            arguments.push_back(name);
        }
        fs::create_directories(archive.parent_path());
        const fs::path current = fs::current_path();
        // zip stores names as they are given, relative to the working folder. Packing from inside
        // the staging folder keeps an entry such as "sub/deep.txt" free of the path that leads
        // there.
        fs::current_path(staging);
        const auto made = testprograms::runProgram("/usr/bin/zip", arguments, root_.path() / "zip.out", true);
        // Restored before the check below, because a failed ASSERT returns from this helper at
        // once and would leave later code in the staging folder.
        fs::current_path(current);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    static uncategorizedtest::ActionRun unzip(const std::wstring& target) {
        return runAction(UnzipOEMFiles, {{L"UnzipTo", target}, {L"$du.actionsdir", L"C:\\du\\actions\\"}, {L"$du.dir", L"C:\\du"}});
    }
    /// The "Executing command: " lines, split back into their arguments.
    static std::vector<std::vector<std::wstring>> commands(const RecordingContext& context) {
        std::vector<std::vector<std::wstring>> found;
        // Cutting the prefix off and splitting the rest lets the tests compare arguments one by
        // one, whatever quoting the log shows.
        const std::wstring marker = L"Executing command: ";
        for (const auto& line : context.lines)
            if (line.second.starts_with(marker)) found.push_back(platform::splitCommandLine(line.second.substr(marker.size())));
        return found;
    }

    testsupport::TempSystemRoot root_;
};

}  // namespace

TEST_F(UnzipOEMFilesTest, LaterArchivesOverwriteEarlierOnesAndOtherFilesAreSkipped) {
    // "shared.txt" is in both archives and shows which one came last; "only-a.txt" shows that the
    // later archive leaves other files alone.
    makeArchive(oemZips() / "a.zip", {{"shared.txt", "from a"}, {"only-a.txt", "a"}, {"sub/deep.txt", "deep"}});
    // Windows lists an NTFS folder by name without regard to case: "a.zip", then "B.zip".
    makeArchive(oemZips() / "B.zip", {{"shared.txt", "from b"}});
    // Has to cause neither a command nor an error: the expected list below holds the two archives
    // only.
    testsupport::writeFile(oemZips() / "readme.txt", "not an archive");
    // The target is given without and with a closing separator, and both must lead to the same
    // commands.
    for (const std::wstring target : {L"C:\\Target Folder", L"C:\\Target Folder\\"}) {
        SCOPED_TRACE(platform::toUtf8(target));
        // Without this the second pass would find the files of the first and could succeed without
        // unpacking.
        fs::remove_all(drive() / "Target Folder");
        const auto run = unzip(target);
        ASSERT_EQ(run.result, 0) << run.context->all();
        EXPECT_EQ(testsupport::readFile(drive() / "Target Folder" / "shared.txt"), "from b");
        EXPECT_EQ(testsupport::readFile(drive() / "Target Folder" / "only-a.txt"), "a");
        EXPECT_EQ(testsupport::readFile(drive() / "Target Folder" / "sub" / "deep.txt"), "deep");
        // One run per archive, in name order; the target ends in exactly one separator.
        const std::vector<std::vector<std::wstring>> expected{
            {L"C:\\du\\actions\\unzip.exe", L"-o", L"C:\\du\\OEMZips\\a.zip", L"-d", L"C:\\Target Folder\\"},
            {L"C:\\du\\actions\\unzip.exe", L"-o", L"C:\\du\\OEMZips\\B.zip", L"-d", L"C:\\Target Folder\\"}};
        EXPECT_EQ(commands(*run.context), expected);
        EXPECT_EQ(run.context->count(Severity::Error), 0);
        EXPECT_TRUE(run.context->logged(Severity::Info, L"Unzip is done"));
    }
}

TEST_F(UnzipOEMFilesTest, NamesThatAShellWouldReadAreJustNames) {
    // Read by a shell, the quote would end the argument, and both touch commands would leave a
    // file behind. As a plain file name it only has to be found and unpacked.
    const std::string name = "oem\"; touch pwned; echo \"$(touch pwned2).zip";
    makeArchive(oemZips() / name, {{"x.txt", "x"}});
    const auto run = unzip(L"C:\\out");
    ASSERT_EQ(run.result, 0) << run.context->all();
    EXPECT_EQ(testsupport::readFile(drive() / "out" / "x.txt"), "x");
    // The touch commands name their files without a path, so these would land in the working
    // folder of the shell; the candidates are looked through.
    for (const fs::path& folder : {fs::current_path(), drive(), root_.path()}) {
        EXPECT_FALSE(fs::exists(folder / "pwned"));
        EXPECT_FALSE(fs::exists(folder / "pwned2"));
    }
}

TEST_F(UnzipOEMFilesTest, AnArchiveNameWithPatternCharactersNamesOnlyThatArchive) {
    // unzip reads "[", "*" and "?" in an archive's name as a pattern: "oem[1].zip" alone would
    // unpack "oem1.zip", and "zz*.zip" every archive beginning with "zz".
    makeArchive(oemZips() / "oem1.zip", {{"shared.txt", "from oem1"}});
    // As a pattern this name matches "oem1.zip" and not itself, so "bracket.txt" would be missing
    // if it were not taken literally.
    makeArchive(oemZips() / "oem[1].zip", {{"shared.txt", "from oem[1]"}, {"bracket.txt", "["}});
    makeArchive(oemZips() / "zz*.zip", {{"star.txt", "*"}});
    makeArchive(oemZips() / "zz?.zip", {{"question.txt", "?"}});
    // Both "zz*.zip" and "zz?.zip" match this name as patterns. If either were expanded, the
    // broken archive would be reached more than once.
    testsupport::writeFile(oemZips() / "zzz.zip", "this is no archive");
    const auto run = unzip(L"C:\\out");
    // One broken archive is enough for a result of 1, although the other four are unpacked.
    EXPECT_EQ(run.result, 1) << run.context->all();
    // Name order: "oem1.zip" before "oem[1].zip", so the bracketed archive's file wins.
    EXPECT_EQ(testsupport::readFile(drive() / "out" / "shared.txt"), "from oem[1]");
    EXPECT_EQ(testsupport::readFile(drive() / "out" / "bracket.txt"), "[");
    EXPECT_EQ(testsupport::readFile(drive() / "out" / "star.txt"), "*");
    EXPECT_EQ(testsupport::readFile(drive() / "out" / "question.txt"), "?");
    // Only the broken archive fails: no other name reached it as a pattern.
    EXPECT_EQ(run.context->count(Severity::Error), 1) << run.context->all();
    EXPECT_TRUE(run.context->loggedContaining(L"Unzip of C:\\du\\OEMZips\\zzz.zip failed")) << run.context->all();
}

namespace {

/// A recording context whose log fails once, on the unzip command line of one archive, as the
/// agent's connection to the engine might.
class LogFailsOnceContext final : public IActionContext {
public:
    // The recording context is shared with the test, which reads the log from it after the action
    // has finished.
    LogFailsOnceContext(std::shared_ptr<RecordingContext> inner, std::wstring failOn) : inner_(std::move(inner)), failOn_(std::move(failOn)) {}
    void LogMessage(Severity severity, const std::wstring& message) override {
        // The check for an empty text is needed once the failure has happened: an empty text is
        // found in every message, so each later line would throw too.
        if (!failOn_.empty() && message.find(failOn_) != std::wstring::npos) {
            // Cleared before the throw, so the action can still log the crash and go on with the
            // next archive.
            failOn_.clear();
            throw std::runtime_error("the log is gone");
        }
        inner_->LogMessage(severity, message);
    }
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override { return inner_->GetArgument(name); }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { inner_->SetProperty(name, value); }
    void PercentComplete(std::int32_t percent) override { inner_->PercentComplete(percent); }
    bool IsCanceled() override { return inner_->IsCanceled(); }

private:
    std::shared_ptr<RecordingContext> inner_;
    std::wstring failOn_;
};

}  // namespace

TEST_F(UnzipOEMFilesTest, LinksNeverCarryFilesOutsideTheTarget) {
    // The first archive holds a link to a folder outside the target, the second a file through
    // a link of that name; a link already planted in the target is not written through either.
    const fs::path outside = root_.path() / "outside";
    fs::create_directories(outside);
    const fs::path staging = root_.path() / "linkstaging";
    fs::create_directories(staging);
    fs::create_symlink(outside, staging / "lnk");
    fs::create_directories(oemZips());
    const fs::path current = fs::current_path();
    fs::current_path(staging);
    // The option -y stores the link itself instead of what it points to. makeArchive does not pass
    // it, so this archive is packed by hand.
    const auto made = testprograms::runProgram("/usr/bin/zip", {"-q", "-y", fs::absolute(oemZips() / "a.zip").string(), "lnk"},
                                               root_.path() / "zip.out", true);
    fs::current_path(current);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Here "lnk" and "planted" are ordinary folders. Had the link from the first archive been
    // unpacked, "lnk/file.txt" would be written through it into the outside folder.
    makeArchive(oemZips() / "b.zip", {{"lnk/file.txt", "through the link"}, {"planted/file.txt", "planted"}, {"fine.txt", "fine"}});
    fs::create_directories(drive() / "out");
    // Stands in the target before the run, so it tests a link that comes from no archive.
    fs::create_symlink(outside, drive() / "out" / "planted");

    const auto run = unzip(L"C:\\out");
    EXPECT_EQ(run.result, 1) << run.context->all();
    EXPECT_TRUE(fs::is_empty(outside)) << "a file was written outside the target";
    // A link inside an archive is dropped with a warning, while a link already in the target's
    // place is an error for the entry that needs it.
    EXPECT_TRUE(run.context->logged(Severity::Warning, L"UnzipOEMFiles: the link entry lnk is not unpacked")) << run.context->all();
    EXPECT_TRUE(run.context->logged(Severity::Error,
                                    L"UnzipOEMFiles: planted is not unpacked: its place in the target is a link"))
        << run.context->all();
    // What is safe is unpacked: the name of the dropped link is a real folder now.
    EXPECT_EQ(testsupport::readFile(drive() / "out" / "lnk" / "file.txt"), "through the link");
    EXPECT_EQ(testsupport::readFile(drive() / "out" / "fine.txt"), "fine");
    // The private unpacking folders are gone.
    for (const auto& entry : fs::directory_iterator(drive() / "out"))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".unzip-")) << entry.path();
}

TEST_F(UnzipOEMFilesTest, AnArchiveThatCrashesFailsAloneAndTheOthersAreUnpacked) {
    makeArchive(oemZips() / "a.zip", {{"a.txt", "a"}});
    makeArchive(oemZips() / "b.zip", {{"b.txt", "b"}});
    // Built here and not by the unzip helper, because the action must get the wrapper while the
    // test keeps the recording behind it.
    auto recording = std::make_shared<RecordingContext>(
        std::map<std::wstring, std::wstring>{{L"UnzipTo", L"C:\\out"}, {L"$du.actionsdir", L"C:\\du\\actions\\"}, {L"$du.dir", L"C:\\du"}});
    // The text to fail on is part of the first archive's command line, so the exception comes
    // before that archive is unpacked and "a.txt" never appears. The second archive's command line
    // does not contain it.
    EXPECT_EQ(UnzipOEMFiles(std::make_shared<LogFailsOnceContext>(recording, L"OEMZips\\a.zip")), 1);
    EXPECT_TRUE(recording->logged(Severity::Error, L"Unzip crashed: the log is gone")) << recording->all();
    EXPECT_FALSE(fs::exists(drive() / "out" / "a.txt"));
    EXPECT_EQ(testsupport::readFile(drive() / "out" / "b.txt"), "b");
}

TEST_F(UnzipOEMFilesTest, FailuresAreLoggedPerArchiveAndFailTheAction) {
    {
        SCOPED_TRACE("no OEMZips folder");
        // Has to run before the first makeArchive below, which creates the OEMZips folder.
        const auto run = unzip(L"C:\\out");
        EXPECT_EQ(run.result, 0);
        // With no folder there is nothing to do, which is a success: the opening line is logged
        // and nothing after it.
        ASSERT_EQ(run.context->lines.size(), 1u);
        EXPECT_TRUE(run.context->logged(Severity::Info, L"Running UnzipOEMFiles"));
    }
    makeArchive(oemZips() / "good.zip", {{"good.txt", "good"}});
    testsupport::writeFile(oemZips() / "bad.zip", "this is no archive");
    {
        SCOPED_TRACE("an archive unzip cannot read");
        const auto run = unzip(L"C:\\out");
        EXPECT_EQ(run.result, 1);
        // The number is the exit code of the real unzip for a file that is no archive, passed on
        // into the log.
        EXPECT_TRUE(run.context->loggedContaining(L"Unzip of C:\\du\\OEMZips\\bad.zip failed with exit code 9")) << run.context->all();
        EXPECT_EQ(testsupport::readFile(drive() / "out" / "good.txt"), "good") << "the other archive is still unpacked";
    }
    {
        SCOPED_TRACE("no target");
        // Both archives are still in the folder; the empty target alone has to stop the action.
        const auto run = unzip(L"");
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.context->logged(Severity::Error, L"UnzipOEMFiles: UnzipTo is empty; nothing is unpacked"));
    }
    {
        SCOPED_TRACE("no unzip program");
        // Removes only the link in the actions folder; the system's own unzip stays.
        fs::remove(drive() / "du" / "actions" / "unzip");
        // "good.txt" is still in the target from the earlier run, so only the result and the log
        // can tell what happened here.
        const auto run = unzip(L"C:\\out");
        EXPECT_EQ(run.result, 1);
        // Two archives are waiting, and two errors are expected.
        EXPECT_EQ(run.context->count(Severity::Error), 2) << run.context->all();
        EXPECT_TRUE(run.context->logged(Severity::Error, L"The unzip executable does not exist at: C:\\du\\actions\\unzip.exe"));
    }
}
