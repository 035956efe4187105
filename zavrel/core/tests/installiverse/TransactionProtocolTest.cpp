// TransactionProtocolTest.cpp — the manifest transaction protocol on real manifests: registration,
// element records, commit (also failing midway, and picked by id), abandonment, the reinstalled
// DUs of a recorded transaction, and rows that break the protocol.
#include "sequence/TransactionMachine.h"

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/manifest/ManifestAccessException.h>

#include "LogCapture.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace txmachine;

// Knows a single string. Translate is asked with the id between # signs and HasString with the
// bare id; other text comes back unchanged.
class NameResolver : public IStringResolver {
public:
    std::wstring Translate(const std::wstring& text) override {
        return text == L"#product.fullproductname#" ? L"Quenex Reports" : text;
    }
    bool HasString(const std::wstring& id) override { return id == L"product.fullproductname"; }
};

/// Another process with a transaction open on a manifest. A read transaction ("BEGIN") on a
/// file with a rollback journal lets a writer's statements run but refuses its commit (the
/// release of its outermost transaction point) as busy. In write-ahead mode readers refuse no
/// commit; another writer ("BEGIN IMMEDIATE") refuses the first write statement instead.
class BusyReader {
public:
    // Feeds an sqlite3 process through a pipe and waits until it has its lock. The marker file is
    // the signal, as the pipe is write-only and gives no answer back.
    BusyReader(const std::wstring& manifest, const fs::path& marker, const char* begin = "BEGIN") {
        // Tests reuse one marker path, so a leftover file would report a lock that is not yet
        // held.
        fs::remove(marker);
        pipe_ = ::popen(("sqlite3 '" + platform::toHostPath(manifest).string() + "' >/dev/null").c_str(), "w");
        if (pipe_ == nullptr) return;
        // In SQLite a plain BEGIN takes no lock by itself; the SELECT after it starts the read.
        // The touch comes last, so the marker implies that the lock exists.
        std::fputs((std::string(begin) + ";\nSELECT count(*) FROM MetaInfo;\n.system touch '" + marker.string() + "'\n").c_str(),
                   pipe_);
        // Without the flush the commands could stay in this process's buffer and the marker would
        // not appear.
        std::fflush(pipe_);
        // Polls up to 500 times for 10 ms, about 5 seconds, then gives up.
        for (int i = 0; i < 500 && !fs::exists(marker); ++i) ::usleep(10000);
        // False after a timeout or a failed query start, so a test can tell a lock that was not
        // taken from a write that was wrongly accepted.
        holding_ = fs::exists(marker);
    }
    ~BusyReader() { Stop(); }
    // The object owns the pipe; a copy would close the same stream a second time.
    BusyReader(const BusyReader&) = delete;
    BusyReader& operator=(const BusyReader&) = delete;
    bool holding() const { return holding_; }
    // May be called before the destructor, which then finds a null pipe and does nothing. pclose
    // waits for sqlite3 to exit, so the lock is gone when this returns.
    void Stop() {
        if (pipe_ == nullptr) return;
        std::fputs("ROLLBACK;\n", pipe_);
        ::pclose(pipe_);
        pipe_ = nullptr;
    }

private:
    FILE* pipe_ = nullptr;
    bool holding_ = false;
};

