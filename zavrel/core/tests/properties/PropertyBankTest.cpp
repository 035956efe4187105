// PropertyBankTest.cpp — the basic bank, chains, simple and empty providers.
#include "PropsTestSupport.h"

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/SimplePropertyProvider.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using Ids = std::vector<std::wstring>;

// The bank holds two forms of an id: the folded key that lookups and the id list use, and the
// spelling inside the stored property that GetId returns. setValue on a known id leaves that
// spelling alone, while setProperty brings its own.
TEST(BasicPropertyBankTest, IdsCompareWithoutCaseAndKeepTheirFirstSpelling) {
    BasicPropertyBank bank;
    bank.setValue(L"InstallDir", L"C:\\x");
    EXPECT_EQ(bank.getValue(L"INSTALLDIR"), L"C:\\x");
    EXPECT_EQ(bank.getProperty(L"installdir")->GetId(), L"InstallDir");
    EXPECT_EQ(*bank.getPropertyIds(), Ids{L"installdir"});

    bank.setValue(L"INSTALLDIR", L"D:\\y");  // changes the value in place
    EXPECT_EQ(bank.getProperty(L"InstallDir")->GetId(), L"InstallDir");
    EXPECT_EQ(bank.getValue(L"installdir"), L"D:\\y");

    bank.setProperty(std::make_shared<Property>(L"installdir", L"E:\\z"));  // replaces the entry
    EXPECT_EQ(bank.getProperty(L"InstallDir")->GetId(), L"installdir");
    EXPECT_EQ(bank.getValue(L"InstallDir"), L"E:\\z");
}

// Each id is asked of the bank and of a chain with that bank below an empty write bank, since both
// have to fold letters beyond ASCII in the same way.
TEST(BasicPropertyBankTest, UnicodeLettersFoldToo) {
    auto bank = std::make_shared<BasicPropertyBank>();
    bank->setValue(L"\u00c4rger", L"1");
    bank->setValue(L"\u212Aelvin", L"2");  // the Kelvin sign lower-cases to an ASCII "k"
    const auto chain = ChainedPropertyBank::Create(bank, std::make_shared<BasicPropertyBank>());
    const struct {
        const wchar_t* id;
        // The last case for the first id is one letter short, so a lookup that accepted a mere
        // prefix would return 1 where nothing is expected.
        const wchar_t* value;
    } cases[] = {{L"\u00e4RGER", L"1"}, {L"\u00c4rger", L"1"}, {L"\u00e4rge", L""},
                 {L"KELVIN", L"2"},       {L"kelvin", L"2"},       {L"\u212AELVIN", L"2"}};
    for (const auto& c : cases) {
        // The trace gives the first character's code and the length, because the ids hold
        // characters that may not print.
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.id[0]) << " " << std::wstring(c.id).size());
        EXPECT_EQ(bank->getValue(c.id), c.value);
        EXPECT_EQ(chain->getValue(c.id), c.value);
        const auto property = chain->getProperty(c.id);
        // A missing id gives a null property but an empty value; the fallback lets one table serve
        // both ways of reading.
        EXPECT_EQ(property ? property->GetValue() : L"", c.value);
    }
}

TEST(BasicPropertyBankTest, OnlyCapitalsAToZFoldInAnyPosition) {
    // The neighbours of A and Z ('@', '[') differ from other characters ('`', '{') by the same
    // bit that folds a capital; they must stay apart. Ids of odd and even lengths put each
    // character in every position of the lookup's two-character steps.
    BasicPropertyBank bank;
    const std::wstring stored[] = {L"a@b", L"ab[c", L"abcde\u00c0", L"zzzz"};
    // Each value repeats its id, so a wrong match shows which entry was hit.
    for (const auto& id : stored) bank.setValue(id, L"stored " + id);
    // U+00E0 finds the id stored with U+00C0, as the two are one letter in two cases. U+00A0 is no
    // case of that letter and must find nothing.
    const struct {
        const wchar_t* id;
        const wchar_t* value;
    } cases[] = {{L"A@B", L"stored a@b"},       {L"a`b", L""},    {L"AB[C", L"stored ab[c"},
                 {L"ab{c", L""},               {L"ZZZZ", L"stored zzzz"}, {L"zZzZ", L"stored zzzz"},
                 {L"ABCDE\u00c0", L"stored abcde\u00c0"}, {L"abcde\u00e0", L"stored abcde\u00c0"},
                 {L"abcde\u00a0", L""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.id).size() << " characters, value "
                                        << std::wstring(c.value).size());
        EXPECT_EQ(bank.getValue(c.id), c.value);
    }
}

