// MetabaseHandlerTest.cpp — the metabase handler over the metabase of a temporary system root,
// its busy retries on a wait clock whose pauses cost no time.
#include "MetabaseHandler.h"
#include "MetabaseTestSupport.h"

#include <platform/Com.h>

#include <FakeWaitClock.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <thread>

using uncategorized::CMetabaseHandler;
using namespace metabasetest;

namespace {

// Drives the metabase handler's key, value and list operations and reads the metabase back
// directly, so the handler's answers are checked against what is stored. The fixture installs a
// version 6 web server before Init, which fails without one; the tests of COM counts and of a
// missing server build handlers of their own. Busy answers are injected, or caused by a second
// handler that holds a key open, and the fake clock records the pauses. The list tests go from the
// bare matching rule to replacing, removing and the pruning of emptied keys.
const std::wstring kRoot = L"/LM/W3SVC/1/ROOT";
constexpr std::uint32_t kScriptMaps = 6014;

class MetabaseHandler : public testing::Test {
protected:
    void SetUp() override {
        installWebServer(6);
        // A fatal failure here makes gtest skip the test body, so no test runs on a handler that
        // is not initialised.
        ASSERT_TRUE(handler_.Init());
    }

    // The order of these members matters: the handler is built last and destroyed first, while the
    // temporary root and the clock still exist.
    testsupport::TempSystemRoot root_;
    testsupport::FakeWaitClock clock_;
    CMetabaseHandler handler_;
};

}  // namespace

TEST(MetabaseHandlerCom, InitialisationIsBalancedAndAFailedOneLeavesComAlone) {
    testsupport::TempSystemRoot root;
    installWebServer(6);
    ASSERT_EQ(platform::com::initializationCount(), 0u);
    { CMetabaseHandler neverInitialised; }
    // A destructor must not take back an initialisation that its handler never made.
    EXPECT_EQ(platform::com::initializationCount(), 0u);
    {
        CMetabaseHandler a;
        ASSERT_TRUE(a.Init());
        CMetabaseHandler b;
        ASSERT_TRUE(b.Init());
        // Handlers on one thread each add their own initialisation: two make 2, and both
        // destructors bring the count back to 0.
        EXPECT_EQ(platform::com::initializationCount(), 2u);
    }
    EXPECT_EQ(platform::com::initializationCount(), 0u);
    // A thread in the other apartment kind refuses the handler's initialisation: its own count stays.
    std::thread([] {
        // COM's apartment belongs to the thread, so a fresh thread is needed to choose the other
        // kind without disturbing the test's own.
        ASSERT_EQ(platform::com::initialize(platform::com::Apartment::MultiThreaded), platform::com::kOk);
        {
            CMetabaseHandler refused;
            // A refused COM initialisation does not fail Init: the thread has COM already, only in
            // another apartment.
            EXPECT_TRUE(refused.Init());
        }
        // Only the thread's own initialisation is left. A handler that uninitialised after a
        // refusal would bring this to 0.
        EXPECT_EQ(platform::com::initializationCount(), 1u);
        platform::com::uninitialize();
    }).join();
}

TEST(MetabaseHandlerCom, InitFailsWithoutTheWebServer) {
    testsupport::TempSystemRoot root;
    CMetabaseHandler handler;
    EXPECT_FALSE(handler.Init());
    std::uint32_t a = 0, u = 0;
    std::wstring text;
    EXPECT_FALSE(handler.GetString(kRoot, 1002, text, a, u));
}

TEST_F(MetabaseHandler, OpenKeyCreatesEveryMissingKeyInOneGo) {
    // Neither "A" nor "B" exists yet; the single call has to make both.
    ASSERT_TRUE(handler_.OpenKey(kRoot + L"/A/B", true));
    EXPECT_FALSE(handler_.OpenKey(kRoot, false));  // one open key at a time
    // The refused second open leaves the first key open, so this close succeeds and the next one
    // finds nothing to close.
    EXPECT_TRUE(handler_.CloseKey());
    EXPECT_FALSE(handler_.CloseKey());
    EXPECT_TRUE(mb::keyExists(kRoot + L"/A/B"));
    EXPECT_FALSE(handler_.OpenKey(L"/Nowhere", true));  // no second "/" to split at
    EXPECT_FALSE(mb::keyExists(L"/Nowhere"));
}