// Starts from an empty root with the change to the target state already calculated. Tests drive
// the protocol through manifest, and look at the results through main and working or through
// sqlite3 on the files.
class TransactionProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        WritePackage(testprograms::buildFolder());
        machine = std::make_unique<Machine>();
        ASSERT_NE(machine->manifest, nullptr);
        manifest = machine->manifest;
        main = manifest->GetCurrentManifest();
        working = manifest->GetWorkingManifest();
        // Nothing is installed yet, so the delta calculated below installs the whole target.
        current = manifest->GetCurrentProcessedInstallState(false);
        target = machine->Target();
        delta = InstallCalculator::CalculateDelta(current, target, std::make_shared<const std::set<RevisionedID>>(), false);
    }
    void TearDown() override { machine.reset(); }

    // Registers an install and returns the transaction's id as text. A null argument means the
    // fixture's delta; the target state is the fixture's in either case, even when a test passes
    // another delta.
    std::wstring Register(const std::shared_ptr<const IInstallDelta>& d = nullptr) {
        auto bank = std::make_shared<BasicPropertyBank>();
        bank->setValue(L"test.journal-1.0-core-64$Mark", L"m");
        return manifest->RegisterCurrentTransaction(InstallMode::Install, machine->product->getId(), target,
                                                    d ? d : delta, L"user", L"en", bank,
                                                    std::make_shared<NameResolver>(), true);
    }
    // Runs a separate sqlite3 process, so it sees what was committed to the file and not what an
    // open transaction still holds.
    std::string Dump(const std::wstring& file) const {
        return testprograms::shellOutput("sqlite3 '" + platform::toHostPath(L"C:\\Root\\InstallData\\" + file).string() + "' .dump");
    }
    std::string MainDump() const { return Dump(L"Nembra.sqlite"); }
    std::string WorkingDump() const { return Dump(L"WorkingManifest.sqlite"); }
    std::string Inventory() const {
        return testsupport::readFile(platform::toHostPath(L"C:\\Root\\InstallData\\inventory.txt"));
    }
    /// A trigger in the file that aborts the statement kind on the table.
    void FailOn(const std::string& when, const std::string& table) const {
        // The trigger has one fixed name, so one failure can be planted at a time. ABORT undoes
        // the failing statement alone; undoing the earlier ones is left to the code under test.
        testprograms::shellOutput("sqlite3 '" + platform::toHostPath(L"C:\\Root\\InstallData\\Nembra.sqlite").string() +
              "' \"CREATE TRIGGER test_fail " + when + " ON " + table +
              " BEGIN SELECT RAISE(ABORT, 'injected failure'); END;\"");
    }
    // Has to run before a dump is compared with an earlier one, because the trigger itself would
    // show up in it.
    void StopFailing() const {
        testprograms::shellOutput("sqlite3 '" + platform::toHostPath(L"C:\\Root\\InstallData\\Nembra.sqlite").string() +
              "' \"DROP TRIGGER test_fail;\"");
    }

    // Declared first, so it is destroyed last and the folder outlives the members that have files
    // open in it.
    testsupport::TempSystemRoot root;
    std::unique_ptr<Machine> machine;
    std::shared_ptr<Nembra> manifest;
    std::shared_ptr<IManifestDB> main, working;
    // Both are taken in SetUp. After a commit, current no longer describes what is installed, so a
    // test must fetch the state again.
    std::shared_ptr<IProcessedInstallState> current, target;
    std::shared_ptr<const IInstallDelta> delta;
};

TEST_F(TransactionProtocolTest, RegistrationRecordsTheTransactionAndTheTargetState) {
    const auto id = Register();
    // The id is the row's key as text, 1 for the first transaction in a new manifest.
    EXPECT_EQ(id, L"1");

    const auto transactions = main->GetTransactions();
    ASSERT_EQ(transactions->size(), 1u);
    const auto& row = transactions->front();
    EXPECT_EQ(row.type, L"Install");
    EXPECT_EQ(row.productid, L"p-1.0-core-nu,1");
    EXPECT_EQ(row.installuserid, L"user");
    EXPECT_EQ(row.setuplang, L"en");
    EXPECT_EQ(row.commit, 0);
    // Allows a minute between the registration and this check.
    EXPECT_NEAR(static_cast<double>(row.timestamp), static_cast<double>(std::time(nullptr)), 60.0);
    // The target has two DUs, which gives two history rows and two actions.
    EXPECT_EQ(main->GetHistoryDUs()->size(), 2u);
    const auto actions = main->GetDUActions();
    ASSERT_EQ(actions->size(), 2u);
    for (const auto& action : *actions) {
        EXPECT_EQ(action.transactionPk, 1);
        EXPECT_EQ(action.type, L"Install");
    }
    // The main manifest's state is untouched; the working one holds the target.
    EXPECT_TRUE(main->GetDUs()->empty());
    EXPECT_EQ(*manifest->GetWorkingProcessedInstallState()->GetRevisionedDUIds(), *target->GetRevisionedDUIds());
    // The bank given to the registration comes back as the pre-execute properties of the install
    // direction.
    EXPECT_EQ(manifest->GetPreExecuteProperties(true)->getValue(L"test.journal-1.0-core-64$Mark"), L"m");
    EXPECT_NE(Inventory().find("In progress..."), std::string::npos) << Inventory();

    // Returns the open transaction; once it is committed or abandoned the result is null.
    const auto info = manifest->GetLastTransactionInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->transactionId, L"1");
    EXPECT_EQ(info->productId.w_str(), L"p-1.0-core-nu,1");
    EXPECT_EQ(info->installUserId, L"user");
    // Preset so that the checks can show that the call leaves the coordinates alone when there is
    // no element.
    std::wstring coordinates = L"untouched";
    bool isInstall = false, isForward = false, done = true;
    EXPECT_FALSE(manifest->GetLastTransactionElement(coordinates, isInstall, isForward, done));
    EXPECT_EQ(coordinates, L"untouched");

    // A delta with no DUs on either side still gets its transaction row, and a registration
    // empties what the working manifest held.
    manifest->RegisterCurrentTransactionElement(L"0-0", true, true);
    InstallDelta::Fields none;
    // Both DU lists are set to empty lists, so the registration finds no DUs to record instead of
    // null pointers.
    for (auto* list : {&none.dusToInstall, &none.dusToUninstall}) *list = std::make_shared<const RevisionedIDList>();
    // The first transaction is still uncommitted, yet a second is accepted and gets the next id.
    // The action count stays at 2 because this delta brings none.
    EXPECT_EQ(Register(std::make_shared<InstallDelta>(none)), L"2");
    EXPECT_EQ(main->GetTransactions()->size(), 2u);
    EXPECT_EQ(main->GetDUActions()->size(), 2u);
    EXPECT_TRUE(working->GetTransactionElements()->empty());
}