// The loops build 820 length and position combinations (1 + 2 + ... + 40), each with four
// character pairs. Length 40 goes past two whole blocks of sixteen, so the odd character also
// falls in the overlapping last block.
TEST(BasicPropertyBankTest, IdsOfEveryLengthKeepApartWhatDiffersAndJoinWhatDiffersInCaseOnly) {
    // The lookup reads ids in blocks (of four and of sixteen characters, the last block
    // overlapping the one before) and hashes characters past 0xFF and a few pairs ('@' and '`',
    // ' ' and NUL) alike; whatever the length and the position, only the letter case of A to Z
    // may join two ids.
    const struct {
        wchar_t stored;
        wchar_t other;  // differs from `stored` beyond letter case
    } pairs[] = {{L'@', L'`'}, {L' ', L'\0'}, {L'\u4e00', L'\u4e01'}, {L'a', L'b'}};
    BasicPropertyBank bank;
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t position = 0; position < length; ++position) {
            for (const auto& pair : pairs) {
                SCOPED_TRACE(testing::Message() << "length " << length << ", position " << position << ", character "
                                                << static_cast<int>(pair.stored));
                // The filler is a letter, so the upper-case form below differs from the stored id
                // in the positions around the tested character too.
                std::wstring id(length, L'p');
                id[position] = pair.stored;
                // The value names the pass, for example 5/2 for length 5 and position 2, so an
                // answer from some other pass would not match.
                const std::wstring value = std::to_wstring(length) + L"/" + std::to_wstring(position);
                bank.setValue(id, value);
                std::wstring shouted = id;
                // Only a to z change: p (0x70) becomes P (0x50), while @, the space and U+4E00
                // stay as they are. The result differs from the stored id in letter case alone.
                for (auto& c : shouted) c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 0x20) : c;
                EXPECT_EQ(bank.getValue(shouted), value);
                std::wstring other = id;
                // The replacement may be NUL. It stays part of the id because a std::wstring
                // carries its length and does not end at the first NUL.
                other[position] = pair.other;
                EXPECT_EQ(bank.getValue(other), L"");
                // An empty value could also come from an entry that holds one; the null property
                // shows that there is no entry at all.
                EXPECT_EQ(bank.getProperty(other), nullptr);
                // The next pass starts from an empty bank, so a match there can only come from the
                // id it has just stored.
                bank.Clear();
            }
        }
    }
}

