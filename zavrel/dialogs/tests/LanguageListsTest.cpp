// LanguageListsTest.cpp — the language pack check list, the value it writes and the setup
// language choice, over a UI text table that answers like the engine's (unknown ids come
// back as "#id#").
#include "../src/LanguageLists.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

UITextLookup Texts(std::map<std::wstring, std::wstring> texts) {
    return [texts](const std::wstring& key) {
        const auto found = texts.find(key);
        return found == texts.end() ? L"#" + key + L"#" : found->second;
    };
}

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

TEST(LanguagePackListTest, ChecksLocksAndSortsByName) {
    struct Case {
        const char* name;
        std::wstring offer, previous, system;
        std::vector<Shown> items;
    };
    const Case cases[] = {
        {"system language French locks en and fr; de unchosen",
         L"de;en;fr", L"", L"fr",
         {{L"English", true, true}, {L"French", true, true}, {L"German", false, false}}},
        {"previous selection names de",
         L"de;en;fr", L"de", L"fr",
         {{L"English", true, true}, {L"French", true, true}, {L"German", true, false}}},
        {"selection is lower-cased, the offer is not",
         L"DE;fr;en", L"DE;FR", L"en",
         {{L"DE", false, false}, {L"English", true, true}, {L"French", true, false}}},
        {"code without UI text shows as the code, sorted in",
         L"xx;de;en", L";;de;", L"ja",
         {{L"English", true, true}, {L"German", true, false}, {L"xx", false, false}}},
        {"empty offer gives an empty list", L"", L"de", L"fr", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShownItems(LanguagePacks::Build(c.offer, c.previous, c.system, kNames)), c.items);
    }
}

TEST(LanguagePackListTest, ValueFollowsListOrderAndSharedNamesWriteEveryCode) {
    auto list = LanguagePacks::Build(L"de;fr", L"de;fr", L"ja", kNames);
    EXPECT_EQ(LanguagePacks::SelectedValue(list.items, list.names), L"fr;de");  // French sorts first

    list = LanguagePacks::Build(L"pt;br;en", L"", L"ja", Texts({{L"pt", L"Portuguese"}, {L"br", L"Portuguese"}}));
    ASSERT_EQ(list.items.size(), 3u);
    list.items[1].checked = true;  // one of the two "Portuguese" items
    EXPECT_EQ(LanguagePacks::SelectedValue(list.items, list.names), L"en;br;pt");

    LanguagePacks::CheckAll(list.items, false);
    EXPECT_EQ(LanguagePacks::SelectedValue(list.items, list.names), L"en");  // locked English stays
    EXPECT_EQ(LanguagePacks::SelectedValue({}, {}), L"");
}

TEST(LanguagePackListTest, AllBoxFollowsItemsAndSparesLockedOnes) {
    auto list = LanguagePacks::Build(L"de;en;fr", L"", L"fr", kNames);
    EXPECT_FALSE(LanguagePacks::AllChecked(list.items));
    LanguagePacks::CheckAll(list.items, true);
    EXPECT_TRUE(LanguagePacks::AllChecked(list.items));
    LanguagePacks::CheckAll(list.items, false);
    EXPECT_EQ(ShownItems(list), (std::vector<Shown>{{L"English", true, true}, {L"French", true, true}, {L"German", false, false}}));
    EXPECT_FALSE(LanguagePacks::AllChecked({}));
}

TEST(LanguagePackListTest, SortIgnoresCaseAndKeepsOfferOrderAmongEquals) {
    const auto list = LanguagePacks::Build(L"b;a;c;d", L"", L"en",
                                           Texts({{L"a", L"beta"}, {L"b", L"Alpha"}, {L"c", L"alpha"}, {L"d", L"Beta"}}));
    std::vector<std::wstring> names;
    for (const auto& item : list.items) names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Alpha", L"alpha", L"beta", L"Beta"}));
}

TEST(SetupLanguageChoiceTest, ListCurrentCodeAndSelection) {
    const UITextLookup texts = Texts({{L"en", L"English"}, {L"de", L"Deutsch"}, {L"ja", L"japanese"}});
    struct Case {
        const char* name;
        std::wstring current, sorted, available;
        std::wstring code;
        std::vector<std::wstring> names;
        int selected;
    };
    const Case cases[] = {
        {"sorted list wins and keeps its order", L"de", L"ja;de;en", L"fr;it", L"de",
         {L"japanese", L"Deutsch", L"English"}, 1},
        {"falls back to the available list", L"ja", L"", L"en;ja", L"ja", {L"English", L"japanese"}, 1},
        {"dev selects English", L"dev", L"de;en", L"", L"en", {L"Deutsch", L"English"}, 1},
        {"empty current means English", L"", L"de;en", L"", L"en", {L"Deutsch", L"English"}, 1},
        {"current not offered: no selection, code kept", L"fr", L"de;en", L"", L"fr", {L"Deutsch", L"English"}, -1},
        {"no list at all", L"de", L"", L"", L"de", {}, -1},
        {"code without a text shows as the code", L"xx", L";xx;;en;", L"", L"xx", {L"xx", L"English"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto choice = SetupLanguages::Build(c.current, c.sorted, c.available, texts);
        EXPECT_EQ(choice.code, c.code);
        EXPECT_EQ(choice.names, c.names);
        EXPECT_EQ(choice.selected, c.selected);
    }
}

TEST(SetupLanguageChoiceTest, OkStoresPickedCodeOrKeepsCurrent) {
    const auto choice = SetupLanguages::Build(L"fr", L"de;en;en-x", L"", Texts({{L"en", L"English"}, {L"en-x", L"English"}}));
    EXPECT_EQ(SetupLanguages::CodeOnOk(choice, L"de"), L"de");
    EXPECT_EQ(SetupLanguages::CodeOnOk(choice, L"English"), L"en-x");  // a later code with the same name wins
    EXPECT_EQ(SetupLanguages::CodeOnOk(choice, L""), L"fr");
    EXPECT_EQ(SetupLanguages::CodeOnOk(choice, L"Klingon"), L"fr");
}

}  // namespace
