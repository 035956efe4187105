// ConsolidatedErrorLogTest.cpp — Error lines collected in "ErrorsAndWarnings.log", the keyword
// file "KeywordsToMine.config" and the end-of-run scan, through the real installer log.
#include <zavrel/shared/InstallLog.h>

#include "../src/ConsolidatedErrorLog.h"

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives the installer log through its public calls and compares the text files it leaves under a
// temporary root that stands in for drive C:. A typical test writes the keyword file, adds the log
// target, logs messages, starts the scan and reads the collected file back. The order matters:
// logging a message is what makes the log look for the keyword file, and once a list has been
// read, later changes to that file have no effect. That state outlives a single call and is shared
// by the whole process, so the fixture resets it before and after each test, and tests that loop
// over cases reset it between rounds.
constexpr const char* kInstallHeader = "Errors/Warnings found during the installation are as follows\r\n\r\n";
constexpr const char* kUninstallHeader = "Errors/Warnings found during the uninstallation are as follows\r\n\r\n";

// Counts matches that don't overlap, because the search resumes behind the previous match: "aa" is
// found once in "aaa". The needle must not be empty, or the search would stay at one position
// forever.
int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

// Entries go in as raw XML without escaping, so a test can also pass elements with a wrong name, a
// missing attribute or extra nesting.
std::string keywordFile(const std::vector<std::string>& entries) {
    std::string xml = "<?xml version=\"1.0\"?>\n<ErrorTextList>\n";
    for (const auto& entry : entries) xml += "  " + entry + "\n";
    return xml + "</ErrorTextList>\n";
}

// The log at C:\logs\zavrel.log, the keyword file looked for in C:\engine\.
class ConsolidatedErrorLogTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    // Taken before the constructor body changes the working folder, so that the destructor can go
    // back to it.
    fs::path previousFolder = fs::current_path();

    ConsolidatedErrorLogTest() {
        // Also makes the drive folder above it, which must exist before it can become the working
        // folder.
        fs::create_directories(c("logs"));
        fs::current_path(c(""));
        morvane::ConsolidatedErrorLog_ResetForTests();
    }
    // The body runs before the members are destroyed, so the log is closed and the working folder
    // is left while root still exists.
    ~ConsolidatedErrorLogTest() override {
        InstallLog::close();
        morvane::ConsolidatedErrorLog_ResetForTests();
        fs::current_path(previousFolder);
    }

    fs::path c(const char* relative) const { return root.path() / "drives" / "c" / relative; }
    void writeKeywords(const std::vector<std::string>& entries, const char* at = "engine/KeywordsToMine.config") const {
        testsupport::writeFile(c(at), keywordFile(entries));
    }
    // The keyword folder needs its trailing backslash, because the file name is put straight
    // behind it.
    void addTarget(InstallLog::LogLevel level = InstallLog::LogLevel::Trace, const std::wstring& keywordFolder = L"C:\\engine\\") {
        InstallLog::AddFileLogTarget(L"C:\\logs\\zavrel.log", false, keywordFolder, level);
    }
    std::string consolidated() const { return testsupport::readFile(c("logs/ErrorsAndWarnings.log")); }
    std::string log() const { return testsupport::readFile(c("logs/zavrel.log")); }
};

}  // namespace

TEST_F(ConsolidatedErrorLogTest, ErrorMessagesAreAppendedWithoutTimeOrContext) {
    EXPECT_EQ(InstallLog::GetConsolidatedErrorPath(), L"") << "no file target yet";
    // Missing from the text expected at the end: with no target there is no folder to collect
    // into, and the message isn't kept for later.
    InstallLog::Error("before any target");
    addTarget();
    EXPECT_EQ(InstallLog::GetConsolidatedErrorPath(), L"") << "no Error message yet, so no file";

    {
        // The context shows up as "[Phase]" in the ordinary log but must not reach the collected
        // file.
        InstallLog::AutoContext context("Phase", __LINE__, __FILE__);
        InstallLog::Error("first failure");
        InstallLog::Warn("only a warning");
        InstallLog::Error(L"wide Ärger");
    }
    InstallLog::close();
    // Closing the log doesn't end the collecting: this message still lands in the file beside the
    // former target.
    InstallLog::Error("after close");

    // Each collected line ends in a space and CR LF. The warning is absent, and the wide message
    // arrives as UTF-8, where Ä is the bytes C3 84.
    EXPECT_EQ(consolidated(), "Error: first failure \r\nError: wide \xC3\x84rger \r\nError: after close \r\n");
    EXPECT_EQ(InstallLog::GetConsolidatedErrorPath(), L"C:\\logs\\ErrorsAndWarnings.log");
    EXPECT_EQ(countOf(log(), "[Phase] Error: first failure"), 1);
}

