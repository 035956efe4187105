// MsiTest.cpp — the Windows Installer database calls on packages built by wixl and msibuild and
// read back by msiinfo: transacted replace and commit, Windows Installer's result codes, and a
// database file that stays byte for byte as it was unless a commit succeeds.
#include <platform/Guid.h>
#include <platform/Msi.h>

#include <MsiTestFiles.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Builds a two-component package in a temporary C: drive for each test, then drives it through
// open, view, execute, fetch, modify and commit. The fixture holds the database and view handles
// that openView() fills, and the tests fetch records from that view. What a test did to the
// package is judged from outside, by comparing the file with the bytes saved in SetUp() or by
// exporting its rows after the handles are closed. The last test leaves the fixture aside and
// checks the bits of generated GUIDs.
class MsiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The two components differ in their last flag. The replace test expects Attributes 0 and
        // an empty last column for c1, but 4 and a filled last column for c2.
        testsupport::buildMsi(host(), "{AAAAAAAA-0000-4000-8000-000000000001}",
                              {{"c1", "{11111111-0000-4000-8000-000000000001}", false},
                               {"c2", "{11111111-0000-4000-8000-000000000002}", true}});
        original_ = testsupport::readFile(host());
    }
    // Must name the same file as path_: this is where the temporary root keeps C:\pkg\content.msi
    // on the host.
    fs::path host() const { return root_.path() / "drives" / "c" / "pkg" / "content.msi"; }
    const std::wstring path_ = L"C:\\pkg\\content.msi";

    // Opens the database transacted and runs the query; the test owns the handles.
    void openView(const std::wstring& query) {
        // ASSERT_EQ returns from the function it stands in, so this helper has to return void.
        ASSERT_EQ(msiOpenDatabase(path_, kMsiDbOpenTransact, db_.receive()), kMsiErrorSuccess);
        ASSERT_EQ(msiDatabaseOpenView(db_.get(), query, view_.receive()), kMsiErrorSuccess);
        ASSERT_EQ(msiViewExecute(view_.get(), 0), kMsiErrorSuccess);
    }
    std::size_t filesInFolder() const {
        // The braces make a default directory_iterator, which is the end iterator, so the distance
        // is the number of entries in the package's folder.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(host().parent_path()), {}));
    }

    // Declared first and so destroyed last: handles that are still open at the end of a test go
    // before the folder they refer to.
    testsupport::TempSystemRoot root_;
    std::string original_;
    MsiHandleHolder db_;
    MsiHandleHolder view_;
};

TEST_F(MsiTest, ReplaceAndCommitRewriteOnlyTheChangedFieldsOfTheirRows) {
    openView(L"SELECT * FROM `Component`");
    MsiHandleHolder record;
    std::set<std::string> seen;
    while (msiViewFetch(view_.get(), record.receive()) == kMsiErrorSuccess) {
        wchar_t buffer[1024];
        // Set again in each round because the call writes the text's length back into it.
        std::uint32_t size = 1024;
        ASSERT_EQ(msiRecordGetString(record.get(), 1, buffer, &size), kMsiErrorSuccess);
        const std::wstring id = buffer;
        seen.insert(std::string(id.begin(), id.end()));
        if (id == L"c1") {
            // Record fields count from 1 while exported rows count from 0, so field 2 here is
            // row[1] below.
            ASSERT_EQ(msiRecordSetString(record.get(), 2, L"{22222222-0000-4000-8000-000000000001}"), kMsiErrorSuccess);
            // The replace happens in the middle of the walk; the fetch loop goes on with the same
            // view and must still reach the other component.
            ASSERT_EQ(msiViewModify(view_.get(), kMsiModifyReplace, record.get()), kMsiErrorSuccess);
        }
    }
    EXPECT_EQ(seen, (std::set<std::string>{"c1", "c2"}));
    // The change is seen inside the transaction but not in the file.
    EXPECT_EQ(testsupport::readFile(host()), original_);
    // The commit runs while the view and the last record are still open. The handles are closed
    // before the rows are exported from the file.
    ASSERT_EQ(msiDatabaseCommit(db_.get()), kMsiErrorSuccess);
    db_.reset();
    view_.reset();
    record.reset();

    const auto rows = testsupport::exportRows(host(), "Component");
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        // Names the component in a failure message, since the checks below do not rely on the
        // order of the rows.
        SCOPED_TRACE(row[0]);
        ASSERT_EQ(row.size(), 6u);
        EXPECT_EQ(row[1], row[0] == "c1" ? "{22222222-0000-4000-8000-000000000001}" : "{11111111-0000-4000-8000-000000000002}");
        EXPECT_EQ(row[2], "INSTALLDIR");
        EXPECT_EQ(row[3], row[0] == "c1" ? "0" : "4");
        EXPECT_EQ(row[4], "");  // a null Condition stays null
        // Compares two truths, so it checks both ways: empty for c1 and filled for c2.
        EXPECT_EQ(row[5].empty(), row[0] == "c1");
    }
    EXPECT_EQ(filesInFolder(), 1u);  // no commit file is left beside it
}