TEST_F(TransactionProtocolTest, ElementsAreRecordedAndOnlyTheLatestIsCommitted) {
    Register();
    auto bank = std::make_shared<BasicPropertyBank>();
    bank->setValue(L"Written", L"yes");

    manifest->RegisterCurrentTransactionElement(L"0-0", true, true);
    // Starting 0-1 does not require 0-0 to be done; the commit below goes to the newest element.
    manifest->RegisterCurrentTransactionElement(L"0-1", true, true);
    manifest->CommitCurrentTransactionElement(bank);
    auto rows = *working->GetTransactionElements();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].done, 0);  // the earlier one stays open
    EXPECT_EQ(rows[1].done, 1);
    EXPECT_EQ(rows[1].attemptCount, 1);
    // The bank is stored under the element's coordinate and direction, so it can be read for
    // install and is empty for uninstall.
    EXPECT_EQ(manifest->GetCachedProperties(L"0-1", true)->getValue(L"Written"), L"yes");
    EXPECT_TRUE(manifest->GetCachedProperties(L"0-1", false)->getPropertyIds()->empty());

    // A rollback element is committed without its properties.
    manifest->RegisterCurrentTransactionElement(L"0-1", true, false);
    manifest->CommitCurrentTransactionElement(bank);
    std::wstring coordinates;
    bool isInstall = false, isForward = true, done = false;
    ASSERT_TRUE(manifest->GetLastTransactionElement(coordinates, isInstall, isForward, done));
    EXPECT_EQ(coordinates, L"0-1");
    EXPECT_TRUE(isInstall);
    EXPECT_FALSE(isForward);
    EXPECT_TRUE(done);
    // Had the rollback stored its bank as well, there would be a third row.
    EXPECT_EQ(working->GetProperties()->size(), 1u + 1u);  // "pre-execute" Mark and 0-1's Written

    // Committing the done element again, or registering an element twice in one direction,
    // changes nothing.
    const auto before = WorkingDump();
    testsupport::LogCapture log(root.path());
    // The last element is the finished rollback of 0-1, so there is nothing open to commit.
    EXPECT_THROW(manifest->CommitCurrentTransactionElement(bank), TransactionProtocolException);
    EXPECT_TRUE(log.contains("0 == currentTransElemOld.done")) << log.text();
    // The refusal comes from the manifest, hence the other exception type. 0-1 could be registered
    // twice above because the second time was in the other direction.
    EXPECT_THROW(manifest->RegisterCurrentTransactionElement(L"0-0", true, true), ManifestAccessException);
    EXPECT_EQ(WorkingDump(), before);

    // Rows written by another handle of the process are seen.
    working->AddTransactionElement({L"0-2", 0, 1, 0, 1});
    // The row was added past the handle, so an answer remembered from the last registration would
    // still say 0-1.
    ASSERT_TRUE(manifest->GetLastTransactionElement(coordinates, isInstall, isForward, done));
    EXPECT_EQ(coordinates, L"0-2");
    EXPECT_FALSE(isInstall);
    EXPECT_FALSE(done);
}