TEST_F(ConsolidatedErrorLogTest, ScanCollectsMatchingLinesOfListedFilesAndTheLog) {
    testsupport::writeFile(c("Other/setup.log"), "ok line\r\nFATAL in other\r\nplain\r\n");
    writeKeywords({R"(<ErrorText Value="FATAL"/>)", R"(<ErrorText Value="UploadDFO Failed"/>)",
                   R"(<FileName Value="C:\Other\setup.log"/>)",
                   R"(<FileName Value="c:\OTHER\SETUP.LOG"/>)" /* the same file again */,
                   R"(<FileName Value="C:\missing.log"/>)", R"(<errortext Value="ignored: name differs in case"/>)",
                   R"(<ErrorText/>)", R"(<Group><ErrorText Value="nested: ignored"/></Group>)"});
    addTarget();
    InstallLog::Info("FATAL and UploadDFO Failed on one line");
    InstallLog::Info("ignored: name differs in case");
    // The line with the DFO text is already logged, yet the flag stays false until a scan has
    // matched it.
    EXPECT_FALSE(InstallLog::CheckIfDFOFailure());

    const float seconds = InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(true);
    EXPECT_GE(seconds, 0.0f);
    EXPECT_LT(seconds, 60.0f);
    const std::string text = consolidated();
    // rfind with position 0 can match at the start alone, so this is a "begins with" check.
    EXPECT_EQ(text.rfind(kInstallHeader, 0), 0u) << text;
    EXPECT_EQ(countOf(text, "FATAL in other \r\n"), 1) << "a file listed twice is scanned once";
    // A line that holds two error texts is written once for each.
    EXPECT_EQ(countOf(text, "FATAL and UploadDFO Failed on one line \r\n"), 2);
    EXPECT_EQ(countOf(text, "ignored"), 0);
    // Counts all line ends to rule out extra lines: two in the header, one for the line from the
    // other file, two for the log line that matches both texts.
    EXPECT_EQ(countOf(text, "\r\n"), 2 + 1 + 2);
    EXPECT_TRUE(InstallLog::CheckIfDFOFailure());

    // A second scan rewrites the file; the log is still scanned once.
    InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(false);
    const std::string again = consolidated();
    EXPECT_EQ(again.rfind(kUninstallHeader, 0), 0u) << again;
    // Still 2 and not 4: matches of the first scan are neither kept nor added to.
    EXPECT_EQ(countOf(again, "FATAL and UploadDFO Failed on one line \r\n"), 2);
    EXPECT_EQ(countOf(again, "FATAL in other \r\n"), 1);
}

