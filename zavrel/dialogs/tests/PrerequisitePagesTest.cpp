// PrerequisitePagesTest.cpp — the prerequisite pages over the engine's prerequisite bank and
// product context (the sample product's "os.64bit" and the prerequisites a test adds), made by
// the library's factory and driven by the scripted user: rows, icons, columns, the reason of
// the selected row, Next kept disabled by a blocking prerequisite, Retry and Exit.
#include "PrerequisitePages.h"

#include "PageOnUiThread.h"
#include "PageProductMachine.h"

namespace {

// Beside the sample's critical "os.64bit": a passed one first and a failed optional one.
const char* kPrerequisites = R"(  <prerequisite id="a.disk" type="error" description="#prereq.disk#" reason="Free some disk">
    <condition property="$test.disk" value="enough"/>
  </prerequisite>
  <prerequisite id="b.memory" type="warn" description="Memory" reason="#prereq.memory.reason#">
    <condition property="$test.memory" value="enough"/>
  </prerequisite>
)";

// Column_Total says how many numbered name and width pairs the page reads, here 3, and the widths
// are texts that become numbers. The percent sign in the third title shows that a title is not
// used as a format string.
const std::map<std::string, std::string> kTexts = {
    {"prereq.disk", "Disk space"}, {"prereq.memory.reason", "Add memory"},
    {"Column_Total", "3"}, {"Column_1_Name", "Prerequisite"}, {"Column_1_Width", "200"},
    {"Column_2_Name", "Type"}, {"Column_2_Width", "80"}, {"Column_3_Name", "Status 100%"}, {"Column_3_Width", "80"},
    {"Column_Type_Critical", "Critical"}, {"Column_Type_Optional", "Optional"},
    {"Column_Status_Succeeded", "OK"}, {"Column_Status_Missing", "Missing"}, {"Failure_Reason", "Reason:"},
    {"Retry_Button", "Retry"}, {"Back_Button", "Back"}, {"Exit_Button", "Exit"},
    {"CheckPreRequisitesTitle", "Checking prerequisites"}};

// Each test starts from one passed, one failed optional and one failed critical prerequisite. The
// page is a member, so a test can show, close and show it again over the same engine state.
class PrerequisitePagesTest : public pagemachine::PageProductMachine {
protected:
    void SetUp() override {
        Load(kPrerequisites, kTexts);
        // These values must stand before a page is shown, because results are kept for the whole
        // evaluation pass. They meet the condition of a.disk, which wants "enough", and miss those
        // of b.memory and os.64bit.
        bank->setValue(L"$test.disk", L"enough");
        bank->setValue(L"$test.memory", L"low");
        bank->setValue(L"$os.is64bit", L"false");
    }
    // An absent list gives a default state, which the size checks in the tests then report; the
    // two readers below call value() instead, which throws when the control is missing.
    platform::ui::ControlState List() { return page.Control(DlgPreRequisites::kListId).value_or(platform::ui::ControlState{}); }
    std::wstring Reason() { return page.Control(DlgPreRequisites::kReasonId).value().text; }
    bool NextEnabled() { return page.Control(DlgBase2::kNextButtonId).value().enabled; }

    pagemachine::PageOnUiThread page;
};

TEST_F(PrerequisitePagesTest, RowsColumnsIconsAndTheFirstFailureSelected) {
    ASSERT_TRUE(page.Show(L"CheckPreRequisites.dialog", Context()));
    const auto list = List();
    ASSERT_EQ(list.columns.size(), 3u);
    EXPECT_EQ(list.columns[0], (platform::ui::ListColumn{L"Prerequisite", 200, 0}));
    EXPECT_EQ(list.columns[2].text, L"Status 100%");
    ASSERT_EQ(list.items.size(), 3u);
    const struct {
        std::wstring description, type, status;
        // Index into the list's images: 0 is the error icon, 1 the info icon and 2 the warning
        // icon.
        int image;
    } expected[] = {{L"Disk space", L"Critical", L"OK", 1},
                    {L"Memory", L"Optional", L"Missing", 2},
                    {L"", L"Critical", L"Missing", 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.items[i].text, expected[i].description);
        EXPECT_EQ(list.items[i].cells, (std::vector<std::wstring>{expected[i].type, expected[i].status}));
        EXPECT_EQ(list.items[i].image, expected[i].image);
    }
    // Row 0 passed, so the first failure is row 1, although it is optional and the blocking one
    // comes after it.
    EXPECT_EQ(list.selection, 1);
    EXPECT_EQ(Reason(), L"Reason: Add memory");
    EXPECT_FALSE(NextEnabled());
    EXPECT_FALSE(page.user.click(DlgBase2::kNextButtonId));

    // A passed row clears the whole text, label included, instead of leaving a bare "Reason:".
    ASSERT_TRUE(page.user.clickRow(DlgPreRequisites::kListId, 0));
    EXPECT_EQ(Reason(), L"");
    ASSERT_TRUE(page.user.clickRow(DlgPreRequisites::kListId, 2));
    EXPECT_EQ(Reason(), L"Reason: Quenex Reports needs a 64-bit operating system.");
    EXPECT_FALSE(page.Completed());
}