// The completion of an element and the start of the next are one commit; when the start is
// refused, the completion still lands and the refusal is thrown, as with two separate writes.
TEST_F(TransactionProtocolTest, AnElementsCompletionAndTheNextStartAreOneWrite) {
    Register();
    auto bank = std::make_shared<BasicPropertyBank>();
    bank->setValue(L"Written", L"yes");
    manifest->RegisterCurrentTransactionElement(L"0-0", true, true);
    // Read after 0-0 has been registered, so a later stamp can come from the combined call alone.
    const auto stamp = working->WhenWasLastUpdate();
    // Finishes 0-0 with its properties and starts 0-1, both install and forward.
    manifest->CommitCurrentTransactionElementAndRegisterNext(bank, L"0-1", true, true);
    EXPECT_GT(working->WhenWasLastUpdate(), stamp);
    auto rows = *working->GetTransactionElements();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].done, 1);
    EXPECT_EQ(rows[1].coordinate, L"0-1");
    EXPECT_EQ(rows[1].done, 0);
    EXPECT_EQ(manifest->GetCachedProperties(L"0-0", true)->getValue(L"Written"), L"yes");
    std::wstring coordinates;
    bool isInstall = false, isForward = false, done = true;
    ASSERT_TRUE(manifest->GetLastTransactionElement(coordinates, isInstall, isForward, done));
    EXPECT_EQ(coordinates, L"0-1");
    EXPECT_FALSE(done);

    // The start of a rollback after a cancel: the element done and its rollback started.
    manifest->CommitCurrentTransactionElementAndRegisterNext(bank, L"0-1", true, false);
    // The coordinate is 0-1 before and after this step. The direction and the open state show that
    // the last element is now the rollback.
    ASSERT_TRUE(manifest->GetLastTransactionElement(coordinates, isInstall, isForward, done));
    EXPECT_EQ(coordinates, L"0-1");
    EXPECT_FALSE(isForward);
    EXPECT_FALSE(done);

    // An element registered twice in one direction is refused; the completion stays.
    testsupport::LogCapture log(root.path());
    // The open element is the rollback of 0-1, which gets completed. Starting 0-0 forward then
    // clashes with the row from the beginning of the test.
    EXPECT_THROW(manifest->CommitCurrentTransactionElementAndRegisterNext(bank, L"0-0", true, true),
                 ManifestAccessException);
    rows = *working->GetTransactionElements();
    // Three rows, not four: 0-0, 0-1 and the rollback of 0-1, which is now done.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].done, 1);
    ASSERT_TRUE(manifest->GetLastTransactionElement(coordinates, isInstall, isForward, done));
    EXPECT_EQ(coordinates, L"0-1");
    EXPECT_TRUE(done);
    EXPECT_TRUE(working->GetTransactionPointStack().empty());
    // A fresh process reads the same rows from the file.
    EXPECT_EQ(testprograms::shellOutput("sqlite3 '" + platform::toHostPath(L"C:\\Root\\InstallData\\WorkingManifest.sqlite").string() +
                    "' 'SELECT coordinate, isForward, done FROM TransactionElement'"),
              "0-0|1|1\n0-1|1|1\n0-1|0|1\n");

    // A done element is not completed again, and nothing is registered.
    const auto before = WorkingDump();
    // The first half already fails, because the rollback of 0-1 is done. The start of 0-2 must not
    // go through on its own, or the dump would differ.
    EXPECT_THROW(manifest->CommitCurrentTransactionElementAndRegisterNext(bank, L"0-2", true, true),
                 TransactionProtocolException);
    EXPECT_EQ(WorkingDump(), before);
}

TEST_F(TransactionProtocolTest, CommitWritesTheTargetStateNamesTheProductAndEmptiesTheWorkingManifest) {
    const auto id = Register();
    manifest->RegisterCurrentTransactionElement(L"0-0", true, true);
    manifest->CommitCurrentTransactionElement(std::make_shared<BasicPropertyBank>());
    // Takes the id that the registration returned and the same delta that was registered.
    manifest->CommitCurrentTransaction(id, delta, std::make_shared<NameResolver>(), machine->product);

    EXPECT_EQ(main->GetTransactions()->front().commit, 1);
    EXPECT_EQ(*manifest->GetManifestInstalledDUIds(), *target->GetRevisionedDUIds());
    const auto entries = main->GetAllInstallEntries();
    ASSERT_EQ(entries->size(), 1u);
    // The name comes from the resolver passed to the commit.
    EXPECT_EQ(entries->front().name, L"Quenex Reports");
    EXPECT_EQ(Inventory(), "Quenex Reports (1) \r\n");
    // Elements, properties and DUs of the finished transaction must all be gone, or the next run
    // would find rows that belong to no open transaction.
    EXPECT_TRUE(working->GetTransactionElements()->empty());
    EXPECT_TRUE(working->GetProperties()->empty());
    EXPECT_TRUE(working->GetDUs()->empty());
    EXPECT_EQ(manifest->GetLastTransactionInfo(), nullptr);
    std::wstring coordinates;
    bool a = false, b = false, c = false;
    EXPECT_FALSE(manifest->GetLastTransactionElement(coordinates, a, b, c));

    // A committed transaction is neither committed again nor abandoned.
    const auto before = MainDump();
    testsupport::LogCapture log(root.path());
    // The null resolver plays no part here, since the call is refused because the transaction is
    // already committed.
    EXPECT_THROW(manifest->CommitCurrentTransaction(id, delta, nullptr, machine->product), TransactionProtocolException);
    EXPECT_THROW(manifest->AbandonCurrentTransaction(), TransactionProtocolException);
    EXPECT_TRUE(log.contains("lastTransaction.commit == 0")) << log.text();
    EXPECT_EQ(MainDump(), before);
}

