// RevisionPruningTest.cpp — the ordering of DU reference contexts, and pruning the candidate
// revisions that a finalisation leaves dead.
#include "state/RevisionFinalization.h"

#include <gtest/gtest.h>

namespace {

RevisionedID Id(const wchar_t* text) { return RevisionedID(text); }
// The reference text carries neither an object model nor a revision, so the model is passed beside
// it; a call that leaves it out means the 64-bit context.
RefContext Context(const wchar_t* ref, ObjectModel model = ObjectModel::_64) { return {RefID(ref), model}; }

TEST(RefContextTest, OrdersByReferenceTextThenObjectModel) {
    struct Case {
        const char* name;
        RefContext lower;
        RefContext higher;
    };
    // The first row sets the rules against each other: "b" sorts after "aa" as text and carries
    // the later model, yet comes first for being one character shorter. In the last row 'B' has a
    // lower character code than 'a', so a comparison without case folding would reverse the pair.
    const Case cases[] = {
        {"shorter reference first, whatever the model", Context(L"b-4.0-core", ObjectModel::nu), Context(L"aa-4.0-core")},
        {"64 before 32", Context(L"a-4.0-core", ObjectModel::_64), Context(L"a-4.0-core", ObjectModel::_32)},
        {"32 before neutral", Context(L"a-4.0-core", ObjectModel::_32), Context(L"a-4.0-core", ObjectModel::nu)},
        {"letters folded", Context(L"a-4.0-core"), Context(L"B-4.0-core")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.lower < c.higher);
        // Asking the other way round pins a strict order; a comparison that answered true both
        // times could not serve for ordered keys.
        EXPECT_FALSE(c.higher < c.lower);
    }
    EXPECT_TRUE(GetOppositeObjectModelRefContext(Context(L"a-4.0-core", ObjectModel::_32)) == Context(L"a-4.0-core"));
    EXPECT_TRUE(GetOppositeObjectModelRefContext(Context(L"a-4.0-core")) ==
                Context(L"a-4.0-core", ObjectModel::_32));
}

TEST(RefContextDeathTest, NeutralContextHasNoOpposite) {
    EXPECT_DEATH(GetOppositeObjectModelRefContext(Context(L"a-4.0-core", ObjectModel::nu)),
                 "Can't handle ref object model which isn't 32 or 64.");
}

/// Adds the edge from -> to on both sides.
void Edge(DUDependencyIndex& index, const wchar_t* from, const wchar_t* to) {
    // Indexing creates the context and the revision where they are missing, so one call sets up
    // both ends. The context is fixed at 64-bit, so the ids passed in must be 64-bit ones too.
    index[RefContext(Id(from).GetRefID(), ObjectModel::_64)][Id(from)].dependencies.insert(Id(to));
    index[RefContext(Id(to).GetRefID(), ObjectModel::_64)][Id(to)].dependents.insert(Id(from));
}

bool Has(const DUDependencyIndex& index, const wchar_t* revision) {
    const auto found = index.find(RefContext(Id(revision).GetRefID(), ObjectModel::_64));
    return found != index.end() && found->second.count(Id(revision)) != 0;
}

TEST(RevisionPruningTest, PrunedRevisionHandsItsEdgesAndEntriesToTheFinalisedOne) {
    // p,1 -> a,5 -> {b,1 c,1 d,1}; z,1 -> c,1; a,7 alone. Entries e1 want a,7, e2 a,5, e3 d,1.
    DUDependencyIndex index;
    // Indexing alone creates a,7 without edges, so an edge found on it after the prune must have
    // come from a,5.
    index[Context(L"a-4.0-core")][Id(L"a-4.0-core-64,7")];
    Edge(index, L"p-4.0-core-64,1", L"a-4.0-core-64,5");
    for (const wchar_t* dependency : {L"b-4.0-core-64,1", L"c-4.0-core-64,1", L"d-4.0-core-64,1"}) {
        Edge(index, L"a-4.0-core-64,5", dependency);
    }
    Edge(index, L"z-4.0-core-64,1", L"c-4.0-core-64,1");
    WorkingSet workingSet;
    workingSet[Context(L"a-4.0-core")][Id(L"a-4.0-core-64,7")] = {L"e1"};
    workingSet[Context(L"a-4.0-core")][Id(L"a-4.0-core-64,5")] = {L"e2"};
    workingSet[Context(L"d-4.0-core")][Id(L"d-4.0-core-64,1")] = {L"e3"};

    PruneOtherRevisions(index, workingSet, Id(L"a-4.0-core-64,7"), ObjectModel::_64);

    EXPECT_FALSE(Has(index, L"a-4.0-core-64,5"));
    EXPECT_EQ(index.count(Context(L"b-4.0-core")), 0u) << "only the pruned revision needed b,1";
    EXPECT_TRUE(Has(index, L"c-4.0-core-64,1")) << "z,1 still needs c,1";
    // c,1 began with two dependents, a,5 and z,1. The pruned one has to leave the set, or c,1
    // would go on looking needed by a revision that is gone.
    EXPECT_EQ(index.at(Context(L"c-4.0-core")).at(Id(L"c-4.0-core-64,1")).dependents,
              std::set<RevisionedID>{Id(L"z-4.0-core-64,1")});
    EXPECT_TRUE(Has(index, L"d-4.0-core-64,1")) << "an install entry wants d,1 directly";
    EXPECT_EQ(index.at(Context(L"a-4.0-core")).at(Id(L"a-4.0-core-64,7")).dependents,
              std::set<RevisionedID>{Id(L"p-4.0-core-64,1")});
    // One element, not two: the edge of p,1 is turned from a,5 to a,7, which matches the dependent
    // that a,7 has gained.
    EXPECT_EQ(index.at(Context(L"p-4.0-core")).at(Id(L"p-4.0-core-64,1")).dependencies,
              std::set<RevisionedID>{Id(L"a-4.0-core-64,7")});
    // A single key shows that a,5 has left the working set, while its entry e2 joins e1 under a,7,
    // so the request outlives the revision it named.
    ASSERT_EQ(workingSet.at(Context(L"a-4.0-core")).size(), 1u);
    EXPECT_EQ(workingSet.at(Context(L"a-4.0-core")).at(Id(L"a-4.0-core-64,7")), (std::set<std::wstring>{L"e1", L"e2"}));
    EXPECT_EQ(workingSet.count(Context(L"d-4.0-core")), 1u);
}

TEST(RevisionPruningTest, CycleBelowAPrunedRevisionKeepsItselfAlive) {
    // a,1 -> b,1 -> c,1 -> b,1: pruning a,1 for a,2 ends, and the cycle stays for the loop to
    // report.
    DUDependencyIndex index;
    index[Context(L"a-4.0-core")][Id(L"a-4.0-core-64,2")];
    Edge(index, L"a-4.0-core-64,1", L"b-4.0-core-64,1");
    Edge(index, L"b-4.0-core-64,1", L"c-4.0-core-64,1");
    // This edge gives b,1 a second dependent. With a,1 gone c,1 is still there, so b,1 never runs
    // out of dependents and pruning stops at it.
    Edge(index, L"c-4.0-core-64,1", L"b-4.0-core-64,1");
    WorkingSet workingSet;
    workingSet[Context(L"a-4.0-core")][Id(L"a-4.0-core-64,2")] = {L"e"};
    PruneOtherRevisions(index, workingSet, Id(L"a-4.0-core-64,2"), ObjectModel::_64);
    EXPECT_FALSE(Has(index, L"a-4.0-core-64,1"));
    EXPECT_TRUE(Has(index, L"b-4.0-core-64,1")) << "c,1 still names b,1 as its dependent";
    EXPECT_TRUE(Has(index, L"a-4.0-core-64,2"));
}

}  // namespace

