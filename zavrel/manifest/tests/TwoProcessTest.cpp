// TwoProcessTest.cpp — a second real process on the same manifest file: it sees what this one
// committed, not what an open transaction point holds, and its writes wait for none.
#include "ManifestTestSupport.h"

#include <platform/Process.h>

#include "ScopedEnvironmentVariable.h"
#include "TestPrograms.h"

#include <zavrel/shared/StringConversion.h>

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

TEST_F(TwoProcessTest, EachProcessSeesWhatTheOtherCommitted) {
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

TEST_F(TwoProcessTest, AnOpenTransactionPointIsInvisibleAndRefusesOtherWritersUntilReleased) {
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