TEST_F(TransactionProtocolTest, AFailureMidCommitLeavesTheTransactionUncommittedAndResumable) {
    const auto id = Register();
    manifest->RegisterCurrentTransactionElement(L"0-0", true, true);
    manifest->CommitCurrentTransactionElement(std::make_shared<BasicPropertyBank>());
    // Taken after the element's commit, so a difference later on can come from the failed
    // transaction commit alone.
    const auto mainBefore = MainDump();
    const auto workingBefore = WorkingDump();

    // Midway through the state tables, and at the very last statement (marking it committed).
    for (const auto& [when, table] : {std::pair<std::string, std::string>{"BEFORE INSERT", "Instance"},
                                      std::pair<std::string, std::string>{"BEFORE UPDATE", "DUTransaction"}}) {
        SCOPED_TRACE(when + " " + table);
        FailOn(when, table);
        testsupport::LogCapture log(root.path());
        EXPECT_THROW(manifest->CommitCurrentTransaction(id, delta, nullptr, machine->product), ManifestAccessException);
        // Removed before the dumps are taken, as the trigger would otherwise count as a
        // difference.
        StopFailing();
        EXPECT_EQ(MainDump(), mainBefore);
        // The working manifest must survive a failed commit, since resuming needs its rows.
        EXPECT_EQ(WorkingDump(), workingBefore);
        ASSERT_NE(manifest->GetLastTransactionInfo(), nullptr);
        EXPECT_EQ(manifest->GetLastTransactionInfo()->transactionId, id);
        EXPECT_TRUE(main->GetTransactionPointStack().empty());
    }
    // The same id and delta succeed without a new registration, which is what resumable means
    // here.
    manifest->CommitCurrentTransaction(id, delta, nullptr, machine->product);
    EXPECT_EQ(main->GetTransactions()->front().commit, 1);
    EXPECT_EQ(*manifest->GetManifestInstalledDUIds(), *target->GetRevisionedDUIds());
}

TEST_F(TransactionProtocolTest, ACommitTheFileRefusesIsAFailureAndLeavesTheTransactionResumable) {
    const auto id = Register();
    manifest->RegisterCurrentTransactionElement(L"0-0", true, true);
    manifest->CommitCurrentTransactionElement(std::make_shared<BasicPropertyBank>());
    const auto mainBefore = MainDump();
    const auto workingBefore = WorkingDump();
    {
        // The main manifest has a rollback journal, so the commit's statements run and the refusal
        // comes when the outermost transaction point is released.
        BusyReader reader(L"C:\\Root\\InstallData\\Nembra.sqlite", root.path() / "reader");
        ASSERT_TRUE(reader.holding());
        testsupport::LogCapture log(root.path());
        EXPECT_THROW(manifest->CommitCurrentTransaction(id, delta, nullptr, machine->product), ManifestAccessException);
    }
    // A refused release must be followed by a rollback. A point left on the stack would swallow
    // the next commit into a transaction that is still open.
    EXPECT_TRUE(main->GetTransactionPointStack().empty());
    EXPECT_EQ(MainDump(), mainBefore);
    EXPECT_EQ(WorkingDump(), workingBefore);
    ASSERT_NE(manifest->GetLastTransactionInfo(), nullptr);
    EXPECT_EQ(manifest->GetLastTransactionInfo()->transactionId, id);

    // Once the reader is gone the same commit goes through, and another process sees it.
    manifest->CommitCurrentTransaction(id, delta, nullptr, machine->product);
    EXPECT_EQ(testprograms::shellOutput("sqlite3 '" + platform::toHostPath(L"C:\\Root\\InstallData\\Nembra.sqlite").string() +
                    "' 'SELECT committed FROM DUTransaction'"),
              "1\n");
}