// A listed file larger than what the scan reads at once: lines that run across the reads are
// whole lines, and a last line without a line end is scanned too.
TEST_F(ConsolidatedErrorLogTest, ScanCutsLinesOfALargeFileAsWholeLines) {
    std::string big;
    int expected = 0;
    const std::string filler(97, 'x');
    // Stops once the text reaches 3 * 1048576 + 12345 = 3158073 bytes. With about 103 bytes a line
    // that is some 30600 lines, so multiples of 1000 from 0 to 30000 give 31 marked lines, and the
    // unended last line makes 32.
    for (int n = 0; big.size() < 3 * (1u << 20) + 12345; ++n) {
        big += std::to_string(n) + filler;
        // Multiples of 1000 are even, so marked lines end in CR LF while the line before each ends
        // in a bare LF. Both kinds of line end must be cut correctly to get them whole.
        if (n % 1000 == 0) {
            big += " FATAL " + std::to_string(n);
            ++expected;
        }
        big += n % 2 == 0 ? "\r\n" : "\n";
    }
    big += "FATAL last line without an end";
    ++expected;
    testsupport::writeFile(c("Other/big.log"), big);
    writeKeywords({R"(<ErrorText Value="FATAL"/>)", R"(<FileName Value="C:\Other\big.log"/>)"});
    addTarget();
    InstallLog::Info("the keyword file is read before this line");
    InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(true);

    const std::string text = consolidated();
    // The last line starts with FATAL and has no space before it, so this needle misses it, hence
    // one less.
    EXPECT_EQ(countOf(text, " FATAL "), expected - 1);
    EXPECT_EQ(countOf(text, "FATAL last line without an end \r\n"), 1);
    // Every collected line is one whole line of the file: it starts with its number and holds
    // the filler whole, and no line end was left inside it.
    std::size_t lines = 0;
    // Starts behind the blank line that closes the header; each round then steps over the three
    // characters space, CR, LF.
    for (std::size_t at = text.find("\r\n\r\n") + 4; at < text.size();) {
        const std::size_t end = text.find(" \r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        EXPECT_EQ(line.find('\r'), std::string::npos);
        // The test for the last line must come first, as stoi would throw on text without a
        // leading number. For "2000xxx... FATAL 2000" stoi stops at the filler and gives 2000, and
        // finding the rebuilt text at position 0 proves that the start of the line wasn't lost.
        EXPECT_TRUE(line.rfind("FATAL last", 0) == 0 || line.find(std::to_string(std::stoi(line)) + filler + " FATAL ") == 0)
            << line;
        ++lines;
        at = end + 3;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(expected));
}

TEST_F(ConsolidatedErrorLogTest, DfoFlagNeedsTheTextInTheKeywordList) {
    writeKeywords({R"(<ErrorText Value="FATAL"/>)"});
    addTarget();
    // The text is in the log, but the flag follows matches against the loaded error texts, and
    // this one isn't listed.
    InstallLog::Info("UploadDFO Failed");
    InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(true);
    EXPECT_FALSE(InstallLog::CheckIfDFOFailure());
}

TEST_F(ConsolidatedErrorLogTest, ScanWithNoReadableFileLeavesAnEmptyFileWithoutHeader) {
    writeKeywords({R"(<ErrorText Value="FATAL"/>)", R"(<FileName Value="C:\missing.log"/>)",
                   R"(<FileName Value="C:\engine"/>)" /* a folder where a file is expected */,
                   R"(<FileName Value="C:\pipe.log"/>)" /* a FIFO: never waited on */});
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a scan that waited would hang the test.
    ASSERT_EQ(mkfifo(c("pipe.log").c_str(), 0600), 0);
    addTarget(InstallLog::LogLevel::Error);  // nothing logged, so the log file is never created
    InstallLog::Warn("not written anywhere");
    // Gives the scan something to remove: an empty file afterwards shows that it was rewritten and
    // not merely left alone.
    testsupport::writeFile(c("logs/ErrorsAndWarnings.log"), "stale content\r\n");

    InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(true);
    EXPECT_TRUE(fs::exists(c("logs/ErrorsAndWarnings.log")));
    EXPECT_EQ(consolidated(), "");
}

TEST_F(ConsolidatedErrorLogTest, BrokenKeywordFileIsTriedOnceAndLoggedOnce) {
    struct Case { const char* name; std::string content; std::string message; };
    const Case cases[] = {
        {"malformed", "<ErrorTextList><ErrorText Value=\"X\"></ErrorTextList>",
         "Error: Parse error in file C:\\engine\\KeywordsToMine.config, line: 1"},
        {"other root", "<Keywords><ErrorText Value=\"X\"/></Keywords>",
         "Error: This file 'C:\\engine\\KeywordsToMine.config' does not have a root named 'ErrorTextList'"},
    };
    // The loop variable hides the fixture's c(), which is why the paths below go through this->c.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset the second case would not be tried, since the first broken file
        // already used up the one attempt.
        morvane::ConsolidatedErrorLog_ResetForTests();
        // Drops the previous case's log so that the count below covers this case alone.
        fs::remove(this->c("logs/zavrel.log"));
        testsupport::writeFile(this->c("engine/KeywordsToMine.config"), c.content);
        addTarget();
        // Several messages follow the failed load, so a loader that tried again for each one would
        // log its error more than once.
        for (int i = 0; i < 5; ++i) InstallLog::Error("X marks a failure");
        EXPECT_EQ(countOf(log(), c.message), 1);
        InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(true);
        // These errors were also appended to the collected file as they were logged. The scan
        // rewrites that file, and with no error texts nothing matches, so they are gone.
        EXPECT_EQ(countOf(consolidated(), "X marks"), 0) << "no error texts were loaded";
        InstallLog::close();
    }
}