TEST(BasicPropertyBankTest, ManyIdsAreAllFoundAfterTheBankGrew) {
    BasicPropertyBank bank;
    constexpr int kCount = 5000;
    for (int i = 0; i < kCount; ++i) {
        // The remainder spreads the names over 40 scopes, 125 in each: 41 % 40 is 1, so Prop41
        // goes to Pkg1.
        bank.setValue(L"Setup.Pkg" + std::to_wstring(i % 40) + L"-4.0-Core$Prop" + std::to_wstring(i), std::to_wstring(i));
    }
    for (int i = 0; i < kCount; ++i) bank.setValue(L"plain" + std::to_wstring(i), L"p" + std::to_wstring(i));
    // Mismatches are counted and checked once, as a check per lookup could print thousands of
    // failures for one broken rule.
    int wrong = 0;
    for (int i = 0; i < kCount; ++i) {
        wrong += bank.getValue(L"setup.pkg" + std::to_wstring(i % 40) + L"-4.0-core$PROP" + std::to_wstring(i)) != std::to_wstring(i);
        wrong += bank.getValue(L"PLAIN" + std::to_wstring(i)) != L"p" + std::to_wstring(i);
    }
    EXPECT_EQ(wrong, 0);
    // prop41 lives in pkg1 and prop40 in pkg0: a name in another scope is another id.
    EXPECT_EQ(bank.getValue(L"setup.pkg0-4.0-core$prop41"), L"");
    // The mirror of the line above: both the scope and the name exist in the bank, but not
    // together.
    EXPECT_EQ(bank.getValue(L"setup.pkg1-4.0-core$prop40"), L"");
    const auto ids = bank.getPropertyIds();
    // This has to stop the test on failure, because the iterator below is moved 5000 places on and
    // would leave a shorter list.
    ASSERT_EQ(ids->size(), 2u * kCount);
    // The 5000 plain ids come first, so this points at the first qualified one. Each half is
    // sorted by itself; the list as a whole is not.
    const auto qualified = ids->begin() + kCount;
    EXPECT_TRUE(std::is_sorted(ids->begin(), qualified));
    EXPECT_TRUE(std::is_sorted(qualified, ids->end()));
    EXPECT_EQ(ids->front(), L"plain0");
    EXPECT_EQ(*qualified, L"setup.pkg0-4.0-core$prop0");
}

TEST(BasicPropertyBankTest, PlainIdsListBeforeQualifiedIds) {
    BasicPropertyBank bank;
    for (const wchar_t* id : {L"_$a", L"$a", L"a$", L"a"}) bank.setValue(id, L"v");
    // The dollar sign sorts before letters, so one sorted list would begin with $a. That a and a$
    // come first shows two groups: an id with nothing after the sign counts as plain, while $a and
    // _$a count as qualified.
    EXPECT_EQ(*bank.getPropertyIds(), (Ids{L"a", L"a$", L"$a", L"_$a"}));
    // Each map lists its keys in order, however many there are and in whatever order they came.
    bank.Clear();
    Ids expected;
    for (int i = 99; i >= 0; --i) bank.setValue(L"Id" + std::to_wstring(i), L"v");
    for (int i = 0; i < 100; ++i) expected.push_back(L"id" + std::to_wstring(i));
    // The order is that of text, not of numbers: id10 comes before id2.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(*bank.getPropertyIds(), expected);
    bank.Clear();
    EXPECT_TRUE(bank.getPropertyIds()->empty());
    EXPECT_EQ(bank.getProperty(L"a"), nullptr);
    EXPECT_EQ(bank.getValue(L"a"), L"");
}

// Copies are made in both directions: changing a property got from the bank does not reach the
// bank, and neither does changing one after it was handed in. A change has to go through setValue
// or setProperty.
TEST(BasicPropertyBankTest, ReturnedPropertiesAreCopies) {
    BasicPropertyBank bank;
    bank.setValue(L"x", L"1");
    bank.getProperty(L"x")->SetValue(L"2");
    EXPECT_EQ(bank.getValue(L"x"), L"1");

    auto stored = std::make_shared<Property>(L"y", L"1");
    bank.setProperty(stored);
    stored->SetValue(L"2");
    EXPECT_EQ(bank.getValue(L"y"), L"1");
}