TEST_F(TransactionProtocolTest, EveryProtocolWriteTheFileRefusesIsAFailure) {
    const std::wstring mainFile = L"C:\\Root\\InstallData\\Nembra.sqlite";
    const std::wstring workingFile = L"C:\\Root\\InstallData\\WorkingManifest.sqlite";
    std::wstring coordinates;
    bool isInstall = false, isForward = false, done = false;
    // Runs one write while another process holds the file, and expects an exception, unchanged
    // content and no open transaction point on either manifest. The dumps are taken outside the
    // block that holds the lock.
    auto refused = [&](const std::wstring& file, const std::function<void()>& write) {
        const auto before = file == mainFile ? MainDump() : WorkingDump();
        {
            // The working manifest logs ahead: only another writer refuses its writes.
            BusyReader reader(file, root.path() / "reader", file == mainFile ? "BEGIN" : "BEGIN IMMEDIATE");
            EXPECT_TRUE(reader.holding());
            testsupport::LogCapture log(root.path());
            EXPECT_THROW(write(), ManifestAccessException);
        }
        EXPECT_EQ(file == mainFile ? MainDump() : WorkingDump(), before);
        EXPECT_TRUE(main->GetTransactionPointStack().empty());
        EXPECT_TRUE(working->GetTransactionPointStack().empty());
    };
    {
        SCOPED_TRACE("registration");
        refused(mainFile, [&] { Register(); });
        // No transaction may be visible after the refusal, so the registration below starts
        // afresh.
        EXPECT_EQ(manifest->GetLastTransactionInfo(), nullptr);
    }
    const auto id = Register();
    {
        SCOPED_TRACE("element registration");
        refused(workingFile, [&] { manifest->RegisterCurrentTransactionElement(L"0-0", true, true); });
        EXPECT_FALSE(manifest->GetLastTransactionElement(coordinates, isInstall, isForward, done));
    }
    // Repeats the refused call without the lock. It succeeds, and gives the next cases an open
    // element to work on.
    manifest->RegisterCurrentTransactionElement(L"0-0", true, true);
    {
        SCOPED_TRACE("element commit");
        refused(workingFile, [&] { manifest->CommitCurrentTransactionElement(std::make_shared<BasicPropertyBank>()); });
        ASSERT_TRUE(manifest->GetLastTransactionElement(coordinates, isInstall, isForward, done));
        // The element stays open, so its commit can be tried again.
        EXPECT_FALSE(done);
    }
    {
        SCOPED_TRACE("element commit with the next start");
        // Here the whole write is refused, so neither half lands: the last element is still 0-0
        // and not done. That differs from a clash of the next element alone, where the completion
        // is kept.
        refused(workingFile, [&] {
            manifest->CommitCurrentTransactionElementAndRegisterNext(std::make_shared<BasicPropertyBank>(), L"0-1", true,
                                                                     true);
        });
        ASSERT_TRUE(manifest->GetLastTransactionElement(coordinates, isInstall, isForward, done));
        EXPECT_EQ(coordinates, L"0-0");
        EXPECT_FALSE(done);
    }
    manifest->CommitCurrentTransactionElement(std::make_shared<BasicPropertyBank>());
    {
        SCOPED_TRACE("abandonment");
        // The transaction must still be open with its old id, or it could be neither resumed nor
        // abandoned later.
        refused(mainFile, [&] { manifest->AbandonCurrentTransaction(); });
        ASSERT_NE(manifest->GetLastTransactionInfo(), nullptr);
        EXPECT_EQ(manifest->GetLastTransactionInfo()->transactionId, id);
    }
    // Succeeds without the lock and empties the working manifest, so the property cases below
    // start with no rows.
    manifest->AbandonCurrentTransaction();
    EXPECT_EQ(manifest->GetLastTransactionInfo(), nullptr);

    // The property writes of the registration and before the commit likewise.
    auto bank = std::make_shared<BasicPropertyBank>();
    bank->setValue(L"test.journal-1.0-core-64$Mark", L"m");
    {
        SCOPED_TRACE("pre-execute properties");
        refused(workingFile, [&] { manifest->CachePreExecuteProperties(bank, true); });
        EXPECT_TRUE(manifest->GetPreExecuteProperties(true)->getPropertyIds()->empty());
    }
    {
        SCOPED_TRACE("properties cached as the outermost write");
        // Called without an enclosing transaction point, so this write's own release is the one
        // that has to report the refusal.
        refused(workingFile, [&] { InstalliverseHelper::CacheProperties(bank, L"Key", true, working); });
        EXPECT_TRUE(working->GetProperties()->empty());
    }
    // Written while the file is free, so that the refused removal has a row it could have lost.
    main->AddCachedDUProperty({L"test.journal-1.0-core-64", L"Mark", L"m"});
    {
        SCOPED_TRACE("removal of DU properties");
        refused(mainFile, [&] { manifest->RemoveDUProperties(RefID(L"test.journal-1.0-core-64")); });
        EXPECT_EQ(main->GetCachedDUProperties()->size(), 1u);
    }
}