TEST_F(MsiTest, WithoutACommitTheFileStaysByteForByteAndNoFileIsLeft) {
    openView(L"SELECT * FROM `Property` WHERE `Property` = 'ProductCode'");
    MsiHandleHolder record;
    ASSERT_EQ(msiViewFetch(view_.get(), record.receive()), kMsiErrorSuccess);
    ASSERT_EQ(msiRecordSetString(record.get(), 2, L"{BBBBBBBB-0000-4000-8000-000000000001}"), kMsiErrorSuccess);
    ASSERT_EQ(msiViewModify(view_.get(), kMsiModifyReplace, record.get()), kMsiErrorSuccess);
    // Closes from the inside out, record, view, then database, without a commit. The replace above
    // succeeded, so a changed file here would mean that closing had written it.
    record.reset();
    view_.reset();
    db_.reset();
    EXPECT_EQ(testsupport::readFile(host()), original_);
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(MsiTest, ReportsWindowsInstallerResultCodes) {
    openView(L"SELECT * FROM `Property` WHERE `Property` = 'ProductCode'");
    MsiHandleHolder record;
    ASSERT_EQ(msiViewFetch(view_.get(), record.receive()), kMsiErrorSuccess);

    // Room for three characters and the terminator. The product code has 38 characters, so the
    // call reports more data, sets size to 38 without the terminator and leaves "{AA" in the
    // buffer.
    wchar_t small[4];
    std::uint32_t size = 4;
    EXPECT_EQ(msiRecordGetString(record.get(), 2, small, &size), kMsiErrorMoreData);
    EXPECT_EQ(size, 38u);
    EXPECT_EQ(std::wstring(small), L"{AA");
    EXPECT_EQ(msiRecordGetString(record.get(), 9, small, &size), kMsiErrorInvalidParameter);
    EXPECT_EQ(msiRecordSetString(record.get(), 0, L"x"), kMsiErrorInvalidParameter);

    MsiHandle none = 0;
    // The WHERE clause matches one row, which was fetched above, so the second fetch finds the
    // end.
    EXPECT_EQ(msiViewFetch(view_.get(), &none), kMsiErrorNoMoreItems);
    EXPECT_EQ(msiDatabaseOpenView(db_.get(), L"SELEKT nothing", &none), kMsiErrorBadQuerySyntax);
    EXPECT_EQ(msiOpenDatabase(L"C:\\pkg\\missing.msi", kMsiDbOpenTransact, &none), kMsiErrorOpenFailed);
    EXPECT_EQ(msiOpenDatabase(path_, 7, &none), kMsiErrorInvalidParameter);
    EXPECT_EQ(msiViewExecute(123456, 0), kMsiErrorInvalidHandle);
    EXPECT_EQ(msiCloseHandle(123456), kMsiErrorInvalidHandle);
    EXPECT_EQ(msiViewModify(view_.get(), 2, record.get()), kMsiErrorCallNotImplemented);

    // A changed key would name another row: refused, nothing written.
    ASSERT_EQ(msiRecordSetString(record.get(), 1, L"OtherCode"), kMsiErrorSuccess);
    // The record itself accepted the new key; the refusal comes when the replace is tried.
    EXPECT_EQ(msiViewModify(view_.get(), kMsiModifyReplace, record.get()), kMsiErrorFunctionFailed);
    // A record of another view.
    MsiHandleHolder other;
    // Same table and same database, but the record was fetched from view_, and that alone makes it
    // invalid here. This view is left unexecuted for the fetch below.
    ASSERT_EQ(msiDatabaseOpenView(db_.get(), L"SELECT * FROM `Property`", other.receive()), kMsiErrorSuccess);
    EXPECT_EQ(msiViewModify(other.get(), kMsiModifyReplace, record.get()), kMsiErrorInvalidParameter);
    // A view that was never run has nothing to fetch.
    EXPECT_EQ(msiViewFetch(other.get(), &none), kMsiErrorFunctionFailed);
}

TEST_F(MsiTest, IntegerFieldsReadAsDecimalTextAndRefuseOtherText) {
    openView(L"SELECT * FROM `Component`");
    MsiHandleHolder record;
    ASSERT_EQ(msiViewFetch(view_.get(), record.receive()), kMsiErrorSuccess);
    std::wstring attributes;
    ASSERT_EQ(msiRecordGetString(record.get(), 4, attributes), kMsiErrorSuccess);
    // Either component may come first, so both values are accepted.
    EXPECT_TRUE(attributes == L"0" || attributes == L"4");
    // Setting text in an integer field succeeds on the record; the type is enforced when the
    // record goes back to the table.
    ASSERT_EQ(msiRecordSetString(record.get(), 4, L"four"), kMsiErrorSuccess);
    EXPECT_EQ(msiViewModify(view_.get(), kMsiModifyReplace, record.get()), kMsiErrorInvalidData);
}

TEST_F(MsiTest, ReadOnlyDatabasesReadAndCommitNothing) {
    MsiHandleHolder db;
    ASSERT_EQ(msiOpenDatabase(path_, kMsiDbOpenReadOnly, db.receive()), kMsiErrorSuccess);
    // A commit on a read-only database counts as success, not as an error, and has nothing to
    // write.
    EXPECT_EQ(msiDatabaseCommit(db.get()), kMsiErrorSuccess);
    db.reset();
    EXPECT_EQ(testsupport::readFile(host()), original_);
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST(GuidTest, GuidsAreRandomWithVersionFourBits) {
    std::set<std::uint32_t> firstFields;
    for (int i = 0; i < 64; ++i) {
        Guid guid;
        ASSERT_TRUE(createGuid(guid));
        // The top four bits of data3 hold the version: 0x4ABC >> 12 is 4.
        EXPECT_EQ(guid.data3 >> 12, 4);
        // The top two bits must be binary 10, so the byte lies between 0x80 and 0xBF and shifts
        // down to 2.
        EXPECT_EQ(guid.data4[0] >> 6, 2);
        firstFields.insert(guid.data1);
    }
    // 64 random 32-bit values make 2016 pairs, so a chance repeat is about one in two million; a
    // repeat points to a poor random source.
    EXPECT_EQ(firstFields.size(), 64u);
}

}  // namespace
