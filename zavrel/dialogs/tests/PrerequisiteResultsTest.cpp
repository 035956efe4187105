// PrerequisiteResultsTest.cpp — prerequisite ids, results, blocking, rows and columns over
// property and UI text tables that answer like the engine's (unknown ids come back as "#id#").
#include "../src/PrerequisiteResults.h"

#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace PrerequisiteResults;

// The map is copied into the lambda, so the lookup stays usable after the temporary map passed in
// is gone.
UITextLookup Texts(std::map<std::wstring, std::wstring> texts) {
    return [texts](const std::wstring& key) {
        const auto found = texts.find(key);
        return found == texts.end() ? L"#" + key + L"#" : found->second;
    };
}

const UITextLookup kTexts = Texts({{L"Column_Type_Critical", L"Critical"},
                                   {L"Column_Type_Optional", L"Optional"},
                                   {L"Column_Status_Succeeded", L"OK"},
                                   {L"Column_Status_Missing", L"Missing"},
                                   {L"Failure_Reason", L"Why:"},
                                   {L"DiskText", L"Enough disk space"},
                                   {L"DiskWhy", L"The disk is full"}});

// Properties of prerequisites given as id -> {passed, type, description, reason}.
struct Given {
    // Texts rather than flags, so that a case can give "FALSE", "True" or nothing at all. The
    // cases fill the fields by position.
    std::wstring passed, type, description, reason;
};
PropertyReader Properties(std::map<std::wstring, Given> given) {
    return [given](const std::wstring& name) -> std::wstring {
        for (const auto& [id, g] : given) {
            const std::wstring prefix = L"$product$prereq$" + id;
            if (name == prefix + L"$passed") return g.passed;
            if (name == prefix + L"$type") return g.type;
            if (name == prefix + L"$description") return g.description;
            if (name == prefix + L"$reason") return g.reason;
        }
        // An unknown id or property reads as empty, so a prerequisite without stored results
        // counts as optional and missing, not as an error.
        return L"";
    };
}

TEST(PrerequisiteIdsTest, SplitsLikeThePageDoes) {
    struct Case {
        std::wstring ids;
        std::vector<std::wstring> pieces;
    };
    // Each semicolon ends a piece, and what follows the last one counts unless it is empty before
    // trimming. So "a;b;" gives two pieces, "a;b; " gives a third, empty one, and ";" gives a
    // single empty piece.
    const Case cases[] = {
        {L"a;;b", {L"a", L"", L"b"}},
        {L"a;b;", {L"a", L"b"}},
        {L" a ; b ", {L"a", L"b"}},
        {L"a;b; ", {L"a", L"b", L""}},
        {L"single", {L"single"}},
        {L";", {L""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ids.begin(), c.ids.end()));
        EXPECT_EQ(SplitIds(c.ids), c.pieces);
    }
}