TEST_F(TransactionProtocolTest, TheCommitPicksItsTransactionByIdNeverByTime) {
    // An earlier, committed transaction whose clock ran ahead.
    main->AddTransaction({-1, 4000000000LL, L"Install", L"q-1.0-core-nu,1", L"user", L"en", 1});
    // The planted row took key 1, so this registration gets 2. By timestamp the planted row would
    // be the latest.
    const auto id = Register();
    EXPECT_EQ(id, L"2");
    const auto before = MainDump();
    testsupport::LogCapture log(root.path());
    // Id 1 names the committed row, and the empty id names none. Both are refused instead of
    // falling back to the open transaction.
    EXPECT_THROW(manifest->CommitCurrentTransaction(L"1", delta, nullptr, machine->product),
                 TransactionProtocolException);
    EXPECT_THROW(manifest->CommitCurrentTransaction(L"", delta, nullptr, machine->product),
                 TransactionProtocolException);
    EXPECT_EQ(MainDump(), before);

    manifest->CommitCurrentTransaction(id, delta, nullptr, machine->product);
    const auto rows = main->GetTransactions();
    // The earlier row keeps its timestamp and its mark; the commit changed the row with id 2.
    EXPECT_EQ(rows->at(0).commit, 1);
    EXPECT_EQ(rows->at(0).timestamp, 4000000000LL);
    EXPECT_EQ(rows->at(1).commit, 1);
}

TEST_F(TransactionProtocolTest, AbandonmentRemovesTheTransactionAndRewritesTheInventory) {
    {
        testsupport::LogCapture log(root.path());
        // With no transaction recorded there is nothing to abandon, and the call throws instead of
        // returning quietly.
        EXPECT_THROW(manifest->AbandonCurrentTransaction(), TransactionProtocolException);
        EXPECT_TRUE(log.contains("!allTransactions->empty()")) << log.text();
    }
    Register();
    manifest->RegisterCurrentTransactionElement(L"0-0", true, true);
    EXPECT_NE(Inventory().find("In progress..."), std::string::npos);
    manifest->AbandonCurrentTransaction();

    // The transaction goes together with its actions, so no action is left pointing at a missing
    // row.
    EXPECT_TRUE(main->GetTransactions()->empty());
    EXPECT_TRUE(main->GetDUActions()->empty());
    EXPECT_EQ(main->GetHistoryDUs()->size(), 2u);  // the history stays
    EXPECT_TRUE(main->GetDUs()->empty());
    EXPECT_TRUE(working->GetTransactionElements()->empty());
    EXPECT_TRUE(working->GetDUs()->empty());
    // Nothing was installed before, so removing the progress line leaves an empty file.
    EXPECT_EQ(Inventory(), "");
    EXPECT_EQ(manifest->GetLastTransactionInfo(), nullptr);
}

// A run stopped right after its commit landed (the transaction marked committed in the file)
// but before the working manifest was emptied leaves the target state, the pre-execute
// properties and the element rows there: the next run empties them. Rows of a transaction that
// is not committed are what resuming it needs, and stay.
TEST_F(TransactionProtocolTest, RowsOfATransactionThatEndedAreDiscardedAndThoseOfAnUnfinishedOneKept) {
    Register();
    manifest->RegisterCurrentTransactionElement(L"0-0", true, true);
    manifest->CommitCurrentTransactionElement(std::make_shared<BasicPropertyBank>());
    const std::string rows = WorkingDump();
    // The result tells whether rows were discarded. The transaction is still open, so it is false
    // and the file stays as it was.
    EXPECT_FALSE(manifest->DiscardFinishedTransactionRows());
    EXPECT_EQ(WorkingDump(), rows);

    // Imitates the interrupted run: another process marks the transaction committed and leaves the
    // working manifest alone.
    testprograms::shellOutput("sqlite3 '" + platform::toHostPath(L"C:\\Root\\InstallData\\Nembra.sqlite").string() +
          "' 'UPDATE DUTransaction SET committed = 1'");
    ASSERT_EQ(manifest->GetLastTransactionInfo(), nullptr);
    EXPECT_TRUE(manifest->DiscardFinishedTransactionRows());
    EXPECT_TRUE(working->GetTransactionElements()->empty());
    EXPECT_TRUE(working->GetProperties()->empty());
    EXPECT_TRUE(working->GetDUs()->empty());
    std::wstring coordinates;
    bool isInstall = false, isForward = false, done = false;
    EXPECT_FALSE(manifest->GetLastTransactionElement(coordinates, isInstall, isForward, done));
    EXPECT_FALSE(manifest->DiscardFinishedTransactionRows());  // nothing left
}

