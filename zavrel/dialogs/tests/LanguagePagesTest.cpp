// LanguagePagesTest.cpp — the language pack page and the setup language page, made by the
// library's factory over the engine's product context and driven by the scripted user.
#include "LanguagePages.h"

#include <zavrel/core/util/StringUtil.h>

#include "PageOnUiThread.h"
#include "PageProductMachine.h"

#include <zavrel/dialogs/Dlg_Cancel2.h>

#include "ScopedEnvironmentVariable.h"

namespace {

using platform::ui::ListItem;

// Runs both language pages as a user would and checks what they show and what they store. A test
// first puts the offered codes and the current selection into the product's properties, then shows
// a page by its dialog id, reads controls through page.Control and acts through page.user.
// Properties are read back before and after the closing button, since a page may write only on
// Next or OK. Tests that show several pages in a loop close each one before the next turn. This
// table supplies the names the pages display and sort by.
const std::map<std::string, std::string> kTexts = {
    {"de", "German"}, {"fr", "French"}, {"en", "English"}, {"ja", "Japanese"},
    {"SelectLanguagePackTitle", "Language packs"}, {"alllang", "All languages"},
    {"SetupLanguageSubtitle", "Choose the setup language"}, {"Ok", "OK"}};

class LanguagePagesTest : public pagemachine::PageProductMachine {
protected:
    void SetUp() override { Load("", kTexts); }

    // A list row reduced to what the user can tell apart: its text, its check state as 0 or 1, and
    // whether it can be changed. A locked row is one with enabled false.
    struct Shown {
        std::wstring text;
        int check;
        bool enabled;
        bool operator==(const Shown&) const = default;
        // GoogleTest finds this friend by argument lookup and uses it in failure messages, which
        // would otherwise show the rows as raw bytes.
        friend void PrintTo(const Shown& shown, std::ostream* out) {
            *out << StringUtil::ToUtf8(shown.text) << " check " << shown.check << (shown.enabled ? "" : " locked");
        }
    };
    // Reads the rows afresh from the page at each call, so call it again after a click. Without
    // the list control it returns an empty vector, and the comparison fails instead of
    // dereferencing nothing.
    std::vector<Shown> Packs() {
        std::vector<Shown> shown;
        if (const auto list = page.Control(DlgLangPack::kListId))
            for (const ListItem& item : list->items) shown.push_back({item.text, item.check, item.enabled});
        return shown;
    }