TEST_F(ConsolidatedErrorLogTest, KeywordFileFoundLaterIsReadThenNeverAgain) {
    addTarget();
    InstallLog::Info("no keyword file yet");
    writeKeywords({R"(<FileName Value="C:\Other\a.log"/>)"});  // file names only, no error text
    testsupport::writeFile(c("Other/a.log"), "BOOM\r\n");
    // The first of these messages finds the file and reads it. A list without error texts still
    // counts as read, so the rest don't look again.
    for (int i = 0; i < 5; ++i) InstallLog::Info("message " + std::to_string(i));
    writeKeywords({R"(<ErrorText Value="BOOM"/>)"});  // too late: the file was read
    InstallLog::Info("BOOM in the log");
    InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(true);
    // The log could be read, so the header is written even though no line matched; it is left out
    // when no file can be read.
    EXPECT_EQ(consolidated(), kInstallHeader) << "no error text was read";
}

TEST_F(ConsolidatedErrorLogTest, KeywordFileMadeInASettledFolderIsStillFound) {
    fs::create_directories(c("engine"));
    // The keyword folder last changed long ago: misses are answered from its time until it changes.
    fs::last_write_time(c("engine"), fs::file_time_type::clock::now() - std::chrono::hours(1));
    addTarget();
    // Repeated misses let the log settle on "no file" before the file is made.
    for (int i = 0; i < 3; ++i) InstallLog::Info("no keyword file yet " + std::to_string(i));
    writeKeywords({R"(<ErrorText Value="BOOM"/>)"});  // making the file changes the folder
    InstallLog::Info("BOOM in the log");
    InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(true);
    EXPECT_EQ(countOf(consolidated(), "BOOM in the log"), 1);
}

TEST_F(ConsolidatedErrorLogTest, KeywordFileAppearingInAWatchedFolderIsFoundByTheNextMessage) {
    // OtherEntriesFirst: entries of other names made and moved into the folder (as the actions'
    // logs are) while messages are logged, which the watch lets pass; AmongOtherEntries: the
    // file made between two others, all three waiting for the next message.
    enum class Way { WrittenRightAfterTheMiss, RenamedIn, FolderRemadeWithTheFile, OtherSpelling, OtherEntriesFirst, AmongOtherEntries };
    const std::vector<std::string> boom{"<ErrorText Value=\"BOOM\"/>"};
    for (const Way way : {Way::WrittenRightAfterTheMiss, Way::RenamedIn, Way::FolderRemadeWithTheFile, Way::OtherSpelling,
                          Way::OtherEntriesFirst, Way::AmongOtherEntries}) {
        SCOPED_TRACE(static_cast<int>(way));
        // Close and reset come before the folders are cleared, so each way starts with no list
        // loaded and no open log.
        InstallLog::close();
        morvane::ConsolidatedErrorLog_ResetForTests();
        fs::remove_all(c("engine"));
        fs::remove(c("logs/ErrorsAndWarnings.log"));
        fs::remove(c("logs/zavrel.log"));
        fs::create_directories(c("engine"));
        addTarget();
        for (int i = 0; i < 3; ++i) InstallLog::Info("no keyword file yet " + std::to_string(i));
        switch (way) {
            case Way::WrittenRightAfterTheMiss: writeKeywords(boom); break;
            case Way::RenamedIn:
                // Written outside the folder and then moved in, so the folder sees a finished file
                // arrive and no file being created or written in it.
                writeKeywords(boom, "staged.config");
                fs::rename(c("staged.config"), c("engine/KeywordsToMine.config"));
                break;
            case Way::FolderRemadeWithTheFile:
                // The folder that was there during the misses is deleted and a new one takes its
                // path, so what was known about the old folder no longer holds.
                fs::remove_all(c("engine"));
                writeKeywords(boom);
                break;
            // On disk this is a different name; it must be found because Windows paths ignore
            // case.
            case Way::OtherSpelling: writeKeywords(boom, "engine/keywordstomine.CONFIG"); break;
            case Way::OtherEntriesFirst:
                for (int i = 0; i < 3; ++i) {
                    testsupport::writeFile(c(("engine/InstallDU-" + std::to_string(i) + ".log").c_str()), "log\r\n");
                    testsupport::writeFile(c("staged.log"), "log\r\n");
                    // The name begins with the full keyword file name but carries a suffix, so a
                    // comparison by prefix would wrongly take it for the file.
                    fs::rename(c("staged.log"), c(("engine/KeywordsToMine.config." + std::to_string(i)).c_str()));
                    InstallLog::Info("before the file " + std::to_string(i));
                }
                writeKeywords(boom);
                break;
            case Way::AmongOtherEntries:
                testsupport::writeFile(c("engine/a.log"), "log\r\n");
                writeKeywords(boom);
                testsupport::writeFile(c("engine/b.log"), "log\r\n");
                break;
        }
        // This one message must both find the file and load it, as the next line deletes the
        // folder.
        InstallLog::Info("BOOM in the log");
        fs::remove_all(c("engine"));
        writeKeywords({"<ErrorText Value=\"LATE\"/>"});  // too late: the list was read
        InstallLog::Info("LATE in the log");
        InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(true);
        EXPECT_EQ(countOf(consolidated(), "BOOM in the log \r\n"), 1) << consolidated();
        EXPECT_EQ(countOf(consolidated(), "LATE"), 0) << consolidated();
    }
}