TEST(PrerequisiteResultTest, CriticalPassedAndBlockingInAnyLetterCase) {
    struct Case {
        const char* name;
        Given given;
        bool critical, passed, blocking;
    };
    // Blocking holds exactly when critical is true and passed is false. In these cases "error"
    // makes a prerequisite critical and "true" makes it passed, in any letter case, so empty
    // values give neither.
    const Case cases[] = {
        {"error + false blocks", {L"false", L"error", L"", L""}, true, false, true},
        {"Error written with a capital blocks too", {L"false", L"Error", L"", L""}, true, false, true},
        {"FALSE in capitals blocks too", {L"FALSE", L"error", L"", L""}, true, false, true},
        {"warn + false does not block", {L"false", L"warn", L"", L""}, false, false, false},
        {"error + true passes", {L"true", L"error", L"", L""}, true, true, false},
        {"TRUE in capitals passes", {L"TRUE", L"ERROR", L"", L""}, true, true, false},
        {"no result at all: optional and missing", {L"", L"", L"", L""}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = Read(L"p", Properties({{L"p", c.given}}), kTexts);
        EXPECT_EQ(result.critical, c.critical);
        EXPECT_EQ(result.passed, c.passed);
        EXPECT_EQ(result.blocking, c.blocking);
    }
}

TEST(PrerequisiteResultTest, TextsAreLookedUpWithOrWithoutNumberSigns) {
    struct Case {
        const char* name;
        Given given;
        std::wstring description, reason;
    };
    // Number signs are dropped inside a text too: "Needs 2 GB" has no entry, so a lookup of it
    // answers "#Needs 2 GB#", yet the row must show it without signs. "##" holds nothing between
    // its signs and ends as an empty reason.
    const Case cases[] = {
        {"ids between number signs", {L"false", L"warn", L"#DiskText#", L"#DiskWhy#"}, L"Enough disk space", L"The disk is full"},
        {"ids without number signs", {L"false", L"warn", L"DiskText", L"DiskWhy"}, L"Enough disk space", L"The disk is full"},
        {"plain text stays as read, signs removed", {L"false", L"warn", L"Needs #2# GB", L"Only 1 GB!"}, L"Needs 2 GB", L"Only 1 GB!"},
        {"a passed one has no reason", {L"true", L"warn", L"DiskText", L"DiskWhy"}, L"Enough disk space", L""},
        {"empty texts stay empty", {L"false", L"warn", L"", L"##"}, L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = Read(L"p", Properties({{L"p", c.given}}), kTexts);
        EXPECT_EQ(result.description, c.description);
        EXPECT_EQ(result.reason, c.reason);
    }
}

TEST(PrerequisiteTableTest, RowsIconsFirstFailureAndNext) {
    // The map sorts its keys as crit, ok, opt, shout, so rows that come out as ok, opt, crit show
    // that the id list sets the order. The descriptions A to D have no entry in kTexts and stay as
    // they are.
    const auto properties = Properties({{L"ok", {L"true", L"error", L"A", L"ignored"}},
                                        {L"opt", {L"false", L"warn", L"B", L"b why"}},
                                        {L"crit", {L"false", L"error", L"C", L"c why"}},
                                        {L"shout", {L"FALSE", L"ERROR", L"D", L"d why"}}});
    Table all = Fill(L"ok;opt;crit", false, properties, kTexts);
    ASSERT_EQ(all.rows.size(), 3u);
    EXPECT_EQ(all.firstFailure, 1);
    EXPECT_TRUE(all.nextBlocked);
    const struct {
        std::wstring type, status;
        StatusIcon icon;
        std::wstring reason;
    } expected[] = {{L"Critical", L"OK", StatusIcon::Info, L""},
                    {L"Optional", L"Missing", StatusIcon::Warning, L"b why"},
                    {L"Critical", L"Missing", StatusIcon::Error, L"c why"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all.rows[i].type, expected[i].type);
        EXPECT_EQ(all.rows[i].status, expected[i].status);
        EXPECT_EQ(all.rows[i].icon, expected[i].icon);
        EXPECT_EQ(all.rows[i].reason, expected[i].reason);
    }

    // The two answers are independent: opt at row 1 is a failure to select, but not one that
    // blocks.
    const Table optionalOnly = Fill(L"ok;opt", false, properties, kTexts);
    EXPECT_FALSE(optionalOnly.nextBlocked);  // a failed optional one lets the install go on
    EXPECT_EQ(optionalOnly.firstFailure, 1);

    // The failure index counts the rows kept, not the ids given: shout is third in the list but
    // becomes row 0 once ok and opt are dropped.
    const Table blockingOnly = Fill(L"ok;opt;shout;crit", true, properties, kTexts);
    ASSERT_EQ(blockingOnly.rows.size(), 2u);
    EXPECT_EQ(blockingOnly.rows[0].description, L"D");
    EXPECT_EQ(blockingOnly.rows[1].description, L"C");
    EXPECT_EQ(blockingOnly.firstFailure, 0);
    EXPECT_TRUE(blockingOnly.nextBlocked);

    const Table none = Fill(L"", false, properties, kTexts);
    EXPECT_TRUE(none.rows.empty());
    // No failure needs a value of its own, since 0 is a valid row.
    EXPECT_EQ(none.firstFailure, -1);
    EXPECT_FALSE(none.nextBlocked);
}

TEST(PrerequisiteColumnsTest, ColumnsComeFromNumberedKeys) {
    const auto columns = Columns(Texts({{L"Column_Total", L" 3 "},
                                        {L"Column_1_Name", L"Description"},
                                        {L"Column_1_Width", L"200"},
                                        {L"Column_2_Name", L"100% %s %d"},
                                        {L"Column_2_Width", L"wide"}}));
    // The total alone sets the number of columns, and the blanks around " 3 " are ignored. The
    // unreadable width of column 2 becomes 0, and column 3, which has no texts, is kept with its
    // unresolved key as the title.
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].title, L"Description");
    EXPECT_EQ(columns[0].width, 200);
    EXPECT_EQ(columns[1].title, L"100% %s %d");  // a translation with "%" is shown as it stands
    EXPECT_EQ(columns[1].width, 0);
    EXPECT_EQ(columns[2].title, L"#Column_3_Name#");

    // Each total here is empty, not a number or below 1, and gives no columns even though a name
    // for column 1 exists. "#Column_Total#" is what a lookup answers when there is no such text.
    for (const std::wstring total : {L"", L"#Column_Total#", L"-2", L"0"}) {
        SCOPED_TRACE(std::string(total.begin(), total.end()));
        EXPECT_TRUE(Columns(Texts({{L"Column_Total", total}, {L"Column_1_Name", L"x"}})).empty());
    }
}

TEST(PrerequisiteTextsTest, FailureTextAndButtonLabel) {
    EXPECT_EQ(FailureText(L"c why", kTexts), L"Why: c why");
    EXPECT_EQ(FailureText(L"", kTexts), L"");
    EXPECT_EQ(BackButtonKey(L"true"), L"Retry_Button");
    // The comparison is exact here, unlike that of the type and the result.
    EXPECT_EQ(BackButtonKey(L"TRUE"), L"Back_Button");
    EXPECT_EQ(BackButtonKey(L""), L"Back_Button");
}

TEST(PrerequisiteIconsTest, PackageIconFilesWinOverBuiltInOnes) {
    testsupport::TempSystemRoot root;
    testsupport::writeFile(root.path() / "drives" / "c" / "ui" / "warning.ico", "icon");
    // It is enough that the file exists: its content is not a real icon, so whether an image can
    // be loaded from it is not decided here.
    const auto sources = StatusIconSources(L"C:\\ui");
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0].file, L"");
    EXPECT_EQ(sources[0].resourceId, 5166);
    EXPECT_EQ(sources[1].file, L"");
    EXPECT_EQ(sources[1].resourceId, 5167);
    EXPECT_EQ(sources[2].file, L"C:\\ui\\warning.ico");
    // The built-in id stays set beside the file name, so there is still an icon to fall back on
    // when the file cannot be read.
    EXPECT_EQ(sources[2].resourceId, 5165);
}

}  // namespace