    // Makes French the system language, which is why the French pack is locked in these tests. It
    // is declared before page so that it is set before page is constructed and outlives it.
    testsupport::ScopedEnvironmentVariable french{"ZAVREL_UI_LANGUAGE", "fr_FR.UTF-8"};
    pagemachine::PageOnUiThread page;
};

TEST_F(LanguagePagesTest, PackListIsSortedLocksEnglishAndSystemLanguageAndWritesOnNextOnly) {
    bank->setValue(L"$available.langpack.langs", L"de;en;fr;ja");
    Set(L"SelectedLanguagePacks", L"JA");
    ASSERT_TRUE(page.Show(L"ChooseLanguagePacks.dialog", Context()));
    // Rows are sorted by name, not by code or offer. English and French are checked by their
    // locks, Japanese by the stored JA, which matches the offered ja once lower-cased.
    EXPECT_EQ(Packs(), (std::vector<Shown>{{L"English", 1, false}, {L"French", 1, false},
                                          {L"German", 0, true}, {L"Japanese", 1, true}}));
    EXPECT_EQ(page.Control(DlgBase2::kTitleId).value().text, L"Language packs");
    EXPECT_EQ(page.Control(DlgLangPack::kAllId).value().check, 0);

    // The locked items cannot be unchecked; the others can.
    EXPECT_FALSE(page.user.checkItem(DlgLangPack::kListId, 0, false));
    EXPECT_FALSE(page.user.checkItem(DlgLangPack::kListId, 1, false));
    // Row 3 is Japanese and row 2 is German, so the two steps swap which of them is selected. One
    // row stays unchecked throughout, and the all box stays at 0.
    ASSERT_TRUE(page.user.checkItem(DlgLangPack::kListId, 3, false));
    ASSERT_TRUE(page.user.checkItem(DlgLangPack::kListId, 2, true));
    EXPECT_EQ(page.Control(DlgLangPack::kAllId).value().check, 0);
    EXPECT_EQ(Value(L"SelectedLanguagePacks"), L"JA");  // nothing written before Next

    ASSERT_TRUE(page.user.click(DlgBase2::kNextButtonId));
    EXPECT_EQ(page.Result(), 1);
    EXPECT_EQ(Value(L"SelectedLanguagePacks"), L"en;fr;de");  // list order, not the offer's
}

TEST_F(LanguagePagesTest, AllBoxChecksEnabledItemsAndFollowsTheList) {
    bank->setValue(L"$available.langpack.langs", L"de;en;fr");
    Set(L"SelectedLanguagePacks", L"DE;FR");  // only the selection is lower-cased
    // A second dialog id that leads to the same kind of pack page.
    ASSERT_TRUE(page.Show(L"SelectLanguagePack.dialog", Context()));
    EXPECT_EQ(Packs(), (std::vector<Shown>{{L"English", 1, false}, {L"French", 1, false}, {L"German", 1, true}}));

    EXPECT_EQ(page.Control(DlgLangPack::kAllId).value().check, 0);  // unchecked at first, whatever the list holds
    // Every row is already checked, so ticking the box changes none of them; it only prepares the
    // untick that follows.
    ASSERT_TRUE(page.user.check(DlgLangPack::kAllId, 1));
    EXPECT_EQ(Packs(), (std::vector<Shown>{{L"English", 1, false}, {L"French", 1, false}, {L"German", 1, true}}));
    // Unticking clears German alone, because the two locked rows keep their checks.
    ASSERT_TRUE(page.user.check(DlgLangPack::kAllId, 0));
    EXPECT_EQ(Packs(), (std::vector<Shown>{{L"English", 1, false}, {L"French", 1, false}, {L"German", 0, true}}));
    ASSERT_TRUE(page.user.checkItem(DlgLangPack::kListId, 2, true));
    EXPECT_EQ(page.Control(DlgLangPack::kAllId).value().check, 1);  // every item checked now

    ASSERT_TRUE(page.user.click(DlgBase2::kNextButtonId));
    EXPECT_EQ(page.Result(), 1);
    EXPECT_EQ(Value(L"SelectedLanguagePacks"), L"en;fr;de");
}

TEST_F(LanguagePagesTest, BackAndCancelWriteNothing) {
    bank->setValue(L"$available.langpack.langs", L"de;en");
    Set(L"SelectedLanguagePacks", L"en");
    struct Case {
        const char* name;
        int button;
        int result;
    };
    for (const Case c : {Case{"back", DlgBase2::kBackButtonId, 0}, Case{"cancel", DlgBase2::kCancelButtonId, 2}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(page.Show(L"ChooseLanguagePacks.dialog", Context()));
        // Row 1 is German here. Checking it makes the page differ from the stored en, so a wrong
        // write would show up as a changed value.
        ASSERT_TRUE(page.user.checkItem(DlgLangPack::kListId, 1, true));
        ASSERT_TRUE(page.user.click(c.button));
        // Cancel on this page asks for confirmation first. The confirmation must be active before
        // its exit button is clicked, and the page ends with result 2 only after that.
        if (c.button == DlgBase2::kCancelButtonId) {
            ASSERT_TRUE(page.user.waitForActive(std::to_wstring(Dlg_Cancel2::kTemplateId)));
            ASSERT_TRUE(page.user.click(Dlg_Cancel2::kExitButtonId));
        }
        EXPECT_EQ(page.Result(), c.result);
        EXPECT_EQ(Value(L"SelectedLanguagePacks"), L"en");
        page.Close();
    }
}

TEST_F(LanguagePagesTest, SetupLanguageOkStoresTheChosenOrCurrentCode) {
    Set(L"SortedAvailableSetupLanguages", L"ja;de;en");
    // A different list under a similar property: the combo box must take its entries from the
    // sorted list above, so French must not appear.
    bank->setValue(L"$available.ui.langs", L"fr");
    struct Case {
        const char* name;
        std::wstring current;
        std::wstring pick;  // empty: the user picks nothing
        std::vector<std::wstring> items;
        int selected;
        std::wstring stored;
    };
    // With dev the page opens on English, index 2 of ja;de;en, and OK stores en although the user
    // picked nothing. With pt nothing is selected, and OK stores pt again.
    const Case cases[] = {
        {"dev selects English", L"dev", L"", {L"Japanese", L"German", L"English"}, 2, L"en"},
        {"the user picks German", L"ja", L"German", {L"Japanese", L"German", L"English"}, 0, L"de"},
        {"a code not offered is kept", L"pt", L"", {L"Japanese", L"German", L"English"}, -1, L"pt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page writes the core DU's setup language, the property it reads.
        ASSERT_EQ(Product(L"SetupUILanguage"), SetupLanguages::kCurrentLanguageProperty);
        bank->setValue(SetupLanguages::kCurrentLanguageProperty, c.current);
        ASSERT_TRUE(page.Show(L"SelectUILanguage.dialog", Context()));
        const auto combo = page.Control(DlgUiLanguage::kComboId);
        ASSERT_TRUE(combo.has_value());
        std::vector<std::wstring> items;
        for (const auto& item : combo->items) items.push_back(item.text);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(combo->selection, c.selected);
        EXPECT_EQ(page.Control(DlgUiLanguage::kOkId).value().text, L"OK");
        if (!c.pick.empty()) {
            ASSERT_TRUE(page.user.selectText(DlgUiLanguage::kComboId, c.pick));
        }
        // For the dev case this still reads dev, although the combo box already shows English.
        EXPECT_EQ(Value(L"SetupUILanguage"), c.current);  // nothing written before OK
        ASSERT_TRUE(page.user.click(DlgUiLanguage::kOkId));
        EXPECT_EQ(page.Result(), 1);
        EXPECT_EQ(Value(L"SetupUILanguage"), c.stored);
        page.Close();
    }
}

TEST_F(LanguagePagesTest, SetupLanguageCancelEndsAtOnceWithoutConfirmation) {
    Set(L"SortedAvailableSetupLanguages", L"de;en");
    // ja is not among the offered codes, so it can only remain stored if the page leaves the
    // property alone.
    bank->setValue(SetupLanguages::kCurrentLanguageProperty, L"ja");
    for (const char* how : {"cancel", "escape", "close"}) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(page.Show(L"SelectUILanguage.dialog", Context()));
        // Picks a language first, so that a cancel which stored the choice would leave de behind.
        ASSERT_TRUE(page.user.selectText(DlgUiLanguage::kComboId, L"German"));
        // A std::string, because comparing the char pointers with == would compare addresses and
        // not the words.
        const std::string way = how;
        ASSERT_TRUE(way == "cancel"   ? page.user.click(DlgBase2::kCancelButtonId)
                    : way == "escape" ? page.user.escape()
                                      : page.user.close());
        EXPECT_EQ(page.Result(), 2);
        // Unlike the pack page, this one ends without opening the confirmation dialog.
        EXPECT_FALSE(page.user.find(std::to_wstring(Dlg_Cancel2::kTemplateId)).has_value());
        EXPECT_EQ(Value(L"SetupUILanguage"), L"ja");
        page.Close();
    }
}

}  // namespace
