// LanguageListsTest.cpp — the language pack check list, the value it writes and the setup
// language choice, over a UI text table that answers like the engine's (unknown ids come
// back as "#id#").
#include "../src/LanguageLists.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Checks the pack list and the setup language choice as plain data, with no window involved. A
// test builds a lookup with Texts, hands it to a Build function together with semicolon-separated
// codes, and compares the result; the pack tests then change checks on that same list and ask
// SelectedValue for the string to store. Because Texts answers an unknown id with the id between #
// signs, a code left out of a table exercises the fallback that shows the code itself.
UITextLookup Texts(std::map<std::wstring, std::wstring> texts) {
    return [texts](const std::wstring& key) {
        const auto found = texts.find(key);
        return found == texts.end() ? L"#" + key + L"#" : found->second;
    };
}

// The defaulted equality lets EXPECT_EQ compare whole vectors, so a wrong order fails a test just
// as a wrong flag does.
struct Shown {
    std::wstring name;
    bool checked;
    bool locked;
    bool operator==(const Shown&) const = default;
};

std::vector<Shown> ShownItems(const LanguagePacks::List& list) {
    std::vector<Shown> shown;
    for (const auto& item : list.items) shown.push_back({item.name, item.checked, item.locked});
    return shown;
}

const UITextLookup kNames = Texts({{L"de", L"German"}, {L"fr", L"French"}, {L"en", L"English"}});

TEST(LanguagePackListTest, ChecksAndLocks) {
    struct Case {
        const char* name;
        std::wstring offer, previous, system;
        std::vector<Shown> items;
    };
    // In the third case the selection DE;FR becomes de;fr: fr matches, while the offered DE does
    // not and, having no text under that spelling, shows as its code. In the fourth, the empty
    // parts of ;;de; select nothing, and ja locks nothing because it is not offered.
    const Case cases[] = {
        {"system language French locks en and fr; de unchosen",
         L"de;en;fr", L"", L"fr",
         {{L"German", false, false}, {L"English", true, true}, {L"French", true, true}}},
        {"previous selection names de",
         L"de;en;fr", L"de", L"fr",
         {{L"German", true, false}, {L"English", true, true}, {L"French", true, true}}},
        {"selection is lower-cased, the offer is not",
         L"DE;fr;en", L"DE;FR", L"en",
         {{L"DE", false, false}, {L"French", true, false}, {L"English", true, true}}},
        {"code without UI text shows as the code",
         L"xx;de;en", L";;de;", L"ja",
         {{L"xx", false, false}, {L"German", true, false}, {L"English", true, true}}},
        {"empty offer gives an empty list", L"", L"de", L"fr", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShownItems(LanguagePacks::Build(c.offer, c.previous, c.system, kNames)), c.items);
    }
}

TEST(LanguagePackListTest, ValueFollowsListOrderAndSharedNamesWriteEveryCode) {
    auto list = LanguagePacks::Build(L"de;fr", L"de;fr", L"ja", kNames);
    EXPECT_EQ(LanguagePacks::SelectedValue(list.items, list.names), L"de;fr");
    std::swap(list.items[0], list.items[1]);  // as the list sorts them: French, German
    EXPECT_EQ(LanguagePacks::SelectedValue(list.items, list.names), L"fr;de");

    // This table has no text for en, so the third item is named by its code, yet it still starts
    // checked and locked.
    list = LanguagePacks::Build(L"pt;br;en", L"", L"ja", Texts({{L"pt", L"Portuguese"}, {L"br", L"Portuguese"}}));
    ASSERT_EQ(list.items.size(), 3u);
    list.items[1].checked = true;  // one of the two "Portuguese" items
    // Codes are found through the shown name, so checking the br item alone also writes pt. The
    // result has br first although the offer names pt first.
    EXPECT_EQ(LanguagePacks::SelectedValue(list.items, list.names), L"br;pt;en");

    LanguagePacks::CheckAll(list.items, false);
    EXPECT_EQ(LanguagePacks::SelectedValue(list.items, list.names), L"en");  // locked English stays
    EXPECT_EQ(LanguagePacks::SelectedValue({}, {}), L"");
}

TEST(LanguagePackListTest, AllBoxFollowsItemsAndSparesLockedOnes) {
    auto list = LanguagePacks::Build(L"de;en;fr", L"", L"fr", kNames);
    // English and French are locked on, so German alone keeps this false.
    EXPECT_FALSE(LanguagePacks::AllChecked(list.items));
    LanguagePacks::CheckAll(list.items, true);
    EXPECT_TRUE(LanguagePacks::AllChecked(list.items));
    LanguagePacks::CheckAll(list.items, false);
    EXPECT_EQ(ShownItems(list), (std::vector<Shown>{{L"German", false, false}, {L"English", true, true}, {L"French", true, true}}));
    // An empty list does not count as all checked.
    EXPECT_FALSE(LanguagePacks::AllChecked({}));
}

TEST(SetupLanguageChoiceTest, ListCurrentCodeAndSelection) {
    const UITextLookup texts = Texts({{L"en", L"English"}, {L"de", L"Deutsch"}, {L"ja", L"japanese"}});
    struct Case {
        const char* name;
        std::wstring current, languages;
        std::wstring code;
        std::vector<std::wstring> names;
        // Zero-based index into names, or -1 when the current language is not among them.
        int selected;
    };
    // The last case shows that the selection goes by name: JA has no text and stays JA, ja is
    // named japanese, so the current code ja selects index 1 and not 0. Empty parts in ;xx;;en;
    // add no entry, which leaves xx at index 0.
    const Case cases[] = {
        {"the list keeps its order", L"de", L"ja;de;en", L"de", {L"japanese", L"Deutsch", L"English"}, 1},
        {"dev selects English", L"dev", L"de;en", L"en", {L"Deutsch", L"English"}, 1},
        {"empty current means English", L"", L"de;en", L"en", {L"Deutsch", L"English"}, 1},
        {"current not offered: no selection, code kept", L"fr", L"de;en", L"fr", {L"Deutsch", L"English"}, -1},
        {"no list at all", L"de", L"", L"de", {}, -1},
        {"code without a text shows as the code", L"xx", L";xx;;en;", L"xx", {L"xx", L"English"}, 0},
        {"the name is found ignoring case", L"ja", L"JA;ja", L"ja", {L"JA", L"japanese"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto choice = SetupLanguages::Build(c.current, c.languages, texts);
        EXPECT_EQ(choice.code, c.code);
        EXPECT_EQ(choice.names, c.names);
        EXPECT_EQ(choice.selected, c.selected);
    }
}

TEST(SetupLanguageChoiceTest, OkStoresPickedCodeOrKeepsCurrent) {
    // fr is not offered, so it is the code to fall back on. de has no text here, which is why the
    // pick below is the code itself.
    const auto choice = SetupLanguages::Build(L"fr", L"de;en;en-x", Texts({{L"en", L"English"}, {L"en-x", L"English"}}));
    EXPECT_EQ(SetupLanguages::CodeOnOk(choice, L"de"), L"de");
    EXPECT_EQ(SetupLanguages::CodeOnOk(choice, L"English"), L"en-x");  // a later code with the same name wins
    EXPECT_EQ(SetupLanguages::CodeOnOk(choice, L""), L"fr");
    EXPECT_EQ(SetupLanguages::CodeOnOk(choice, L"Klingon"), L"fr");
}

}  // namespace
