// TransactionPointTest.cpp — named transaction points: nesting, release, rollback, the stack
// after failures, the change counter, and a reset inside a point.
#include "ManifestTestSupport.h"

#include <zavrel/manifest/ManifestAccessException.h>

#include <sqlite3.h>

namespace {

using manifesttest::ManifestTest;
using Stack = std::vector<std::wstring>;

class TransactionPointTest : public ManifestTest {
protected:
    TransactionPointTest() : manifest(create()) {}

    void addInstance(const std::wstring& id) { manifest->AddInstance({-1, id, L"e"}); }
    std::size_t instances() { return manifest->GetInstances()->size(); }
    /// What another process sees of the Instance table: only committed rows.
    std::string committedInstances() { return sqlite3("select group_concat(id) from Instance;\n"); }

    std::shared_ptr<IManifestDB> manifest;
};

TEST_F(TransactionPointTest, ReleasingTheOldestPointCommitsEveryNewerOne) {
    manifest->SaveTransactionPoint(L"A");
    addInstance(L"a");
    manifest->SaveTransactionPoint(L"B");
    addInstance(L"b");
    EXPECT_EQ(manifest->GetTransactionPointStack(), (Stack{L"B", L"A"}));
    EXPECT_EQ(committedInstances(), "\n");
    manifest->ReleaseTransactionPoint(L"A");
    EXPECT_TRUE(manifest->GetTransactionPointStack().empty());
    EXPECT_EQ(committedInstances(), "a,b\n");
}

TEST_F(TransactionPointTest, RollingBackUndoesNewerWritesAndKeepsThePointOpen) {
    addInstance(L"before");
    manifest->SaveTransactionPoint(L"A");
    addInstance(L"a");
    manifest->SaveTransactionPoint(L"B");
    addInstance(L"b");
    const std::uint64_t counter = manifest->WhenWasLastUpdate();
    manifest->RollbackToTransactionPoint(L"A");
    EXPECT_EQ(manifest->GetTransactionPointStack(), (Stack{L"A"}));
    EXPECT_EQ(instances(), 1u);
    EXPECT_GT(manifest->WhenWasLastUpdate(), counter);  // what a reader cached is stale now
    addInstance(L"after");
    manifest->ReleaseTransactionPoint(L"A");
    EXPECT_TRUE(manifest->GetTransactionPointStack().empty());
    EXPECT_EQ(committedInstances(), "before,after\n");
}

TEST_F(TransactionPointTest, ReleaseTakesTheNewestPointOfItsNameAndEveryNewerOne) {
    manifest->SaveTransactionPoint(L"A");
    manifest->SaveTransactionPoint(L"A");
    manifest->ReleaseTransactionPoint(L"A");
    EXPECT_EQ(manifest->GetTransactionPointStack(), (Stack{L"A"}));

    manifest->SaveTransactionPoint(L"B");
    manifest->SaveTransactionPoint(L"C");
    manifest->ReleaseTransactionPoint(L"B");  // an inner point: C goes with it
    EXPECT_EQ(manifest->GetTransactionPointStack(), (Stack{L"A"}));
    EXPECT_THROW(manifest->ReleaseTransactionPoint(L"C"), ManifestAccessException);
    manifest->ReleaseTransactionPoint(L"A");
    EXPECT_TRUE(manifest->GetTransactionPointStack().empty());
}

TEST_F(TransactionPointTest, FailedStatementsLeaveTheStackAsSQLiteHasIt) {
    manifest->SaveTransactionPoint(L"A");
    addInstance(L"a");
    for (const auto& unknown : {std::function<void()>([&] { manifest->ReleaseTransactionPoint(L"X"); }),
                                std::function<void()>([&] { manifest->RollbackToTransactionPoint(L"X"); })}) {
        try {
            unknown();
            ADD_FAILURE() << "an unknown point was accepted";
        } catch (const ManifestAccessException& e) {
            EXPECT_EQ(e.getErrorMessage(), L"no such savepoint: X");
        }
        EXPECT_EQ(manifest->GetTransactionPointStack(), (Stack{L"A"}));
    }
    EXPECT_EQ(instances(), 1u);
    manifest->ReleaseTransactionPoint(L"A");  // SQLite kept A open all along
    EXPECT_EQ(committedInstances(), "a\n");
}

// A commit refused at the release of the outermost point (a reader holds the file) takes the
// point's writes back; the points opened afterwards work as before and commit.
TEST_F(TransactionPointTest, ARefusedCommitIsRolledBackAndLaterPointsCommit) {
    ::sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(hostPath().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM Instance;", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        manifest->SaveTransactionPoint(L"A");
        addInstance(L"refused");
        EXPECT_THROW(manifest->ReleaseTransactionPoint(L"A"), ManifestAccessException);
        EXPECT_TRUE(manifest->GetTransactionPointStack().empty());
        EXPECT_EQ(instances(), 0u);
    }
    ASSERT_EQ(sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(reader);
    manifest->SaveTransactionPoint(L"A");
    addInstance(L"a");
    manifest->ReleaseTransactionPoint(L"A");
    EXPECT_EQ(committedInstances(), "a\n");
}

TEST_F(TransactionPointTest, ManyDistinctPointNamesStillNestAndCommit) {
    // More names than the connection keeps statements for: the later ones run all the same.
    for (int n = 0; n < 100; ++n) {
        manifest->SaveTransactionPoint(L"P" + std::to_wstring(n));
        addInstance(L"i" + std::to_wstring(n));
    }
    manifest->RollbackToTransactionPoint(L"P50");
    EXPECT_EQ(manifest->GetTransactionPointStack().size(), 51u);
    manifest->ReleaseTransactionPoint(L"P0");
    EXPECT_TRUE(manifest->GetTransactionPointStack().empty());
    EXPECT_EQ(instances(), 50u);
}

TEST_F(TransactionPointTest, OddPointNamesAreNamesNotStatements) {
    const std::wstring name = L"step 1; DROP TABLE Instance";
    manifest->SaveTransactionPoint(name);
    addInstance(L"a");
    manifest->RollbackToTransactionPoint(name);
    manifest->ReleaseTransactionPoint(name);
    EXPECT_EQ(instances(), 0u);
    EXPECT_EQ(sqlite3(".tables Instance\n"), "Instance\n");
}

TEST_F(TransactionPointTest, ResetInsideAPointSkipsCompactionAndCanBeRolledBack) {
    addInstance(L"kept");
    manifest->SaveTransactionPoint(L"Work");
    const std::uint64_t counter = manifest->WhenWasLastUpdate();
    manifest->Reset();
    EXPECT_EQ(instances(), 0u);
    EXPECT_GT(manifest->WhenWasLastUpdate(), counter);
    EXPECT_TRUE(log.contains("reset inside the transaction point Work; VACUUM skipped"));
    EXPECT_EQ(log.errorCount(), 0);
    manifest->RollbackToTransactionPoint(L"Work");
    manifest->ReleaseTransactionPoint(L"Work");
    EXPECT_EQ(instances(), 1u);
    EXPECT_EQ(committedInstances(), "kept\n");
}

// Every connection this process opens counts its commits here.
int commits = 0;
int CountCommit(void*) {
    ++commits;
    return 0;
}
int HookConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_commit_hook(db, CountCommit, nullptr);
    return SQLITE_OK;
}

// The tables of a new manifest and a reset of them are each made in one transaction: one
// commit (one set of syncs) for the whole schema instead of one or two per table, and no half
// made or half reset schema after a failure.
TEST_F(TransactionPointTest, NewTablesAndAResetCommitOnce) {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(HookConnection));
    path = L"C:\\Other\\InstallData\\Nembra.sqlite";  // a file of its own, made below
    commits = 0;
    manifest = create();
    const int onCreate = commits;  // the tables, then the meta information in a point of its own
    addInstance(L"a");
    commits = 0;
    manifest->Reset();
    const int onReset = commits;  // the tables, then the compaction
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(HookConnection));
    EXPECT_EQ(onCreate, 2);
    EXPECT_LE(onReset, 2);
    EXPECT_EQ(instances(), 0u);
    EXPECT_EQ(sqlite3(".tables Instance\n"), "Instance\n");
    EXPECT_EQ(log.errorCount(), 0);
}

}  // namespace