TEST_F(TransactionProtocolTest, AnAbandonedChangeOfAnInstalledProductLeavesItsInventoryLine) {
    // Register runs first, as an argument, and its id goes straight into the commit. The product
    // is then installed, with its inventory line as the baseline.
    manifest->CommitCurrentTransaction(Register(), delta, std::make_shared<NameResolver>(), machine->product);
    const auto installed = Inventory();
    EXPECT_EQ(installed, "Quenex Reports (1) \r\n");
    auto withoutKeyCounters = [](std::string dump) {  // SQLite's key counters only ever grow
        std::string kept;
        // Walks the dump line by line. A last line without a newline ends at the dump's size,
        // which also stops the loop.
        for (std::size_t at = 0, end; at < dump.size(); at = end + 1) {
            end = std::min(dump.find('\n', at), dump.size());
            // 34 is the length of the compared text. The counter lines have to go because the
            // abandoned registration used up a transaction key that is not given back, so the
            // dumps would differ there.
            if (dump.compare(at, 34, "INSERT INTO sqlite_sequence VALUES") != 0) kept += dump.substr(at, end - at) + "\n";
        }
        return kept;
    };
    const auto mainBefore = withoutKeyCounters(MainDump());

    // Fetched again, because the fixture's current dates from before the commit.
    const auto now = manifest->GetCurrentProcessedInstallState(true);
    // The same state on both sides gives a delta without changes.
    const auto none = InstallCalculator::CalculateDelta(now, now, std::make_shared<const std::set<RevisionedID>>(), false);
    // Calls the handle directly, since the helper would register an install with the fixture's
    // target.
    manifest->RegisterCurrentTransaction(InstallMode::Modify, machine->product->getId(), now, none, L"user", L"en",
                                         std::make_shared<BasicPropertyBank>(), std::make_shared<NameResolver>(), true);
    EXPECT_NE(Inventory().find("In progress..."), std::string::npos) << Inventory();
    manifest->AbandonCurrentTransaction();
    EXPECT_EQ(Inventory(), installed);
    // Apart from the counters, the abandoned change may leave no trace in the main manifest.
    EXPECT_EQ(withoutKeyCounters(MainDump()), mainBefore);
}

TEST_F(TransactionProtocolTest, ReinstalledDUsAreThoseBothUninstalledAndInstalled) {
    const RevisionedID journal(ResolvedID(kJournalDU), L"1");
    InstallDelta::Fields repair;
    // The same DU and revision is in both lists, as in a repair: one action uninstalls it and one
    // installs it.
    repair.dusToInstall = std::make_shared<const RevisionedIDList>(RevisionedIDList{journal});
    repair.dusToUninstall = std::make_shared<const RevisionedIDList>(RevisionedIDList{journal});
    const auto id = Register(std::make_shared<InstallDelta>(repair));
    EXPECT_EQ(main->GetHistoryDUs()->size(), 1u);  // one history row, two actions
    EXPECT_EQ(main->GetDUActions()->size(), 2u);
    EXPECT_EQ(*manifest->GetReinstalledDUIds(id), std::set<RevisionedID>{journal});
    // An id without a transaction gives an empty set, not an exception.
    EXPECT_TRUE(manifest->GetReinstalledDUIds(L"9")->empty());

    // The type's letter case does not matter; an unknown type stops the read.
    main->RemoveDUAction({-1, -1, L"Install"});
    // Takes the place of the Install action just removed. If types were compared exactly, the DU
    // would have an uninstall action alone and the set would be empty.
    main->AddDUAction({1, main->GetHistoryDUs()->front().pk, L"INSTALL"});
    EXPECT_EQ(manifest->GetReinstalledDUIds(id)->size(), 1u);
    // One row of an unknown type fails the whole read, although the DU's other two actions are
    // valid.
    main->AddDUAction({1, main->GetHistoryDUs()->front().pk, L"Repair"});
    testsupport::LogCapture log(root.path());
    EXPECT_THROW(manifest->GetReinstalledDUIds(id), TransactionProtocolException);
    EXPECT_TRUE(log.contains("Unrecognized action type in DUAction table.  Expecting Install or Uninstall, got: Repair"));
}

}  // namespace
