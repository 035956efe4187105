// TwoProcessTest.cpp — a second real process on the same manifest file: it sees what this one
// committed, not what an open transaction point holds, and its writes wait for none.
#include "ManifestTestSupport.h"

#include <platform/Process.h>

#include "ScopedEnvironmentVariable.h"
#include "TestPrograms.h"

#include <zavrel/shared/StringConversion.h>

#include <csignal>
#include <fstream>

namespace {

using manifesttest::ManifestTest;
using Lines = std::vector<std::string>;

class TwoProcessTest : public ManifestTest {
protected:
    // Runs the manifest test child with a command on this test's manifest; its report lines go
    // to `lines`.
    std::uint32_t child(const std::wstring& arguments, Lines& lines) {
        const auto report = root.path() / "child-report.txt";
        std::filesystem::remove(report);
        testsupport::ScopedEnvironmentVariable reportVariable("NEMBRA_CHILD_REPORT", report.c_str());
        std::uint32_t error = 0;
        auto process = platform::ChildProcess::start(L"nembra_test_child.exe " + arguments, error);
        EXPECT_EQ(error, 0u);
        if (!process.valid()) return 255;
        const std::uint32_t code = process.wait();
        lines = testprograms::reportLines(report);
        return code;
    }
    std::wstring quotedPath() const { return L"\"" + path + L"\""; }
};

/// The same two-process behaviour with either journal: the file's rollback journal, or the
/// write-ahead log (`true`).
class TwoProcessJournalTest : public TwoProcessTest, public ::testing::WithParamInterface<bool> {
protected:
    std::shared_ptr<IManifestDB> create() {
        auto manifest = TwoProcessTest::create();
        if (GetParam()) {
            EXPECT_TRUE(manifest->UseWriteAheadLog());
        }
        return manifest;
    }
};

INSTANTIATE_TEST_SUITE_P(Journals, TwoProcessJournalTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WriteAheadLog" : "RollbackJournal"; });

TEST_P(TwoProcessJournalTest, EachProcessSeesWhatTheOtherCommitted) {
    auto manifest = create();
    manifest->AddInstance({-1, L"Größe", L"e"});
    Lines lines;
    EXPECT_EQ(child(L"read " + quotedPath(), lines), 0u);
    EXPECT_EQ(lines, Lines{"instance:Größe"});
    EXPECT_EQ(child(L"add " + quotedPath() + L" from-child", lines), 0u);
    EXPECT_EQ(lines, Lines{"added"});
    const auto instances = manifest->GetInstances();
    ASSERT_EQ(instances->size(), 2u);
    EXPECT_EQ(instances->at(1).id, L"from-child");
}

TEST_P(TwoProcessJournalTest, AnOpenTransactionPointIsInvisibleAndRefusesOtherWritersUntilReleased) {
    auto manifest = create();
    manifest->SaveTransactionPoint(L"Install");
    manifest->AddInstance({-1, L"pending", L"e"});
    Lines lines;
    EXPECT_EQ(child(L"read " + quotedPath(), lines), 0u);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(child(L"add " + quotedPath() + L" intruder", lines), 3u);
    EXPECT_EQ(lines, Lines{"error:database is locked"});

    manifest->ReleaseTransactionPoint(L"Install");
    EXPECT_EQ(child(L"add " + quotedPath() + L" after", lines), 0u);
    EXPECT_EQ(child(L"read " + quotedPath(), lines), 0u);
    EXPECT_EQ(lines, (Lines{"instance:pending", "instance:after"}));
}

// Bytes 18 and 19 of an SQLite file: 2 in write-ahead mode, 1 with a rollback journal.
std::string fileFormat(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char header[20] = {};
    in.read(header, sizeof header);
    return std::to_string(header[18]) + "/" + std::to_string(header[19]);
}

// A commit in write-ahead mode is durable when it returns: a writer killed right after it leaves
// the row in the log, and the next connection (of this library or of sqlite3) reads it. The mode
// stays with the file; the last clean close folds the log into the file and removes it.
TEST_F(TwoProcessTest, ACommitInTheWriteAheadLogOutlivesAKilledWriter) {
    const std::filesystem::path wal = hostPath().string() + "-wal";
    const std::filesystem::path shm = hostPath().string() + "-shm";
    {
        auto manifest = create();
        EXPECT_EQ(fileFormat(hostPath()), "1/1");
        ASSERT_TRUE(manifest->UseWriteAheadLog());
        EXPECT_TRUE(manifest->UseWriteAheadLog());  // once in the mode, asking again changes nothing
        EXPECT_EQ(fileFormat(hostPath()), "2/2");
    }
    EXPECT_FALSE(std::filesystem::exists(wal));
    Lines lines;
    EXPECT_EQ(child(L"add-killed " + quotedPath() + L" survivor", lines), 128u + SIGKILL);
    EXPECT_EQ(lines, Lines{"added"});
    ASSERT_TRUE(std::filesystem::exists(wal));
    EXPECT_GT(std::filesystem::file_size(wal), 0u);
    {
        auto manifest = openExisting();
        ASSERT_NE(manifest, nullptr);
        ASSERT_EQ(manifest->GetInstances()->size(), 1u);
        EXPECT_EQ(manifest->GetInstances()->front().id, L"survivor");
    }
    EXPECT_FALSE(std::filesystem::exists(wal));
    EXPECT_FALSE(std::filesystem::exists(shm));
    EXPECT_EQ(fileFormat(hostPath()), "2/2");
    EXPECT_EQ(sqlite3("SELECT id FROM Instance;\n"), "survivor\n");  // now in the file itself
}

// The switch needs the connection outside any transaction: inside a point it is refused (a Warn
// line, the rollback journal kept) and the point's writes are untouched.
TEST_F(TwoProcessTest, TheWriteAheadLogIsRefusedInsideATransactionPoint) {
    auto manifest = create();
    manifest->SaveTransactionPoint(L"Install");
    manifest->AddInstance({-1, L"pending", L"e"});
    EXPECT_FALSE(manifest->UseWriteAheadLog());
    EXPECT_TRUE(log.contains("keeps its rollback journal: the transaction point Install is open")) << log.text();
    manifest->ReleaseTransactionPoint(L"Install");
    EXPECT_EQ(fileFormat(hostPath()), "1/1");
    EXPECT_EQ(manifest->GetInstances()->size(), 1u);
    EXPECT_TRUE(manifest->UseWriteAheadLog());
    EXPECT_EQ(fileFormat(hostPath()), "2/2");
}

TEST_F(TwoProcessTest, ADamagedOrMissingManifestEndsTheChildWithAReportedFailure) {
    Lines lines;
    EXPECT_EQ(child(L"read " + quotedPath(), lines), 2u);  // no file: no manifest, nothing created
    EXPECT_FALSE(std::filesystem::exists(hostPath()));
    ASSERT_EQ(sqlite3("create table MetaInfo (key varchar(64),value varchar(64));\n"
                      "insert into MetaInfo values ('version','0');\n"),
              "");
    EXPECT_EQ(child(L"read " + quotedPath(), lines), 4u);  // InstallException, not an abort
    EXPECT_EQ(lines, Lines{"refused:" + std::to_string(SqliteManifest::DamagedManifestCode)});
}

}  // namespace