// A 16 x 16 icon file with one 32-bit image: its directory is what a reader needs.
std::string IconFile() {
    std::string bytes = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    // The offset counts the 14 bytes above plus the two 4-byte values appended below, 14 + 8 = 22,
    // so the image data starts right behind them. The size comes to 40 + 1024 + 64 = 1128.
    const std::uint32_t size = 40 + 16 * 16 * 4 + 16 * 4, offset = 22;
    for (const std::uint32_t value : {size, offset})
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    bytes.resize(offset + size, '\0');
    return bytes;
}

// warning.ico can be read and replaces its built-in icon. error.ico is present but unreadable and
// the info icon has no file, so both of these fall back to resources.
TEST_F(PrerequisitePagesTest, StatusIconsFromThePackageElseBuiltIn) {
    testsupport::writeFile(root.path() / "drives" / "c" / "ui" / "warning.ico", IconFile());
    testsupport::writeFile(root.path() / "drives" / "c" / "ui" / "error.ico", "not an icon");
    bank->setValue(L"$ui.resources.dir", L"C:\\ui");
    ASSERT_TRUE(page.Show(L"CheckPreRequisites.dialog", Context()));
    const auto images = List().images;
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].source, L"resource:Frollin/5166");
    EXPECT_EQ(images[1].source, L"resource:Frollin/5167");
    EXPECT_EQ(images[2], (platform::ui::Image{true, 16, 16, L"C:\\ui\\warning.ico"}));
}

TEST_F(PrerequisitePagesTest, RetryEndsAsBackAndTheNextShowingSeesANewPass) {
    Set(L"CheckPreRequisiteRetry", L"true");
    ASSERT_TRUE(page.Show(L"CheckPreRequisites.dialog", Context()));
    EXPECT_EQ(page.Control(DlgPreRequisites::kRetryBackId).value().text, L"Retry");
    EXPECT_FALSE(NextEnabled());

    // The user fixes the machine and presses Retry; the engine evaluates again.
    bank->setValue(L"$os.is64bit", L"true");
    ASSERT_TRUE(page.user.click(DlgPreRequisites::kRetryBackId));
    // Retry shares the result 0 with Back; Next ends with 1 and the other page's Exit with 2.
    EXPECT_EQ(page.Result(), 0);
    page.Close();
    // Showing the page again is not enough: without a new pass the old failed result would be read
    // and Next would stay disabled.
    prerequisites->StartEvaluationPass();

    ASSERT_TRUE(page.Show(L"CheckPreRequisites.dialog", Context()));
    EXPECT_TRUE(NextEnabled());  // only the optional one fails now
    EXPECT_EQ(List().items[2].cells[1], L"OK");
    ASSERT_TRUE(page.user.click(DlgBase2::kNextButtonId));
    EXPECT_EQ(page.Result(), 1);
}

TEST_F(PrerequisitePagesTest, BlockingFollowsTheShownTypeAndResultInAnyLetterCase) {
    // Results posed over the engine's: the page reads them as the engine hands them on.
    struct Case {
        const char* name;
        std::wstring type, passed, retry;
        bool nextEnabled;
        int image;
        std::wstring button;
    };
    // Type and result ignore letter case, but the retry flag does not: "TRUE" leaves the label at
    // Back, while "true" gives Retry.
    const Case cases[] = {
        {"error false blocks", L"error", L"false", L"TRUE", false, 0, L"Back"},
        {"Error written with a capital blocks", L"Error", L"false", L"", false, 0, L"Back"},
        {"FALSE in capitals blocks", L"error", L"FALSE", L"true", false, 0, L"Retry"},
        {"warn false lets the install go on", L"warn", L"false", L"", true, 2, L"Back"},
        {"error true passes", L"ERROR", L"True", L"", true, 1, L"Back"},
    };
    // With the conditions met, the posed values alone decide what blocks. The first case blocks
    // although the machine is 64-bit, so the page follows the stored result and not the condition.
    bank->setValue(L"$os.is64bit", L"true");
    bank->setValue(L"$test.memory", L"enough");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bank->setValue(L"$product$prereq$os.64bit$type", c.type);
        bank->setValue(L"$product$prereq$os.64bit$passed", c.passed);
        Set(L"CheckPreRequisiteRetry", c.retry);
        ASSERT_TRUE(page.Show(L"CheckPreRequisites.dialog", Context()));
        EXPECT_EQ(NextEnabled(), c.nextEnabled);
        EXPECT_EQ(List().items.at(2).image, c.image);
        EXPECT_EQ(page.Control(DlgPreRequisites::kRetryBackId).value().text, c.button);
        page.Close();
    }
}

TEST_F(PrerequisitePagesTest, TenvarkPageListsOnlyBlockingOnesAndExitEndsAtOnce) {
    ASSERT_TRUE(page.Show(L"CheckQrbPreRequisites.dialog", Context()));
    const auto list = List();
    // The passed a.disk and the failed but optional b.memory are left out, which moves os.64bit
    // from row 2 to row 0 and the selection with it.
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].cells[0], L"Critical");
    EXPECT_EQ(list.selection, 0);
    EXPECT_EQ(Reason(), L"Reason: Quenex Reports needs a 64-bit operating system.");
    EXPECT_EQ(page.Control(DlgTenvarkPreRequisites::kExitId).value().text, L"Exit");
    EXPECT_FALSE(page.Control(DlgBase2::kNextButtonId).has_value());
    ASSERT_TRUE(page.user.click(DlgTenvarkPreRequisites::kExitId));
    EXPECT_EQ(page.Result(), 2);
}

}  // namespace