namespace {

TEST(RevisionComparisonTest, InPlaceComparisonAgreesWithTheIdModule) {
    // No expected order is written down; the two functions only have to agree, malformed text
    // included. "10" against "2" separates numeric order from text order, 2147483647 is the
    // largest signed 32-bit value and 9999999999 lies beyond it.
    const wchar_t* revisions[] = {L"1",   L"2",        L"10",         L"1.9",   L"1.10",         L"1.10.0", L"2.0",
                                  L"",    L"1.",       L"0001",       L"1..2",  L"1.2.3.4.5.6.7", L"9999999999",
                                  L"+3",  L" 4",       L"1.x",        L"2147483647"};
    for (const wchar_t* a : revisions) {
        for (const wchar_t* b : revisions) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(a)) + " vs " + testing::PrintToString(std::wstring(b)));
            const RevisionedID idA(ResolvedID(L"a-4.0-core-64"), a);
            const RevisionedID idB(ResolvedID(L"a-4.0-core-64"), b);
            // The return values themselves must match, not just their signs, for both orders of a
            // pair and for a revision against itself.
            EXPECT_EQ(CompareRevisionParts(idA, idB), CompareRevisions(idA.Revision(), idB.Revision()));
        }
    }
}

}  // namespace

namespace {

TEST(CoreRevisionedIDTest, LocaleBecomesCoreAndTheRestStays) {
    // Only the locale changes: de becomes core, while the dotted name, the object model and the
    // revision stay. An empty id stays empty and does not gain a locale.
    EXPECT_EQ(GetCoreRevisionedID(RevisionedID(L"Reports.Server-4.0-de-64,1.2")).w_str(), L"Reports.Server-4.0-core-64,1.2");
    EXPECT_EQ(GetCoreRevisionedID(RevisionedID(L"a-4.0-core-nu,3")).w_str(), L"a-4.0-core-nu,3");
    EXPECT_TRUE(GetCoreRevisionedID(RevisionedID()).IsEmpty());
}

}  // namespace
