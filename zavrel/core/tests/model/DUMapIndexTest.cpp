// DUMapIndexTest.cpp — the DU index: exact, neutral fall-back and resolved lookups, the
// highest-revision choice, root folders and the checks on what is added.
#include "ModelFixture.h"
#include "ModelTestSupport.h"
#include <LogCapture.h>

#include <gtest/gtest.h>

using namespace InstallModel;
using modeltest::AssertFailure;
using modeltest::MakeDU;
using modeltest::MakeFixtureIndex;
using testsupport::LogCapture;

namespace {

/// The id text of a found model, or "null".
std::wstring IdOf(const std::shared_ptr<IDeploymentUnit>& du) { return du ? du->getId().w_str() : L"null"; }

// All three lookups must answer null for an id they do not know. Finding nothing is a normal
// result here, not an assertion failure.
TEST(DUMapIndex, NewIndexIsEmptyAndFindsNothing) {
    std::shared_ptr<IDUIndex> index = std::make_shared<DUMapIndex>();
    const RevisionedID id(L"x-4.0-core-nu,1");
    EXPECT_TRUE(index->isEmpty());
    EXPECT_FALSE(index->hasDU(id));
    EXPECT_EQ(index->getDeploymentUnit(id), nullptr);
    EXPECT_EQ(index->getDeploymentUnit(id.GetResolvedID()), nullptr);
    EXPECT_EQ(index->getDeploymentUnit(id.GetRefID(), ObjectModel::nu), nullptr);
    // Capturing starts only now because the root folder lookup is the one that logs when it finds
    // nothing. Its line is compared in RootFoldersAreKeptApartFromModels.
    LogCapture log;
    EXPECT_EQ(index->getDURootFolder(id), L"");
}

// The lookup tries the wanted object model first and then nu, and the object model outranks the
// revision: "-64,1" beats "-nu,5" when 64-bit is wanted. A 32-bit model is no substitute for a
// 64-bit one.
TEST(DUMapIndex, ReferenceLookupPrefersTheWantedObjectModelThenNeutral) {
    // expected is compared with what IdOf returns, so "null" stands for a lookup that finds no
    // model.
    struct Case {
        const char* name;
        std::vector<std::wstring> indexed;
        std::wstring ref;
        ObjectModel wanted;
        std::wstring expected;
    };
    const std::vector<std::wstring> both = {L"x-4.0-core-64,1", L"x-4.0-core-nu,1"};
    // RefID folds its text, so a model indexed as "X-4.0-CORE-32,A1" is found under "x-4.0-core",
    // and the model found still shows its own spelling.
    const Case cases[] = {
        {"exact 64-bit wins", both, L"x-4.0-core", ObjectModel::_64, L"x-4.0-core-64,1"},
        {"32-bit falls back to neutral", both, L"x-4.0-core", ObjectModel::_32, L"x-4.0-core-nu,1"},
        {"neutral wanted", both, L"x-4.0-core", ObjectModel::nu, L"x-4.0-core-nu,1"},
        {"exact wins over a higher neutral revision", {L"x-4.0-core-nu,5", L"x-4.0-core-64,1"}, L"x-4.0-core",
         ObjectModel::_64, L"x-4.0-core-64,1"},
        {"no fitting object model", {L"x-4.0-core-32,1"}, L"x-4.0-core", ObjectModel::_64, L"null"},
        {"unknown reference", both, L"y-4.0-core", ObjectModel::nu, L"null"},
        {"other locale is another reference", both, L"x-4.0-en", ObjectModel::_64, L"null"},
        {"reference case does not matter", {L"X-4.0-CORE-32,A1"}, L"x-4.0-core", ObjectModel::_32,
         L"X-4.0-CORE-32,A1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs an index of its own, as models left from an earlier row could satisfy a
        // later lookup.
        DUMapIndex index;
        for (const auto& id : c.indexed) index.addDU(MakeDU(id));
        EXPECT_EQ(IdOf(index.getDeploymentUnit(RefID(c.ref), c.wanted)), c.expected);
    }
}

// Revisions compare as dotted numbers: "10" is above "9" and "9.1" although both sort after it
// or before it by text. The lookups that must pick one revision take the highest.
TEST(DUMapIndex, LookupsThatPickARevisionTakeTheHighest) {
    const auto index = MakeFixtureIndex();
    const RefID server(L"srv.du-4.0-core");
    EXPECT_EQ(IdOf(index->getDeploymentUnit(ResolvedID(L"srv.du-4.0-core-64"))), L"srv.du-4.0-core-64,10");
    EXPECT_EQ(IdOf(index->getDeploymentUnit(ResolvedID(L"srv.du-4.0-core-nu"))), L"srv.du-4.0-core-nu,10");
    EXPECT_EQ(IdOf(index->getDeploymentUnit(server, ObjectModel::_64)), L"srv.du-4.0-core-64,10");
    // There is no 32-bit srv.du, as the resolved lookup below shows, so this falls back to neutral
    // and must still pick the highest revision there.
    EXPECT_EQ(IdOf(index->getDeploymentUnit(server, ObjectModel::_32)), L"srv.du-4.0-core-nu,10");
    EXPECT_EQ(IdOf(index->getDeploymentUnit(server, ObjectModel::nu)), L"srv.du-4.0-core-nu,10");

    // The resolved lookup follows the id's object model exactly; it never falls back.
    EXPECT_EQ(IdOf(index->getDeploymentUnit(ResolvedID(L"srv.du-4.0-core-32"))), L"null");
    EXPECT_EQ(IdOf(index->getDeploymentUnit(ResolvedID(L"shared.du-4.0-core-32"))), L"shared.du-4.0-core-32,2");

    struct Case {
        const char* name;
        std::vector<std::wstring> revisions;
        std::wstring expected;
    };
    // "2.0" and "2" compare as equal, so the id order decides: the shorter text "2" comes first,
    // even though "2.0" was added before it.
    const Case cases[] = {
        {"dotted parts compare as numbers", {L"1.9", L"1.10", L"1.2"}, L"1.10"},
        {"a shorter part list is padded with zeros", {L"2.0.1", L"2"}, L"2.0.1"},
        {"equal revisions keep the first in id order", {L"2.0", L"2"}, L"2"},
        {"a single revision", {L"7"}, L"7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DUMapIndex revisions;
        for (const auto& revision : c.revisions) revisions.addDU(MakeDU(L"z-4.0-core-nu," + revision));
        const auto found = revisions.getDeploymentUnit(ResolvedID(L"z-4.0-core-nu"));
        // Stops the test on null, since the next line dereferences the result.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getRevision(), c.expected);
        // Wanting 64-bit with only neutral models present sends the choice through the fall-back,
        // which must apply the same revision rule.
        EXPECT_EQ(revisions.getDeploymentUnit(RefID(L"z-4.0-core"), ObjectModel::_64)->getRevision(), c.expected);
    }
}

// The two models are separate objects with the same id, so comparing pointers shows which one the
// index holds. All three lookups must hand out the second; a stale entry behind one of them would
// make answers depend on the way of asking.
TEST(DUMapIndex, AddingAnIdAgainReplacesItsModelEverywhere) {
    DUMapIndex index;
    const auto first = MakeDU(L"x-4.0-core-64,1");
    const auto second = MakeDU(L"x-4.0-core-64,1");
    index.addDU(first);
    index.addDU(second);
    const RevisionedID id(L"x-4.0-core-64,1");
    EXPECT_TRUE(index.hasDU(id));
    EXPECT_FALSE(index.isEmpty());
    EXPECT_EQ(index.getDeploymentUnit(id), second);
    EXPECT_EQ(index.getDeploymentUnit(id.GetResolvedID()), second);
    EXPECT_EQ(index.getDeploymentUnit(id.GetRefID(), ObjectModel::_64), second);
}

TEST(DUMapIndex, RootFoldersAreKeptApartFromModels) {
    auto index = MakeFixtureIndex();
    const RevisionedID server(L"srv.du-4.0-core-64,10");
    EXPECT_EQ(index->getDURootFolder(server), L"C:\\cache\\srv.du-4.0-core-64,10\\");
    // Setting a folder again overwrites the earlier one.
    index->setDURootFolder(server, L"D:\\other\\");
    EXPECT_EQ(index->getDURootFolder(server), L"D:\\other\\");

    // A folder may be recorded for an id that has no model.
    const RevisionedID folderOnly(L"lone-4.0-core-nu,1");
    index->setDURootFolder(folderOnly, L"E:\\lone\\");
    // Presence is decided by models alone; a recorded folder does not make an id known.
    EXPECT_FALSE(index->hasDU(folderOnly));
    EXPECT_EQ(index->getDURootFolder(folderOnly), L"E:\\lone\\");

    // A model without a folder: the lookup logs and answers "".
    const RevisionedID noFolder(L"nofolder-4.0-core-64,3");
    index->addDU(MakeDU(noFolder.w_str()));
    // The capture opens after the model is added, so the line compared below belongs to the folder
    // lookup.
    LogCapture log;
    EXPECT_EQ(index->getDURootFolder(noFolder), L"");
    EXPECT_TRUE(index->hasDU(noFolder));
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "DUMapIndex::getDURootFolder: no root folder for du with id: nofolder-4.0-core-64,3"}));
}

// EXPECT_DEATH runs its statement in a child process, so index stays empty in this one and the
// second check does not depend on the first.
TEST(DUMapIndexDeathTest, AddingANullModelOrAnEmptyIdIsRefused) {
    DUMapIndex index;
    // The log is sent to stderr inside the statement because EXPECT_DEATH matches its pattern
    // against what the dying child writes there.
    EXPECT_DEATH({ testsupport::LogToStderr(); index.addDU(nullptr); }, AssertFailure("du"));
    // A default-built unit has an id with an empty core, which the index refuses as a key.
    EXPECT_DEATH({ testsupport::LogToStderr(); index.addDU(std::make_shared<DeploymentUnit>()); }, AssertFailure("!du->getId().CoreID().empty()"));
}

}  // namespace