TEST_F(ConsolidatedErrorLogTest, KeywordFolderIsJoinedWithoutSeparator) {
    // Folder and name are simply put together: "C:\engine" gives C:\engineKeywordsToMine.config, a
    // file beside the folder and not inside it.
    writeKeywords({R"(<ErrorText Value="FATAL"/>)"}, "engineKeywordsToMine.config");
    addTarget(InstallLog::LogLevel::Trace, L"C:\\engine");
    InstallLog::Info("FATAL here");
    InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(true);
    EXPECT_EQ(countOf(consolidated(), "FATAL here \r\n"), 1);
}

TEST_F(ConsolidatedErrorLogTest, ThreadsLoggingAtOnceLoadTheKeywordListOnce) {
    addTarget();  // its first message finds no keyword file
    writeKeywords({R"(<ErrorText Value="MARK"/>)", R"(<FileName Value="C:\Other\a.log"/>)"});
    testsupport::writeFile(c("Other/a.log"), "MARK in other\r\n");

    // Holds the threads back until all eight exist, so that their first messages, which look for
    // the file, run as close together as possible.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The number t is copied because the loop changes it while threads run; go is shared by
        // reference and outlives them, as they are joined below.
        threads.emplace_back([&go, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 20; ++i) InstallLog::Info("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    InstallLog::Info("one MARK line");

    InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(true);
    const std::string text = consolidated();
    // A line is written once per matching error text and a file scanned once per listing, so a
    // list loaded by several threads could show up here as a count above 1.
    EXPECT_EQ(countOf(text, "MARK in other \r\n"), 1) << text;
    EXPECT_EQ(countOf(text, "one MARK line \r\n"), 1) << text;
}

// Within a line run only its first message looks for the keyword file: where the loader's error
// about a broken file lands shows which message read it. (The file is made inside the runs here
// only to show this; a run's contract is that its thread makes no file meanwhile.)
TEST_F(ConsolidatedErrorLogTest, ALineRunLooksForTheKeywordFileAtItsFirstMessageOnly) {
    fs::create_directories(c("engine"));
    addTarget();
    const std::string loaded = "Error: Parse error in file C:\\engine\\KeywordsToMine.config";
    {
        InstallLog::LineRun outer;
        // Uses up the run's one look, at a time when the file doesn't exist yet.
        InstallLog::Info("run: first");
        {
            InstallLog::LineRun inner;  // nested: still the outer run
            // The root element is never closed, so reading the file logs a parse error, which
            // marks in the log the moment it was read.
            testsupport::writeFile(c("engine/KeywordsToMine.config"), "<ErrorTextList><ErrorText Value=\"X\">");
            InstallLog::Info("run: nested");
        }
        InstallLog::Info("run: last");
    }
    // The run is over, so this message looks again; the loader's error is written ahead of the
    // message's own text.
    InstallLog::Info("after the run");
    const std::string text = log();
    // Must hold before the positions are compared, because a missing text would give npos and make
    // the first comparison pass.
    ASSERT_EQ(countOf(text, loaded), 1) << text;
    EXPECT_LT(text.find("run: last"), text.find(loaded)) << text;
    EXPECT_LT(text.find(loaded), text.find("after the run")) << text;
}