TEST_F(MetabaseHandler, BusyAnswersAreWaitedOutUpToTenCalls) {
    // At most ten calls are made, and a pause follows each busy answer, the last one included.
    // Nine busy answers cost nine pauses and the tenth call succeeds; ten cost ten pauses and the
    // operation fails.
    struct Case {
        const char* name;
        std::uint32_t busy;
        bool succeeds;
        std::size_t pauses;
    } const cases[] = {{"free", 0, true, 0}, {"three busy", 3, true, 3}, {"nine busy", 9, true, 9}, {"always busy", 10, false, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock_.pauses.clear();
        ASSERT_EQ(mb::injectBusyAnswers(mb::BusyCall::OpenKey, kRoot, c.busy), mb::kOk);
        const bool opened = handler_.OpenKey(kRoot, false);
        EXPECT_EQ(opened, c.succeeds);
        if (opened) handler_.CloseKey();
        // Compares with that many copies of 3000, so both the number of pauses and the length of
        // each are checked.
        EXPECT_EQ(clock_.pauses, std::vector<std::uint32_t>(c.pauses, 3000));

        // Forgets the pauses of OpenKey, because saving is expected to have the full ten calls to
        // itself.
        clock_.pauses.clear();
        ASSERT_EQ(mb::injectBusyAnswers(mb::BusyCall::SaveData, L"", c.busy), mb::kOk);
        EXPECT_EQ(handler_.SaveData(), c.succeeds);
        EXPECT_EQ(clock_.pauses, std::vector<std::uint32_t>(c.pauses, 3000));
    }
}

TEST_F(MetabaseHandler, WholeValuesAreWrittenCreatingTheirKey) {
    // The key does not exist before this write. The attributes come before the user type, so 1 and
    // 2 are read back below as attributes 1 and user type 2.
    ASSERT_TRUE(handler_.SetString(kRoot + L"/Rep", 3001, 1, 2, L"C:\\Wéb\\Rep"));
    ASSERT_TRUE(handler_.SetDWord(kRoot + L"/Rep", 6016, 0, 1, 0x12345678));
    ASSERT_TRUE(handler_.SetMultiSz(kRoot + L"/Rep", 6015, 1, 2, {}));
    std::wstring text;
    std::uint32_t attributes = 0, userType = 0;
    ASSERT_TRUE(handler_.GetString(kRoot + L"/Rep", 3001, text, attributes, userType));
    EXPECT_EQ(text, L"C:\\Wéb\\Rep");
    EXPECT_EQ(attributes, 1u);
    EXPECT_EQ(userType, 2u);
    mb::Value number;
    ASSERT_EQ(mb::readValue(kRoot + L"/Rep", 6016, number), mb::kOk);
    EXPECT_EQ(number.number, 0x12345678u);
    mb::Value empty;
    ASSERT_EQ(mb::readValue(kRoot + L"/Rep", 6015, empty), mb::kOk);
    // An empty list is still a stored value: it is written as four zero bytes and not left out.
    EXPECT_EQ(empty.bytes, std::vector<std::uint8_t>(4, 0));
    EXPECT_FALSE(handler_.GetString(kRoot + L"/Rep", 4242, text, attributes, userType));
}

TEST(MetabaseHandlerFindInList, FieldsUpToTheNumberMatchExactly) {
    const std::vector<std::wstring> list = {L".asp,C:\\asp.dll,5", L".aspx,C:\\net.dll,1,GET", L"1,C:\\ext.dll,0,Grp,Desc", L".ASPX,x"};
    // A field of -1 compares the whole text; a number compares every comma-separated field from 0
    // up to it. "C:\ext.dll" is the second field of entry 2, so it is found with 1 but not with 0.
    // The last entry has only two fields, and asking up to 5 still finds its "x". The result is
    // the entry's index, or -1.
    struct Case {
        const char* name;
        std::wstring key;
        int field;
        int expected;
    } const cases[] = {
        {"whole text", L".asp,C:\\asp.dll,5", -1, 0},
        {"whole text needs all of it", L".asp", -1, -1},
        {"first field", L".aspx", 0, 1},
        {"letter case counts", L".Aspx", 0, -1},
        {"second field", L"C:\\ext.dll", 1, 2},
        {"second field not searched with 0", L"C:\\ext.dll", 0, -1},
        {"fewer fields than asked", L"x", 5, 3},
        {"no match", L".rpt", 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The search is static and works on the list alone, so it needs neither Init nor a
        // metabase.
        EXPECT_EQ(CMetabaseHandler::FindInList(c.key, c.field, list), c.expected);
    }
}

TEST_F(MetabaseHandler, AddToListReplacesInPlaceOrAppendsAndWritesInheritedListsToTheKey) {
    // Replaced in place, keyed by the extension.
    ASSERT_EQ(mb::writeValue(kRoot + L"/App", multiString(kScriptMaps, {L".asp,a.dll,1", L".aspx,old.dll,1", L".x,x.dll,1"})), mb::kOk);
    // The key ".aspx" is compared with field 0 and finds entry 1. The new text takes that place,
    // and the neighbours keep their order.
    ASSERT_TRUE(handler_.AddToMultiSz(kRoot + L"/App", kScriptMaps, 0, 0, L".aspx,new.dll,5", L".aspx", 0));
    EXPECT_EQ(ownTexts(kRoot + L"/App", kScriptMaps), (std::vector<std::wstring>{L".asp,a.dll,1", L".aspx,new.dll,5", L".x,x.dll,1"}));

    // Inherited from the site: the whole list plus the entry lands on the key itself.
    ASSERT_EQ(mb::writeValue(L"/LM/W3SVC/1", multiString(kScriptMaps, {L".asp,a.dll,1"})), mb::kOk);
    // The key exists but has no list of its own, so the handler has to start from the site's.
    ASSERT_EQ(mb::createKey(kRoot + L"/Inherits"), mb::kOk);
    ASSERT_TRUE(handler_.AddToMultiSz(kRoot + L"/Inherits", kScriptMaps, 0, 0, L".rpt,r.dll,1", L".rpt", 0));
    mb::Value own;
    ASSERT_EQ(mb::readValue(kRoot + L"/Inherits", kScriptMaps, own), mb::kOk);
    EXPECT_EQ(own.texts, (std::vector<std::wstring>{L".asp,a.dll,1", L".rpt,r.dll,1"}));
    // The call passed 0 for the attributes, yet the stored value is expected to have those of the
    // inherited list.
    EXPECT_EQ(own.attributes, mb::kAttributeInherit);  // stored as a value of its own
    // The site's list must not gain the entry, or every other key below the site would inherit it.
    EXPECT_EQ(ownTexts(L"/LM/W3SVC/1", kScriptMaps), std::vector<std::wstring>{L".asp,a.dll,1"});

    // Nowhere yet, key missing: the key is made and holds the entry alone.
    ASSERT_TRUE(handler_.AddToMultiSz(L"/LM/W3SVC/2/ROOT", 6015, 1, 2, L".rpt,text/plain", L".rpt", 0));
    EXPECT_EQ(ownTexts(L"/LM/W3SVC/2/ROOT", 6015), std::vector<std::wstring>{L".rpt,text/plain"});
}

TEST_F(MetabaseHandler, RemovingFromAListKeepsTheRestAndInheritsAgainOnlyWhenNothingIsLost) {
    const std::wstring app = kRoot + L"/App";
    const auto defaults = scriptMaps(34);
    // Written above the application's key, which therefore sees these 34 texts again as soon as
    // its own list is deleted.
    ASSERT_EQ(mb::writeValue(L"/LM/W3SVC", multiString(kScriptMaps, defaults)), mb::kOk);
    // The cases turn on the 34 passed to the removal. Taking one text from 36 leaves 35 and the
    // key keeps its list. Taking one from 35 leaves 34, and the key's list is deleted only if
    // those equal the inherited ones; a single differing text keeps it.
    struct Case {
        const char* name;
        std::vector<std::wstring> before;
        std::wstring entry;
        bool valueKept;
        std::vector<std::wstring> after;
    };
    // Copies the defaults before adding to them, so the cases do not change each other's lists.
    auto with = [&](std::vector<std::wstring> extra) {
        auto list = defaults;
        list.insert(list.end(), extra.begin(), extra.end());
        return list;
    };
    const Case cases[] = {
        {"36 texts: 35 stay", with({L".rpt,r.dll,1", L".own,o.dll,1"}), L".rpt,r.dll,1", true, with({L".own,o.dll,1"})},
        {"35 texts, the rest is what the key inherits", with({L".rpt,r.dll,1"}), L".rpt,r.dll,1", false, {}},
        {"35 texts, the rest differs from the inherited list",
         [&] { auto l = scriptMaps(33); l.push_back(L".own,o.dll,1"); l.push_back(L".rpt,r.dll,1"); return l; }(), L".rpt,r.dll,1",
         true, [&] { auto l = scriptMaps(33); l.push_back(L".own,o.dll,1"); return l; }()},
        {"every copy of the entry goes", {L".rpt,r.dll,1", L".a,a.dll,1", L".rpt,r.dll,1", L".b,b.dll,1"}, L".rpt,r.dll,1", true,
         {L".a,a.dll,1", L".b,b.dll,1"}},
        {"entry not there", {L".a,a.dll,1"}, L".rpt,r.dll,1", true, {L".a,a.dll,1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the list afresh for each case, since the one before may have changed or deleted
        // it.
        ASSERT_EQ(mb::writeValue(app, multiString(kScriptMaps, c.before)), mb::kOk);
        // A second value holds the key. Without it, deleting the list would leave the key empty
        // and prune it, and the last check of the loop would fail.
        ASSERT_EQ(mb::writeValue(app, [] { mb::Value v; v.identifier = 1002; v.texts = {L"IIsWebVirtualDir"}; return v; }()), mb::kOk);
        EXPECT_TRUE(handler_.RemoveFromMultiSz(app, kScriptMaps, c.entry, 34));
        // Presence is checked apart from the content, because ownTexts gives an empty list for a
        // missing value too.
        EXPECT_EQ(hasValue(app, kScriptMaps), c.valueKept);
        if (c.valueKept) {
            EXPECT_EQ(ownTexts(app, kScriptMaps), c.after);
        }
        EXPECT_TRUE(mb::keyExists(app));
    }
    // A list the key only inherits is left to its owner.
    ASSERT_EQ(mb::createKey(kRoot + L"/Plain"), mb::kOk);
    EXPECT_TRUE(handler_.RemoveFromMultiSz(kRoot + L"/Plain", kScriptMaps, defaults[0], 34));
    EXPECT_FALSE(hasValue(kRoot + L"/Plain", kScriptMaps));
    EXPECT_EQ(ownTexts(L"/LM/W3SVC", kScriptMaps), defaults);
}

TEST_F(MetabaseHandler, RemovingTheLastTextPrunesEveryKeyLeftEmpty) {
    // This write makes B and C, and the list is the only value that either of them holds.
    ASSERT_EQ(mb::writeValue(kRoot + L"/A/B/C", multiString(2168, {L"1,C:\\x.dll,0,G,D"}, 0)), mb::kOk);
    ASSERT_EQ(mb::writeValue(kRoot + L"/A", [] { mb::Value v; v.identifier = 3001; v.texts = {L"C:\\A"}; return v; }()), mb::kOk);
    EXPECT_TRUE(handler_.RemoveFromMultiSz(kRoot + L"/A/B/C", 2168, L"1,C:\\x.dll,0,G,D", 0));
    // Pruning climbs from C through B and stops at A, the first key that still has a value.
    EXPECT_FALSE(mb::keyExists(kRoot + L"/A/B"));
    EXPECT_TRUE(mb::keyExists(kRoot + L"/A"));  // it still holds its path
    EXPECT_TRUE(hasValue(kRoot + L"/A", 3001));

    // With nothing holding data up to the site root, pruning stops at the root's key type.
    ASSERT_EQ(mb::writeValue(kRoot + L"/X/Y", multiString(2168, {L"e"}, 0)), mb::kOk);
    EXPECT_TRUE(handler_.DeleteData(kRoot + L"/X/Y", 2168));
    EXPECT_FALSE(mb::keyExists(kRoot + L"/X"));
    EXPECT_TRUE(mb::keyExists(kRoot));
}

TEST_F(MetabaseHandler, DeleteDataRemovesOnlyTheValueAsked) {
    const std::wstring app = kRoot + L"/App";
    ASSERT_TRUE(handler_.SetString(app, 3001, 0, 1, L"C:\\App"));
    ASSERT_TRUE(handler_.SetDWord(app, 1099, 0, 1, 1));
    ASSERT_TRUE(handler_.SetDWord(app, 6016, 0, 1, 513));
    EXPECT_TRUE(handler_.DeleteData(app, 6016));
    EXPECT_FALSE(hasValue(app, 6016));
    // The two remaining values also keep the key itself from being pruned.
    EXPECT_TRUE(hasValue(app, 1099));
    EXPECT_TRUE(hasValue(app, 3001));
    // What is not there is not a failure: the value and the key are gone already.
    EXPECT_TRUE(handler_.DeleteData(app, 6016));
    EXPECT_TRUE(handler_.DeleteData(kRoot + L"/Gone", 6016));
    // Deleting nothing prunes nothing: an empty key somebody else made stays.
    ASSERT_EQ(mb::createKey(kRoot + L"/Theirs/Empty"), mb::kOk);
    EXPECT_TRUE(handler_.DeleteData(kRoot + L"/Theirs/Empty", 6016));
    EXPECT_TRUE(mb::keyExists(kRoot + L"/Theirs/Empty"));
    // A key held open elsewhere stays busy through every retry.
    CMetabaseHandler other;
    ASSERT_TRUE(other.Init());
    // Here the busy answers come from a real open key, not from injection, and they last until the
    // other handler closes it.
    ASSERT_TRUE(other.OpenKey(app, false));
    clock_.pauses.clear();
    EXPECT_FALSE(handler_.DeleteData(app, 3001));
    // The limit is the same as with injected answers: ten calls, each followed by a pause.
    EXPECT_EQ(clock_.pauses.size(), 10u);
    other.CloseKey();
    // A delete that gave up must not have touched the value.
    EXPECT_TRUE(hasValue(app, 3001));
}