TEST(BasicPropertyBankTest, UnusualIdsAreReportedAndStillStored) {
    propstest::CapturedLog log;
    BasicPropertyBank bank;
    bank.setValue(L"$debug", L"true");
    EXPECT_TRUE(log.has(")::setValue(): special property $debug found"));
    EXPECT_FALSE(log.has("Error: PBank"));
    bank.setProperty(std::make_shared<Property>(L"$other", L"1"));
    // One report comes from setValue and one from setProperty, since the log was not emptied in
    // between.
    EXPECT_EQ(log.count("special property"), 2);
    EXPECT_EQ(bank.getValue(L"$debug"), L"true");

    log.clear();
    // The qualifier ends in -32, which marks it as already resolved. The bank reports this but
    // stores the value under the id as given; the same qualifier without the ending passes
    // silently further down.
    bank.setValue(L"setup.core.prime-4.0-core-32$Foo", L"v");
    EXPECT_TRUE(log.has("Error: Qualified id detected with resolved id qualifier (should be ref id).  Id: "
                        "setup.core.prime-4.0-core-32$Foo"));
    EXPECT_EQ(bank.getValue(L"setup.core.prime-4.0-core-32$foo"), L"v");
    log.clear();
    bank.setValue(L"setup.core.prime-4.0-core$Foo", L"v");
    EXPECT_FALSE(log.has("Qualified id detected"));
}

TEST(BasicPropertyBankDeathTest, EmptyIdsAndNullPropertiesAreProgrammingErrors) {
    BasicPropertyBank bank;
    // The statement runs in a child process, so sending the log to standard error there does not
    // change logging for the tests that follow.
    EXPECT_DEATH((propstest::LogToStandardError(), bank.getValue(L"")), "Assert\\(!id.empty\\(\\)\\) failed");
    EXPECT_DEATH((propstest::LogToStandardError(), bank.setProperty(nullptr)), "Assert\\(prop\\) failed");
}

// Layers A and B below the write bank W.
struct Chain {
    std::shared_ptr<BasicPropertyBank> a = std::make_shared<BasicPropertyBank>();
    std::shared_ptr<BasicPropertyBank> b = std::make_shared<BasicPropertyBank>();
    std::shared_ptr<BasicPropertyBank> w = std::make_shared<BasicPropertyBank>();
    // The list runs from the bottom up: B is asked before A, and W, passed separately, is asked
    // before both and takes the writes.
    std::shared_ptr<ChainedPropertyBank> chain = ChainedPropertyBank::Create({a, b}, w);
};

TEST(ChainedPropertyBankTest, ReadsTopDown) {
    Chain c;
    c.a->setValue(L"x", L"from A");
    c.b->setValue(L"y", L"from B");
    c.a->setValue(L"y", L"from A");
    EXPECT_EQ(c.chain->getValue(L"x"), L"from A");
    EXPECT_EQ(c.chain->getValue(L"y"), L"from B");
    // W is filled after the chain was made and after x was read once, so the chain must ask its
    // layers on each call and not keep earlier answers.
    c.w->setValue(L"x", L"from W");
    EXPECT_EQ(c.chain->getValue(L"X"), L"from W");
    EXPECT_EQ(c.chain->getProperty(L"none"), nullptr);
    EXPECT_EQ(c.chain->getValue(L"none"), L"");
}

TEST(ChainedPropertyBankTest, ListsEveryLayersIdsOnceAsciiLowerCased) {
    Chain c;
    c.a->setValue(L"InstallDir", L"1");
    c.w->setValue(L"installdir", L"2");
    c.b->setValue(L"Zed", L"3");
    EXPECT_EQ(*c.chain->getPropertyIds(), (Ids{L"installdir", L"zed"}));
}

// A write first looks for the id from the top down. When a layer has it, the write bank gets an
// entry with that layer's spelling and the new value; the lower layer keeps its old value, now
// hidden from reads through the chain.
TEST(ChainedPropertyBankTest, WritesLandInTheWriteBankWithTheAnsweringLayersSpelling) {
    Chain c;
    c.a->setValue(L"InstallDir", L"old");
    c.chain->setValue(L"INSTALLDIR", L"new");
    EXPECT_EQ(c.a->getValue(L"InstallDir"), L"old");
    // Stops the test when the entry is missing, as the next line would go through a null pointer.
    ASSERT_NE(c.w->getProperty(L"installdir"), nullptr);
    EXPECT_EQ(c.w->getProperty(L"installdir")->GetId(), L"InstallDir");
    EXPECT_EQ(c.w->getValue(L"installdir"), L"new");

    c.chain->setValue(L"Fresh", L"1");  // no layer has it: the write bank's own setValue
    EXPECT_EQ(c.w->getProperty(L"fresh")->GetId(), L"Fresh");
    // Neither write reached the lower layers: A still has its single id and B has none.
    EXPECT_TRUE(c.a->getPropertyIds()->size() == 1 && c.b->getPropertyIds()->empty());
}

