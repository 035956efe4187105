// DUIDTest.cpp — DU ids: parsing with defaults and log lines, parts, case, ordering, equality.
#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/model/VersionedID.h>

#include <zavrel/shared/StringConversion.h>

#include <LogCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using testsupport::LogCapture;
using Lines = std::vector<std::string>;

namespace {

// expected is the normalised text. When it is empty the row also demands IsEmpty() and empty
// parts, so a refused id needs no flag of its own.
struct RefCase {
    const char* name;
    std::wstring text;
    std::wstring expected;
    std::wstring core, version, locale;
    Lines errors;
};

// Version and locale are the last two dash-separated parts and the rest is the core, so
// "a-b-c-1.0-de" keeps "a-b-c". An absent or empty version becomes 4.0 and an absent or empty
// locale becomes core, with log lines. An empty core cannot be repaired and leaves the whole id
// empty.
TEST(RefID, ParsesTextsWithDefaultsAndLogLines) {
    // A text with fewer than two dashes is logged as short. "abc-" then also logs its empty
    // version, while the locale that is not there at all gets its default without a line of its
    // own. "--" has both dashes, so it is not short, and the empty core is the only thing
    // reported.
    const RefCase cases[] = {
        {"full core id", L"setup.core.prime-4.0-core", L"setup.core.prime-4.0-core", L"setup.core.prime", L"4.0", L"core", {}},
        {"upper case folded", L"ABC-4.0-EN", L"abc-4.0-en", L"abc", L"4.0", L"en", {}},
        {"core with dashes", L"a-b-c-1.0-de", L"a-b-c-1.0-de", L"a-b-c", L"1.0", L"de", {}},
        {"non-ascii kept", L"ÄBC-4.0-EN", L"Äbc-4.0-en", L"Äbc", L"4.0", L"en", {}},
        {"short: no locale", L"abc-4.0", L"abc-4.0-core", L"abc", L"4.0", L"core",
         {"Short du id no longer supported for RefID: abc-4.0"}},
        {"short: core only", L"abc", L"abc-4.0-core", L"abc", L"4.0", L"core",
         {"Short du id no longer supported for RefID: abc"}},
        {"short: trailing dash", L"abc-", L"abc-4.0-core", L"abc", L"4.0", L"core",
         {"Short du id no longer supported for RefID: abc-", "Empty version in RefID: abc-"}},
        {"empty locale", L"abc-4.0-", L"abc-4.0-core", L"abc", L"4.0", L"core", {"Empty locale in RefID: abc-4.0-"}},
        {"empty version", L"abc--en", L"abc-4.0-en", L"abc", L"4.0", L"en", {"Empty version in RefID: abc--en"}},
        {"empty core", L"-4.0-en", L"", L"", L"", L"", {"RefID: empty coreID"}},
        {"dash at start only", L"-abc", L"", L"", L"", L"",
         {"Short du id no longer supported for RefID: -abc", "RefID: empty coreID"}},
        {"empty text", L"", L"", L"", L"", L"", {"Short du id no longer supported for RefID: ", "RefID: empty coreID"}},
        {"only dashes", L"--", L"", L"", L"", L"", {"RefID: empty coreID"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const RefID id(c.text);
        EXPECT_EQ(id.w_str(), c.expected);
        EXPECT_EQ(id.CoreID(), c.core);
        EXPECT_EQ(id.Version(), c.version);
        EXPECT_EQ(id.Locale(), c.locale);
        EXPECT_EQ(id.IsEmpty(), c.expected.empty());
        // Comparing the whole list pins the number and order of the lines as well as their
        // wording, so an added or reordered log line fails the row.
        EXPECT_EQ(log.errors(), c.errors);
    }
}

// The core has no field here; it is covered by the full text in expected.
struct ResolvedCase {
    const char* name;
    std::wstring text;
    std::wstring expected;
    std::wstring version, locale, objectModel;
    Lines errors;
};

// Four parts are needed here, so "abc-4.0-core", complete as a RefID, is short as a ResolvedID and
// gains "-nu". In "abc---64" the dashes hold the places of the empty parts: 64 is still read as
// the object model, and version and locale are each logged and filled.
TEST(ResolvedID, ParsesTextsWithDefaultsAndLogLines) {
    const ResolvedCase cases[] = {
        {"full", L"Setup.Core-4.0-EN-32", L"setup.core-4.0-en-32", L"4.0", L"en", L"32", {}},
        {"short: no object model", L"abc-4.0-core", L"abc-4.0-core-nu", L"4.0", L"core", L"nu",
         {"Short du id no longer supported for ResolvedID: abc-4.0-core"}},
        {"short: core and version", L"abc-5.0", L"abc-5.0-core-nu", L"5.0", L"core", L"nu",
         {"Short du id no longer supported for ResolvedID: abc-5.0"}},
        {"empty object model", L"abc-4.0-en-", L"abc-4.0-en-nu", L"4.0", L"en", L"nu",
         {"Empty object model in ResolvedID: abc-4.0-en-"}},
        {"empty version and locale", L"abc---64", L"abc-4.0-core-64", L"4.0", L"core", L"64",
         {"Empty version in ResolvedID: abc---64", "Empty locale in ResolvedID: abc---64"}},
        {"object model unchecked", L"abc-4.0-en-xx", L"abc-4.0-en-xx", L"4.0", L"en", L"xx", {}},
        {"empty core", L"-4.0-en-64", L"", L"", L"", L"", {"ResolvedID: empty coreID"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const ResolvedID id(c.text);
        EXPECT_EQ(id.w_str(), c.expected);
        EXPECT_EQ(id.Version(), c.version);
        EXPECT_EQ(id.Locale(), c.locale);
        EXPECT_EQ(id.ObjectModel(), c.objectModel);
        EXPECT_EQ(log.errors(), c.errors);
    }
}

// Unlike in the two tables above, expected keeps the case of the input, since a RevisionedID does
// not fold its text.
struct RevisionedCase {
    const char* name;
    std::wstring text;
    std::wstring expected;
    std::wstring core, version, locale, objectModel, revision;
    Lines errors;
};

// The revision is what follows the comma, and a dash in it does not split: "a-1-en-64,2-3" has
// object model 64 and revision 2-3. An empty or absent revision becomes 0.
TEST(RevisionedID, ParsesTextsWithDefaultsAndLogLines) {
    // A text without a comma is logged with one added, so "abc" appears as "abc,", but the empty
    // text is logged as it stands. "abc---," is not short, so its four empty parts are reported
    // one by one, in the order version, locale, object model, revision.
    const RevisionedCase cases[] = {
        {"case kept", L"X-4.0-CORE-32,A1", L"X-4.0-CORE-32,A1", L"X", L"4.0", L"CORE", L"32", L"A1", {}},
        {"dotted revision", L"setup.core.prime-4.0-core-nu,1.2.3", L"setup.core.prime-4.0-core-nu,1.2.3",
         L"setup.core.prime", L"4.0", L"core", L"nu", L"1.2.3", {}},
        {"no revision", L"abc-4.0-core-32", L"abc-4.0-core-32,0", L"abc", L"4.0", L"core", L"32", L"0",
         {"Empty revision in RevisionedID: abc-4.0-core-32,"}},
        {"empty revision after comma", L"abc-4.0-core-32,", L"abc-4.0-core-32,0", L"abc", L"4.0", L"core", L"32",
         L"0", {"Empty revision in RevisionedID: abc-4.0-core-32,"}},
        {"short with revision", L"abc-4.0-core,7", L"abc-4.0-core-nu,7", L"abc", L"4.0", L"core", L"nu", L"7",
         {"Short du id no longer supported for RevisionedID: abc-4.0-core,7"}},
        {"short without revision", L"abc", L"abc-4.0-core-nu,0", L"abc", L"4.0", L"core", L"nu", L"0",
         {"Short du id no longer supported for RevisionedID: abc,", "Empty revision in RevisionedID: abc,"}},
        {"dash in revision", L"a-1-en-64,2-3", L"a-1-en-64,2-3", L"a", L"1", L"en", L"64", L"2-3", {}},
        {"every part empty", L"abc---,", L"abc-4.0-core-nu,0", L"abc", L"4.0", L"core", L"nu", L"0",
         {"Empty version in RevisionedID: abc---,", "Empty locale in RevisionedID: abc---,",
          "Empty object model in RevisionedID: abc---,", "Empty revision in RevisionedID: abc---,"}},
        {"empty core", L"-4.0-core-nu,3", L"", L"", L"", L"", L"", L"", {"RevisionedID: empty coreID"}},
        {"empty text", L"", L"", L"", L"", L"", L"", L"",
         {"Short du id no longer supported for RevisionedID: ", "RevisionedID: empty coreID"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const RevisionedID id(c.text);
        EXPECT_EQ(id.w_str(), c.expected);
        EXPECT_EQ(id.CoreID(), c.core);
        EXPECT_EQ(id.Version(), c.version);
        EXPECT_EQ(id.Locale(), c.locale);
        EXPECT_EQ(id.ObjectModel(), c.objectModel);
        // The parts are checked apart from the full text, so a cut at the wrong place is caught
        // even when the text looks right.
        EXPECT_EQ(id.Revision(), c.revision);
        EXPECT_EQ(log.errors(), c.errors);
    }
}

// Building from parts uses the same defaults as parsing, but its log lines name only the class and
// the part and quote no text, so they are pinned separately.
TEST(DUID, BuildingFromPartsLogsEachRepairAndLowerCasesAllButRevisioned) {
    {
        LogCapture log;
        const VersionedID id(L"Core", L"");
        EXPECT_EQ(id.w_str(), L"core-4.0");
        EXPECT_EQ(log.errors(), (Lines{"VersionedID: empty version"}));
    }
    {
        LogCapture log;
        const ResolvedID id(L"Core", L"", L"", L"");
        EXPECT_EQ(id.w_str(), L"core-4.0-core-nu");
        EXPECT_EQ(log.errors(), (Lines{"ResolvedID: empty version", "ResolvedID: empty locale",
                                       "ResolvedID: empty object model"}));
    }
    {
        // An empty core stops the build before any other part is looked at.
        LogCapture log;
        const RevisionedID id(L"", L"", L"", L"", L"");
        EXPECT_TRUE(id.IsEmpty());
        EXPECT_EQ(id.CoreID(), L"");
        // The revision stays empty and does not get its default 0: an empty id must not be half
        // filled.
        EXPECT_EQ(id.Revision(), L"");
        EXPECT_EQ(log.errors(), (Lines{"RevisionedID: empty coreID"}));
    }
    {
        LogCapture log;
        // Only the two empty parts are repaired. Core, V and L keep their case, unlike in the two
        // ids built above.
        const RevisionedID id(L"Core", L"V", L"L", L"", L"");
        EXPECT_EQ(id.w_str(), L"Core-V-L-nu,0");
        EXPECT_EQ(log.errors(), (Lines{"RevisionedID: empty object model", "RevisionedID: empty revision"}));
    }
    {
        LogCapture log;
        // A default-built id is empty without a log line, whereas an empty text or an empty core
        // part logs. Default construction is therefore the quiet way to hold no id.
        const RefID defaults;
        const RevisionedID alsoDefault;
        EXPECT_TRUE(defaults.IsEmpty());
        EXPECT_TRUE(alsoDefault.IsEmpty());
        EXPECT_TRUE(log.errors().empty());
    }
}

// Each conversion drops parts from the end: the revision, then the object model, then the locale.
// The resulting ids are lower case even though the RevisionedID keeps its capitals.
TEST(DUID, ConversionsLowerCaseAndKeepEmptyIdsQuiet) {
    LogCapture log;
    const RevisionedID id(L"X-4.0-CORE-32,A1");
    EXPECT_EQ(id.GetRefID().w_str(), L"x-4.0-core");
    EXPECT_EQ(id.GetResolvedID().w_str(), L"x-4.0-core-32");
    EXPECT_EQ(id.GetVersionedID().w_str(), L"x-4.0");
    // The detour through the resolved id must end at the same text as the direct conversion above.
    EXPECT_EQ(id.GetResolvedID().GetRefID().w_str(), L"x-4.0-core");
    EXPECT_EQ(id.GetResolvedID().GetVersionedID().w_str(), L"x-4.0");

    // The other direction adds parts. The reference is already folded when the object model joins
    // it, but the revision B2 keeps its case, so the final text mixes folded and unfolded parts.
    const ResolvedID resolved(RefID(L"Abc-1.0-EN"), L"64");
    EXPECT_EQ(resolved.w_str(), L"abc-1.0-en-64");
    const RevisionedID revisioned(resolved, L"B2");
    EXPECT_EQ(revisioned.w_str(), L"abc-1.0-en-64,B2");
    EXPECT_EQ(revisioned.Revision(), L"B2");

    // Converting an empty id must give an empty id and stay quiet, although building one from an
    // empty core would log "empty coreID". The check of the log below covers these calls too.
    EXPECT_TRUE(RevisionedID().GetRefID().IsEmpty());
    EXPECT_TRUE(RevisionedID().GetResolvedID().IsEmpty());
    EXPECT_TRUE(ResolvedID().GetVersionedID().IsEmpty());
    EXPECT_TRUE(log.errors().empty());
}

// Length decides before any character: "b-4.0-core" has 10 characters and "aa-4.0-core" has 11, so
// b comes before aa although it sorts after it by text.
TEST(DUID, OrdersByLengthFirstThenFoldedCharacters) {
    LogCapture log;
    EXPECT_LT(RefID(L"b-4.0-core"), RefID(L"aa-4.0-core"));
    // The reverse is checked as well, because a comparison that answered yes both ways would pass
    // the line above and still break sorting and sets.
    EXPECT_FALSE(RefID(L"aa-4.0-core") < RefID(L"b-4.0-core"));
    EXPECT_LT(RefID(L"a-4.0-core"), RefID(L"b-4.0-core"));
    // Characters above ASCII compare as unsigned values.
    EXPECT_LT(RevisionedID(L"a-1-en-nu,1"), RevisionedID(L"\u00e4-1-en-nu,1"));
    // '_' (0x5F) sits between 'Z' and 'a': folding decides, not the raw character.
    EXPECT_LT(RevisionedID(L"_-1-en-nu,1"), RevisionedID(L"A-1-en-nu,1"));

    // The input starts out of order. The two ids of 6 characters come first, in letter order, then
    // aa with 7 and ccc with 8.
    std::vector<RefID> ids{RefID(L"ccc-1-en"), RefID(L"b-1-en"), RefID(L"aa-1-en"), RefID(L"a-1-en")};
    std::sort(ids.begin(), ids.end());
    std::vector<std::wstring> texts;
    for (const auto& id : ids) texts.push_back(id.w_str());
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"a-1-en", L"b-1-en", L"aa-1-en", L"ccc-1-en"}));
}

// The ordering folds A to Z, so equality must too: otherwise a set would merge two ids that
// `==` calls different. Revisioned ids keep their case, so they are where this shows.
TEST(DUID, EqualityAgreesWithOrdering) {
    LogCapture log;
    const RevisionedID upper(L"X-4.0-CORE-32,A1");
    const RevisionedID lower(L"x-4.0-core-32,a1");
    EXPECT_FALSE(upper < lower);
    EXPECT_FALSE(lower < upper);
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(upper.w_str(), L"X-4.0-CORE-32,A1");  // equal, yet each keeps its spelling

    // upper and lower collapse into one element and a2 stays apart, which makes 2. The lookup
    // below uses a third spelling, mixed in case, and must still find the merged element.
    std::set<RevisionedID> set{upper, lower, RevisionedID(L"x-4.0-core-32,a2")};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.count(RevisionedID(L"X-4.0-core-32,A1")), 1u);

    // The rows hold no expected answer: it is derived from the ordering in the loop, so this
    // checks that the operators agree. The pairs differ in a character, in length, only in ASCII
    // case, and only in the case of a non-ASCII letter.
    const std::pair<RevisionedID, RevisionedID> pairs[] = {
        {RevisionedID(L"a-1-en-32,1"), RevisionedID(L"a-1-en-64,1")},
        {RevisionedID(L"a-1-en-32,1"), RevisionedID(L"a-1-en-32,10")},
        {RevisionedID(L"Ab-1-en-32,1"), RevisionedID(L"aB-1-en-32,1")},
        {RevisionedID(L"a-1-en-32,\u00c4"), RevisionedID(L"a-1-en-32,\u00e4")},  // only A to Z fold
    };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(PocoWrapper::toNarrow(a.w_str() + L" / " + b.w_str()));
        // This is equivalence as std::set and std::map see it: neither id comes before the other.
        const bool equivalent = !(a < b) && !(b < a);
        EXPECT_EQ(a == b, equivalent);
        EXPECT_EQ(a != b, !equivalent);
    }
    // A RefID is folded when it is built, so these two already hold the same text.
    EXPECT_EQ(RefID(L"A-4.0-core"), RefID(L"a-4.0-core"));
    EXPECT_NE(RefID(L"a-4.0-core"), RefID(L"b-4.0-core"));
}

TEST(DUID, IdsAreValuesUsableAsMapKeys) {
    LogCapture log;
    std::map<ResolvedID, int> map;
    map[ResolvedID(L"abc-4.0-en-32")] = 1;
    // Once folded this is the key of the line above, so it overwrites 1 with 2 and adds no entry.
    map[ResolvedID(L"ABC-4.0-EN-32")] = 2;
    map[ResolvedID(L"abc-4.0-en-64")] = 3;
    // The size is checked before the next lookup because operator[] would insert a missing key.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map[ResolvedID(L"abc-4.0-en-32")], 2);

    RevisionedID copy = RevisionedID(L"a-1-en-32,5");
    // The copy is taken before copy gets a new value. It must still answer revision 5 afterwards,
    // so the two may not share state that an assignment changes.
    const RevisionedID other = copy;
    copy = RevisionedID(L"b-2-de-64,6");
    EXPECT_EQ(other.Revision(), L"5");
    EXPECT_EQ(copy.Locale(), L"de");
}

}  // namespace