// An empty list still yields a usable bank, and a list of one yields something that writes into
// that one bank.
TEST(ChainedPropertyBankTest, FreeCreatorHandlesEmptyAndSingleLists) {
    const auto empty = CreateChainedPropertyBank({});
    ASSERT_NE(std::dynamic_pointer_cast<BasicPropertyBank>(empty), nullptr);

    auto x = std::make_shared<BasicPropertyBank>();
    const auto single = CreateChainedPropertyBank({x});
    single->setValue(L"k", L"v");
    EXPECT_EQ(x->getValue(L"k"), L"v");
    EXPECT_EQ(single->getValue(L"K"), L"v");
}

// Each position has its own check and message, so the log tells whether the provider or the write
// bank was null.
TEST(ChainedPropertyBankDeathTest, NullLayersAreProgrammingErrors) {
    auto w = std::make_shared<BasicPropertyBank>();
    EXPECT_DEATH((propstest::LogToStandardError(), ChainedPropertyBank::Create(nullptr, w)),
                 "ithPropertyProvider.get\\(\\) != NULL");
    EXPECT_DEATH((propstest::LogToStandardError(), ChainedPropertyBank::Create(w, nullptr)),
                 "lastPropertyBank.get\\(\\) != NULL");
}

// The id asked for is lower-cased before the lookup, and GetId returns the key, so the caller's
// spelling does not come back.
TEST(SimplePropertyProviderTest, KeysAreAsciiLowerCased) {
    const auto provider = CreateSimplePropertyProvider({{L"$action.invocationdata.dir", L"C:\\inv"}});
    const auto property = provider->getProperty(L"$ACTION.InvocationData.Dir");
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->GetId(), L"$action.invocationdata.dir");
    EXPECT_EQ(provider->getValue(L"$Action.invocationdata.dir"), L"C:\\inv");
    EXPECT_EQ(provider->getProperty(L"other"), nullptr);

    // "B" sorts before "b" in the input map, so the later "b" wins the shared key.
    const auto twins = CreateSimplePropertyProvider({{L"B", L"upper"}, {L"b", L"lower"}, {L"\u00c4", L"u"}});
    EXPECT_EQ(twins->getValue(L"b"), L"lower");
    EXPECT_EQ(*twins->getPropertyIds(), (Ids{L"b", L"\u00c4"}));
    // BasicPropertyBank joins this pair of letters and this provider does not, so one id can be
    // found in one and missed in the other.
    EXPECT_EQ(twins->getValue(L"\u00e4"), L"");  // only A to Z fold
}

TEST(EmptyPropertyProviderTest, OneInstanceThatHoldsNothing) {
    std::shared_ptr<EmptyPropertyProvider> seen[4];
    std::vector<std::thread> threads;
    // Each lambda refers to its own array element, not to the loop variable, so the threads never
    // write to the same slot. The joins must come before the slots are read.
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = EmptyPropertyProvider::GetInstance(); });
    for (auto& thread : threads) thread.join();
    for (const auto& instance : seen) EXPECT_EQ(instance, seen[0]);
    EXPECT_EQ(seen[0]->getProperty(L"x"), nullptr);
    EXPECT_TRUE(seen[0]->getPropertyIds()->empty());
    EXPECT_EQ(seen[0]->getValue(L"x"), L"");
}

}  // namespace
