// ProcessedInstallStateTest.cpp — processed install states computed from real manifests and
// generated DU and product seeds: revisions across install entries, diamonds, pruning,
// backtracking, object models, language packs, patches, refused packages, and the
// finalisation cache written, moved, read and refused when damaged.
#include "LogCapture.h"
#include "ProcessedStateTestSupport.h"
#include "state/DUFinalizationInfo.h"
#include "state/ProcessedInstallState.h"

#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>

#include <pthread.h>

#include <functional>

using namespace processedtest;

namespace {

using Texts_ = std::set<std::wstring>;

/// Two products wanting DU a at revisions 1 and 3; a requires b and c, both require d (a
/// diamond); a,1 also requires x, which nothing else needs.
class DiamondTest : public ProcessedStateTest {
protected:
    // Writes the seeds, then one entry per product listing the revisions it holds. Product p holds
    // everything at revision 1, while q holds a, b and c at 3 and d at 2.
    void SetUp() override {
        WriteProduct(L"p-4.0-core-nu,1", {{"i1", {{"a-4.0-core"}}}});
        WriteProduct(L"q-4.0-core-nu,1", {{"j1", {{"a-4.0-core"}}}});
        WriteDU(L"a-4.0-core-64,1", {"b-4.0-core", "c-4.0-core", "x-4.0-core"});
        WriteDU(L"a-4.0-core-64,3", {"b-4.0-core", "c-4.0-core"});
        // Both revisions of b and c require d, so d is reached along two branches whichever
        // revision wins.
        for (const wchar_t* du : {L"b-4.0-core-64,1", L"b-4.0-core-64,3", L"c-4.0-core-64,1", L"c-4.0-core-64,3"}) {
            WriteDU(du, {"d-4.0-core"});
        }
        // d stops at 2 while the others go up to 3, so the tests can tell the highest revision of
        // each DU from one revision used for all.
        WriteDU(L"d-4.0-core-64,1");
        WriteDU(L"d-4.0-core-64,2");
        WriteDU(L"x-4.0-core-64,1");
        AddEntries({{L"p-4.0-core-nu", L"p-4.0-core-nu",
                     {L"p-4.0-core-nu,1", L"a-4.0-core-64,1", L"b-4.0-core-64,1", L"c-4.0-core-64,1", L"d-4.0-core-64,1",
                      L"x-4.0-core-64,1"},
                     {L"i1"}},
                    {L"q-4.0-core-nu", L"q-4.0-core-nu",
                     {L"q-4.0-core-nu,1", L"a-4.0-core-64,3", L"b-4.0-core-64,3", L"c-4.0-core-64,3", L"d-4.0-core-64,2"},
                     {L"j1"}}});
    }
    // Of each DU the highest held revision remains: a, b and c at 3 and d at 2. The entry p still
    // counts with its product DU, though none of the feature DUs it holds survive.
    const Texts_ expected{L"p-4.0-core-nu,1", L"q-4.0-core-nu,1", L"a-4.0-core-64,3",
                          L"b-4.0-core-64,3", L"c-4.0-core-64,3", L"d-4.0-core-64,2"};
};

// Checks the result both as a list of ids and through the index, which must agree: what was pruned
// may not be found in either.
TEST_F(DiamondTest, HighestRevisionWinsAndDeadRevisionsArePruned) {
    testsupport::LogCapture log(root.path());
    const auto state = Process();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(Texts(*state), expected) << "x,1 was needed only by the pruned a,1";
    EXPECT_EQ(log.errorCount(), 0) << "the two product folders hold no DU seed, which is no error";

    // A ref names no revision, so the index has to answer with the one that was settled on, here d
    // at 2.
    const auto index = state->GetDUIndex();
    ASSERT_NE(index->getDeploymentUnit(RefID(L"d-4.0-core"), ObjectModel::_64), nullptr);
    EXPECT_EQ(index->getDeploymentUnit(RefID(L"d-4.0-core"), ObjectModel::_64)->getId().w_str(), L"d-4.0-core-64,2");
    // Product DUs are in the index as well, each with its folder.
    EXPECT_EQ(index->getDURootFolder(RevisionedID(L"q-4.0-core-nu,1")), FolderOf(L"q-4.0-core-nu,1"));
    EXPECT_FALSE(index->hasDU(RevisionedID(L"a-4.0-core-64,1")));

    EXPECT_TRUE(state->GetInstalledProducts().empty()) << "even though the manifest lists two";
    const auto first = state->GetRevisionedDUIds();
    first->clear();
    EXPECT_EQ(Texts(*state), expected) << "each call hands out its own copy";
    EXPECT_EQ(state->GetEnabledInstallEntries()->size(), 2u);
}

// The blocks build on each other and must run in this order: write to the data folder, move to the
// cache folder, read from there, then read an edited copy. The last line needs the data folder to
// have been emptied by the move.
TEST_F(DiamondTest, CacheIsWrittenMovedAndReadBack) {
    const auto computed = Process(WriteFinalizationCache, false, kData);
    ASSERT_NE(computed, nullptr);
    const auto hostWritten = platform::toHostPath(kData + kDUFinalizationInfoFileName);
    const std::string file = testsupport::readFile(hostWritten);
    // Each entry stores its object model as a word. The product DUs are nu and the feature DUs are
    // 64, so both words must occur in one file.
    EXPECT_NE(file.find("ObjMod=\"neutral\""), std::string::npos) << "product DUs are neutral";
    EXPECT_NE(file.find("ObjMod=\"sixty\""), std::string::npos);
    EXPECT_NE(file.find("\r\n"), std::string::npos);

    {
        testsupport::LogCapture log(root.path());
        // Success means more than the return value: the file must have left the data folder, or
        // the final call of this test would find it again.
        EXPECT_TRUE(MoveDuFinalizationInfo(kRoot));
        EXPECT_TRUE(log.contains("Successfully moved the file DuFinalizationInfo.config"));
        EXPECT_FALSE(std::filesystem::exists(hostWritten));
    }
    {
        SCOPED_TRACE("details on: the cache is not read");
        testsupport::LogCapture log(root.path());
        // The cache at this place is valid, yet with the second argument true the state is
        // calculated afresh. The finalizing line in the log proves it, since a cached result would
        // settle no refs.
        EXPECT_EQ(Texts(*Process(ReadFinalizationCache, true, kCache)), expected);
        EXPECT_FALSE(log.contains("Du finalization info is being read"));
        EXPECT_TRUE(log.contains("Finalizing ref a-4.0-core(64) as: a-4.0-core-64,3"));
    }
    {
        testsupport::LogCapture log(root.path());
        const auto cached = Process(ReadFinalizationCache, false, kCache);
        // This message marks that the state came from the file. The test of damaged caches relies
        // on its absence.
        EXPECT_TRUE(log.contains("Reading XML and creating Info out of it took "));
        EXPECT_EQ(Texts(*cached), expected);
        EXPECT_NE(cached->GetDUIndex()->getDeploymentUnit(RevisionedID(L"b-4.0-core-64,3")), nullptr);
    }
    {
        SCOPED_TRACE("a valid cache is used as it stands (here naming d,1)");
        const auto hostCache = platform::toHostPath(kCache + kDUFinalizationInfoFileName);
        std::string text = testsupport::readFile(hostCache);
        // The entry names d at 2 in two places, in the id and in the folder, and both are changed
        // so that they still agree. In each text the only digit 2 is the revision, so replacing
        // the first one found turns 2 into 1.
        for (const std::string from : {"d-4.0-core-64,2", "d-4.0-core-64\\2\\"}) {
            std::string to = from;
            to.replace(to.find('2'), 1, "1");
            text.replace(text.find(from), from.size(), to);
        }
        testsupport::writeFile(hostCache, text);
        Texts_ fromCache = expected;
        fromCache.erase(L"d-4.0-core-64,2");
        fromCache.insert(L"d-4.0-core-64,1");
        // A calculation would give d,2, so d,1 in the result can only have come from the file.
        EXPECT_EQ(Texts(*Process(ReadFinalizationCache, false, kCache)), fromCache);
    }
    EXPECT_TRUE(MoveDuFinalizationInfo(kRoot)) << "no file left: a final uninstallation";
}

// A run that finishes what a stopped one left moves the file only when it names the DUs of the
// committed state; one written for a target that never committed (here naming d,1 where d,2 is
// installed) is removed, and the cache's file stays as it was.
TEST_F(DiamondTest, AStoppedRunsFileIsMovedOnlyWhenItNamesTheCommittedState) {
    const auto committed = Process(WriteFinalizationCache, false, kData);
    ASSERT_NE(committed, nullptr);
    const auto hostWritten = platform::toHostPath(kData + kDUFinalizationInfoFileName);
    const auto hostCache = platform::toHostPath(kCache + kDUFinalizationInfoFileName);
    const std::string matching = testsupport::readFile(hostWritten);
    // The file was written from this very state, so it names the same DUs and goes to the cache
    // folder unchanged.
    EXPECT_TRUE(SettleDuFinalizationInfo(kRoot, *committed));
    EXPECT_FALSE(std::filesystem::exists(hostWritten));
    EXPECT_EQ(testsupport::readFile(hostCache), matching);

    std::string other = matching;
    // Builds a file that is well formed but names d,1 in both the id and the folder, so only
    // comparing it with the committed state can tell that it does not belong.
    for (const std::string from : {"d-4.0-core-64,2", "d-4.0-core-64\\2\\"}) {
        std::string to = from;
        to.replace(to.find('2'), 1, "1");
        other.replace(other.find(from), from.size(), to);
    }
    testsupport::writeFile(hostWritten, other);
    testsupport::LogCapture log(root.path());
    // Removing the file also counts as success. The return value alone does not tell the two
    // outcomes apart, hence the checks on both files and on the log.
    EXPECT_TRUE(SettleDuFinalizationInfo(kRoot, *committed));
    EXPECT_FALSE(std::filesystem::exists(hostWritten));
    EXPECT_EQ(testsupport::readFile(hostCache), matching);
    EXPECT_TRUE(log.contains("Removing the DU finalisation file of a target that was never installed"));
    EXPECT_TRUE(SettleDuFinalizationInfo(kRoot, *committed)) << "no file: nothing to do";
}

// Whatever is wrong with the file, the state must be calculated as if there were none, with the
// same result as before. No case may throw or return a partial state.
TEST_F(DiamondTest, DamagedCacheIsNeverTrusted) {
    (void)Process(WriteFinalizationCache, false, kCache);
    const auto hostCache = platform::toHostPath(kCache + kDUFinalizationInfoFileName);
    const std::string good = testsupport::readFile(hostCache);
    // Edits the first match in a copy, so good stays intact for the other cases. The text looked
    // for has to be in the file: if find fails, replace throws std::out_of_range and the test
    // stops there.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The start of the first folder value, up to and including the cache folder. Replacing it
    // changes where one entry points while the rest of that entry stays as written.
    const std::string firstFolder = "duFoldPa Value=\"C:\\root\\InstallData\\InstallCache\\";
    struct Case {
        const char* name;
        std::string text;
        // Set for the one case where the file is deleted instead of overwritten.
        bool remove = false;
    };
    const Case cases[] = {
        {"missing", "", true},
        {"cut short", good.substr(0, good.size() / 2)},
        {"no entries", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<DUFinaInfoMap version=\"1.0\"/>\r\n"},
        {"other root", replaced("DUFinaInfoMap version", "Other version").substr(0, good.size())},
        {"entry without revision", replaced("<ReviID Value=\"a-4.0-core-64,3\"/>", "<ReviID/>")},
        {"entry without folder", replaced(firstFolder, "duFoldPa Value=\"")},
        {"entry without install entries", replaced("<IE>", "<IX>")},
        {"folder outside the cache", replaced(firstFolder, "duFoldPa Value=\"C:\\elsewhere\\")},
        {"folder climbing out", replaced(firstFolder, firstFolder + "..\\..\\..\\")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.remove) {
            std::filesystem::remove(hostCache);
        } else {
            testsupport::writeFile(hostCache, c.text);
        }
        testsupport::LogCapture log(root.path());
        const auto state = Process(ReadFinalizationCache, false, kCache);
        // Both checks are needed. The result alone could match by luck if a damaged file had been
        // read, and the log alone would not show that the calculation still worked.
        EXPECT_FALSE(log.contains("Reading XML and creating Info"));
        EXPECT_EQ(Texts(*state), expected);
    }
}

// Writes a map and reads it back, with the values most likely to be changed on the way: one ref
// under three object models, an entry without install entries, and text that XML must escape.
TEST(DUFinalizationInfoTest, RoundTripKeepsEveryKeyAndLongNonAsciiFolders) {
    testsupport::TempSystemRoot root;
    std::filesystem::create_directories(platform::toHostPath(kCache));
    // The 300 letters take the path past the classic Windows limit of 260 characters, and the last
    // part adds letters beyond ASCII.
    const std::wstring longFolder = kCache + std::wstring(300, L'x') + L"\\Übersicht 表\\1\\";
    DUFinalizationInfoMap map;
    map[RefContext(RefID(L"a-4.0-core"), ObjectModel::_64)] = {{L"p", L"q"}, {RevisionedID(L"a-4.0-core-64,1"), longFolder}};
    map[RefContext(RefID(L"a-4.0-core"), ObjectModel::_32)] = {{}, {RevisionedID(L"a-4.0-core-32,2"), kCache + L"a32\\"}};
    map[RefContext(RefID(L"a-4.0-core"), ObjectModel::nu)] = {{L"p"}, {RevisionedID(L"a-4.0-core-nu,3"), kCache + L"n\\"}};
    // The quote, ampersand and less-than sign have a meaning in XML and come back intact only if
    // they are escaped when written. Revision 1.10 must keep its final zero.
    map[RefContext(RefID(L"é-4.0-core"), ObjectModel::_64)] = {{L"ü\"&<"}, {RevisionedID(L"é-4.0-core-64,1.10"), kCache + L"é\\"}};
    WriteDUFinalizationInfo(map, kCache);
    const auto read = ReadDUFinalizationInfo(kCache);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), map.size());
    // The two maps are walked side by side, which works because both are sorted by the same keys.
    // The size check above must be an ASSERT, or b could run past the end.
    auto b = read->begin();
    for (auto a = map.begin(); a != map.end(); ++a, ++b) {
        EXPECT_TRUE(a->first == b->first);
        EXPECT_EQ(a->second.referringInstallEntries, b->second.referringInstallEntries);
        EXPECT_EQ(a->second.finalizationInfo.first.w_str(), b->second.finalizationInfo.first.w_str());
        EXPECT_EQ(a->second.finalizationInfo.second, b->second.finalizationInfo.second);
    }
    {
        SCOPED_TRACE("files written before neutral keys had a text of their own read as before");
        // The two object model texts differ only in the case of their first letter. They must
        // still be read as two keys, _64 and _32; a reader that ignored case would fold them into
        // one.
        testsupport::writeFile(platform::toHostPath(kCache + kDUFinalizationInfoFileName),
                               "<DUFinaInfoMap version=\"1.0\"><DuFinaInfoChild><RefC Value=\"a-4.0-core\" "
                               "ObjMod=\"Thirty\"/><IE/><ReviID Value=\"a-4.0-core-64,1\"/><duFoldPa "
                               "Value=\"C:\\root\\InstallData\\InstallCache\\a\\\"/></DuFinaInfoChild><DuFinaInfoChild>"
                               "<RefC Value=\"a-4.0-core\" ObjMod=\"thirty\"/><IE/><ReviID Value=\"a-4.0-core-32,1\"/>"
                               "<duFoldPa Value=\"C:\\root\\InstallData\\InstallCache\\b\\\"/></DuFinaInfoChild>"
                               "</DUFinaInfoMap>");
        const auto old = ReadDUFinalizationInfo(kCache);
        ASSERT_TRUE(old.has_value());
        ASSERT_EQ(old->size(), 2u);
        EXPECT_EQ(old->begin()->first.objectModel, ObjectModel::_64);
        EXPECT_EQ(std::next(old->begin())->first.objectModel, ObjectModel::_32);
    }
}

// Pruning can take away a revision that an entry holds while the entry still needs the DU through
// another path. The calculation must notice this and go back for the higher revision.
TEST_F(ProcessedStateTest, ReferringEntryAboveWhatIsLeftRebuildsTheTree) {
    // z,3 (p) requires a, z,2 (q) requires a: z settles at 3, which prunes z,2 and with it a,5,
    // the revision q holds. q still refers to a through z,3, so a is rebuilt at 5.
    WriteProduct(L"p-4.0-core-nu,1", {{"i1", {{"z-4.0-core"}}}});
    WriteProduct(L"q-4.0-core-nu,1", {{"j1", {{"z-4.0-core"}}}});
    WriteDU(L"z-4.0-core-64,3", {"a-4.0-core"});
    WriteDU(L"z-4.0-core-64,2", {"a-4.0-core"});
    WriteDU(L"a-4.0-core-64,1");
    WriteDU(L"a-4.0-core-64,5");
    // p's a,1 survives the pruning, so without going back a would settle at 1 although q was
    // installed with 5.
    AddEntries({{L"p-4.0-core-nu", L"p-4.0-core-nu", {L"p-4.0-core-nu,1", L"z-4.0-core-64,3", L"a-4.0-core-64,1"}, {L"i1"}},
                {L"q-4.0-core-nu", L"q-4.0-core-nu", {L"q-4.0-core-nu,1", L"z-4.0-core-64,2", L"a-4.0-core-64,5"}, {L"j1"}}});
    testsupport::LogCapture log(root.path());
    const auto state = Process();
    EXPECT_EQ(Texts(*state), (Texts_{L"p-4.0-core-nu,1", L"q-4.0-core-nu,1", L"z-4.0-core-64,3", L"a-4.0-core-64,5"}));
    // These lines show the comparison that starts the rebuild: 5 held by an entry that still
    // refers to a, against 1 as the highest revision left.
    EXPECT_TRUE(log.contains("Re-building dependency tree for DU a-4.0-core(64) "));
    EXPECT_TRUE(log.contains("  Highest revision in referring IEs: a-4.0-core-64,5"));
    EXPECT_TRUE(log.contains("  Highest unpruned revision:         a-4.0-core-64,1"));
}

// A DU is settled for each pair of ref and object model, so a in 64 and a in 32 keep revisions of
// their own, 2 and 1, and neither replaces the other.
TEST_F(ProcessedStateTest, ObjectModelsAndNeutralDUs) {
    WriteProduct(L"p-4.0-core-nu,1",
                 {{"i1", {{"a-4.0-core", "32"}, {"a-4.0-core", "64"}, {"n-4.0-core", "64"}, {"n-4.0-core", "32"}, {"n-4.0-core", "nu"}}},
                  {"off", {{"m-4.0-core"}}}});
    WriteDU(L"a-4.0-core-64,2");
    WriteDU(L"a-4.0-core-32,1");
    WriteDU(L"n-4.0-core-nu,1");
    WriteDU(L"m-4.0-core-64,1");
    // Only i1 is listed as an instance of the entry. The DU m is held by the entry and has a seed,
    // but it is reachable only through the instance off, so it must be missing from the result.
    AddEntries({{L"p-4.0-core-nu", L"p-4.0-core-nu",
                 {L"p-4.0-core-nu,1", L"a-4.0-core-64,2", L"a-4.0-core-32,1", L"n-4.0-core-nu,1", L"m-4.0-core-64,1"},
                 {L"i1"}}});
    testsupport::LogCapture log(root.path());
    const auto state = Process(NoFinalizationCache, true);
    EXPECT_EQ(Texts(*state),
              (Texts_{L"p-4.0-core-nu,1", L"a-4.0-core-64,2", L"a-4.0-core-32,1", L"n-4.0-core-nu,1"}))
        << "one neutral DU serves all three contexts; the switched-off instance adds nothing";
    EXPECT_TRUE(log.contains("Skipping disabled (off) instance while building processed install state.  Install Entry "
                             "id: p-4.0-core-nu.  Instance id: off"));
    // The index finds the neutral DU also when asked for 32; a caller need not know that n exists
    // only as nu.
    EXPECT_EQ(state->GetDUIndex()->getDeploymentUnit(RefID(L"n-4.0-core"), ObjectModel::_32)->getId().w_str(),
              L"n-4.0-core-nu,1");
}

// Localized DUs are not named by any instance here. They come in through the language pack's entry
// and are matched to the core DU they translate.
TEST_F(ProcessedStateTest, LanguagePackDUsFollowTheirCoreDU) {
    WriteProduct(L"p-4.0-core-nu,1", {{"i1", {{"a-4.0-core"}}}});
    WriteProduct(L"p-4.0-de-nu,1", {});
    WriteDU(L"a-4.0-core-64,1", {"b-4.0-core"});
    // The localized DU requires core DUs, a and b, which p brings in anyway, so the pack adds no
    // core DU of its own.
    WriteDU(L"a-4.0-de-64,1", {"a-4.0-core", "b-4.0-core"});
    WriteDU(L"a-4.0-de-64,2", {"a-4.0-core", "b-4.0-core"});
    // A French DU placed in the German pack's entry below. Its core DU a is installed, so only the
    // comparison of its locale with that of the pack can keep it out.
    WriteDU(L"a-4.0-fr-64,1");
    WriteDU(L"b-4.0-core-64,1");
    AddEntries({{L"p-4.0-core-nu", L"p-4.0-core-nu", {L"p-4.0-core-nu,1", L"a-4.0-core-64,1", L"b-4.0-core-64,1"}, {L"i1"}},
                {L"p-4.0-de-nu", L"p-4.0-de-nu",
                 {L"p-4.0-de-nu,1", L"a-4.0-de-64,1", L"a-4.0-de-64,2", L"a-4.0-fr-64,1"}, {}, L"Product", L"", false}});
    testsupport::LogCapture log(root.path());
    const auto state = Process();
    EXPECT_EQ(Texts(*state), (Texts_{L"p-4.0-core-nu,1", L"p-4.0-de-nu,1", L"a-4.0-core-64,1", L"a-4.0-de-64,2",
                                     L"b-4.0-core-64,1"}))
        << "the highest de revision; the fr DU of the de pack is refused";
    // Refusing the DU is logged with both locales but does not end the run; the rest of the pack
    // is still taken.
    EXPECT_TRUE(log.contains("CollectInstallStateData(): localized du with locale != expected locale."));
    EXPECT_TRUE(log.contains("LP du: fr  product locale: de"));
}

// The entry pp is a patch holding newer revisions of what p installed. Its own product DU stays in
// the result, and p's product DU rises from 1 to 2 along with a, from 1 to 5.
TEST_F(ProcessedStateTest, PatchRevisionsLiftProductAndFeatureDUs) {
    WriteProduct(L"p-4.0-core-nu,1", {{"i1", {{"a-4.0-core"}, {"n-4.0-core"}}}});
    WriteProduct(L"p-4.0-core-nu,2", {{"i1", {{"a-4.0-core"}, {"n-4.0-core"}}}});
    WriteProduct(L"pp-4.0-core-nu,1", {});
    WriteDU(L"a-4.0-core-64,1");
    WriteDU(L"a-4.0-core-64,5");
    // n is installed as 64 at revision 3, and the patch offers nu at 2 and at 4. The first is
    // below 3 and changes nothing; the second is above it, so the result names the neutral DU at
    // 4.
    WriteDU(L"n-4.0-core-64,3");
    WriteDU(L"n-4.0-core-nu,2");
    WriteDU(L"n-4.0-core-nu,4");
    AddEntries(
        {{L"p-4.0-core-nu", L"p-4.0-core-nu", {L"p-4.0-core-nu,1", L"a-4.0-core-64,1", L"n-4.0-core-64,3"}, {L"i1"}},
         {L"pp-4.0-core-nu", L"pp-4.0-core-nu",
          {L"pp-4.0-core-nu,1", L"p-4.0-core-nu,2", L"a-4.0-core-64,5", L"n-4.0-core-nu,2", L"n-4.0-core-nu,4"}, {},
          L"Patch"}});
    const auto state = Process();
    EXPECT_EQ(Texts(*state), (Texts_{L"p-4.0-core-nu,2", L"pp-4.0-core-nu,1", L"a-4.0-core-64,5", L"n-4.0-core-nu,4"}))
        << "a neutral patch revision wins only above both the installed and the own-model one";
}

/// A package or manifest the calculation refuses: logged, thrown, nothing written.
struct RefusedCase {
    const char* name;
    // Takes the general fixture type so that SingleProduct can be called from it; a case that
    // needs the helpers directly casts to RefusedPackageTest.
    std::function<void(ProcessedStateTest&)> setUp;
    // Text that must be in the log after the run. Several cases end in the same exception type, so
    // this is what tells the reasons apart.
    const char* message;
};

// The using lines make the fixture's helpers public, so the free function and the lambdas of the
// table can call them from outside the class.
class RefusedPackageTest : public ProcessedStateTest {
public:
    void Make(const RefusedCase& c) { c.setUp(*this); }
    using ProcessedStateTest::AddEntries;
    using ProcessedStateTest::WriteDU;
    using ProcessedStateTest::WriteProduct;
};

// Writes a product at revision 1 and one entry that holds it together with the given DUs, with
// instance i1 switched on. Seeds for those DUs are the caller's task.
void SingleProduct(ProcessedStateTest& test, const std::vector<Leaf>& leaves, const std::vector<std::wstring>& dus,
                   const std::wstring& productDU = L"p-4.0-core-nu") {
    // This cast holds only because Make passes its own object, which is a RefusedPackageTest.
    // Calling the function from another fixture would be undefined behaviour.
    auto& t = static_cast<RefusedPackageTest&>(test);
    t.WriteProduct(productDU + L",1", leaves);
    std::vector<std::wstring> held{productDU + L",1"};
    held.insert(held.end(), dus.begin(), dus.end());
    t.AddEntries({{productDU, productDU, held, {L"i1"}}});
}

TEST_F(RefusedPackageTest, SeedAndManifestErrorsEndTheRunInOrder) {
    // The cases fail at different stages: a ref in the product seed, an object model from the seed
    // or from the id in the manifest, a DU's own requirements, and last the settling of revisions,
    // where every seed by itself is in order.
    const RefusedCase cases[] = {
        {"locale wildcard under a product instance",
         [](ProcessedStateTest& t) { SingleProduct(t, {{"i1", {{"a-4.0-*"}}}}, {}); },
         "Locale wildcards can only be used in DU refs under patch instances.  Instance id: i1"},
        {"object model from a seed",
         [](ProcessedStateTest& t) {
             static_cast<RefusedPackageTest&>(t).WriteDU(L"a-4.0-core-64,1");
             SingleProduct(t, {{"i1", {{"a-4.0-core", "16"}}}}, {L"a-4.0-core-64,1"});
         },
         "ObjectModel::FromString(): Unknown object model string:16"},
        {"object model from the manifest",
         [](ProcessedStateTest& t) { SingleProduct(t, {}, {}, L"p-4.0-core-16"); },
         "ObjectModel::FromString(): Unknown object model string:16"},
        {"DU requiring itself",
         [](ProcessedStateTest& t) {
             static_cast<RefusedPackageTest&>(t).WriteDU(L"a-4.0-core-64,1", {"a-4.0-core"});
             SingleProduct(t, {{"i1", {{"a-4.0-core"}}}}, {L"a-4.0-core-64,1"});
         },
         "a-4.0-core-64,1 depends on itself."},
        {"cycle kept alive by itself",
         [](ProcessedStateTest& t) {
             // q's c,1 brings a,2 <-> b,2; c settles at p's 3, yet a,2 and b,2 keep each other
             // alive, while p's a,1 and b,1 wait for them.
             auto& r = static_cast<RefusedPackageTest&>(t);
             // The cycle only shows during the run. No DU requires itself directly, and the cycle
             // sits in the revisions held by q, while p's a,1 and b,1 require nothing.
             r.WriteProduct(L"p-4.0-core-nu,1", {{"i1", {{"a-4.0-core"}, {"b-4.0-core"}, {"c-4.0-core"}}}});
             r.WriteProduct(L"q-4.0-core-nu,1", {{"j1", {{"c-4.0-core"}}}});
             r.WriteDU(L"a-4.0-core-64,1");
             r.WriteDU(L"b-4.0-core-64,1");
             r.WriteDU(L"c-4.0-core-64,3");
             r.WriteDU(L"c-4.0-core-64,1", {"a-4.0-core"});
             r.WriteDU(L"a-4.0-core-64,2", {"b-4.0-core"});
             r.WriteDU(L"b-4.0-core-64,2", {"a-4.0-core"});
             r.AddEntries({{L"p-4.0-core-nu", L"p-4.0-core-nu",
                            {L"p-4.0-core-nu,1", L"a-4.0-core-64,1", L"b-4.0-core-64,1", L"c-4.0-core-64,3"}, {L"i1"}},
                           {L"q-4.0-core-nu", L"q-4.0-core-nu",
                            {L"q-4.0-core-nu,1", L"c-4.0-core-64,1", L"a-4.0-core-64,2", L"b-4.0-core-64,2"}, {L"j1"}}});
         },
         "There is a cyclic dependency between enabled DUs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes ids such as p-4.0-core-nu again, so each gets an empty root of its
        // own, set up before Make writes to it.
        testsupport::TempSystemRoot caseRoot;
        manager = std::make_shared<InstallModelManager>();
        Make(c);
        const auto manifestFile = platform::toHostPath(PathUtil::GetManifestPath(kRoot));
        // The manifest's bytes are kept after Make has written it and before the run, so the
        // comparison at the end covers the calculation alone.
        const std::string before = testsupport::readFile(manifestFile);
        testsupport::LogCapture log(caseRoot.path());
        // The run is asked to write the cache file. Otherwise its absence afterwards would prove
        // nothing.
        EXPECT_THROW((void)Process(WriteFinalizationCache, false, kData), ProcessedInstallStateException);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
        EXPECT_FALSE(std::filesystem::exists(platform::toHostPath(kData + kDUFinalizationInfoFileName)));
        EXPECT_EQ(testsupport::readFile(manifestFile), before);
    }
}

// Two refs wait on each other here: a and b each have revision 1 from p, but also a revision 2
// that is kept by the other DU's revision 2. The report must name exactly these.
TEST_F(ProcessedStateTest, CycleReportNamesTheWaitingReferences) {
    WriteProduct(L"p-4.0-core-nu,1", {{"i1", {{"a-4.0-core"}, {"b-4.0-core"}, {"c-4.0-core"}}}});
    WriteProduct(L"q-4.0-core-nu,1", {{"j1", {{"c-4.0-core"}}}});
    for (const wchar_t* du : {L"a-4.0-core-64,1", L"b-4.0-core-64,1", L"c-4.0-core-64,3"}) WriteDU(du);
    WriteDU(L"c-4.0-core-64,1", {"a-4.0-core"});
    WriteDU(L"a-4.0-core-64,2", {"b-4.0-core"});
    WriteDU(L"b-4.0-core-64,2", {"a-4.0-core"});
    AddEntries({{L"p-4.0-core-nu", L"p-4.0-core-nu",
                 {L"p-4.0-core-nu,1", L"a-4.0-core-64,1", L"b-4.0-core-64,1", L"c-4.0-core-64,3"}, {L"i1"}},
                {L"q-4.0-core-nu", L"q-4.0-core-nu",
                 {L"q-4.0-core-nu,1", L"c-4.0-core-64,1", L"a-4.0-core-64,2", L"b-4.0-core-64,2"}, {L"j1"}}});
    testsupport::LogCapture log(root.path());
    EXPECT_THROW((void)Process(), ProcessedInstallStateException);
    // c is not among the waiting refs, since it settles at 3 and drops its revision 1. That leaves
    // a and b, hence 2.
    EXPECT_EQ(log.count("    Working set:  context: "), 2);
    EXPECT_TRUE(log.contains("    Working set:  context: a-4.0-core(64)"));
    EXPECT_TRUE(log.contains("                 revision: b-4.0-core-64,1"));
    // The revision that blocks a: it is higher than the waiting a,1, and b,2 still requires it, so
    // it cannot be pruned.
    EXPECT_TRUE(log.contains("      Unpruned revision: a-4.0-core-64,2"));
}

// One entry with an oem value is enough, even though it holds no DUs and the entry p next to it is
// in order. The refusal is a null pointer and not an exception, so callers have to test for it.
TEST_F(ProcessedStateTest, OemEntryRefusesTheWholeState) {
    WriteProduct(L"p-4.0-core-nu,1", {});
    AddEntries({{L"p-4.0-core-nu", L"p-4.0-core-nu", {L"p-4.0-core-nu,1"}, {}},
                {L"o-4.0-core-nu", L"o-4.0-core-nu", {}, {}, L"Product", L"oem1", false}});
    testsupport::LogCapture log(root.path());
    EXPECT_EQ(Process(), nullptr);
    EXPECT_TRUE(log.contains("Can't process oem installs yet."));
}

// The product is installed but has no instances and so no feature DUs. The result is an empty
// state, not null, and no cache file is written although the run asks for one.
TEST_F(ProcessedStateTest, EntriesWithoutFeatureDUsGiveAnEmptyState) {
    WriteProduct(L"p-4.0-core-nu,1", {});
    AddEntries({{L"p-4.0-core-nu", L"p-4.0-core-nu", {L"p-4.0-core-nu,1"}, {}}});
    const auto state = Process(WriteFinalizationCache, false, kData);
    EXPECT_TRUE(state->GetRevisionedDUIds()->empty()) << "the product DU alone does not count";
    EXPECT_TRUE(state->GetDUIndex()->isEmpty());
    EXPECT_FALSE(std::filesystem::exists(platform::toHostPath(kData + kDUFinalizationInfoFileName)));
}

namespace {

/// Runs `work` on a thread with a stack of `stackBytes`: a walk that went one call deeper per
/// DU of a long chain would overflow it.
void RunOnSmallStack(std::size_t stackBytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    // A failed ASSERT only leaves this function, not the test that called it. The callers
    // therefore check afterwards that the work produced a result.
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes,
    // so the work itself has to travel through the void pointer.
    const auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // The const_cast is there only to fit the void pointer; the lambda turns it back into a
    // pointer to const. The thread uses the caller's object directly, which the join below keeps
    // valid until the thread has ended.
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
}

}  // namespace

// A product whose one reference is the top of a chain of requirements 3,000 DUs long, as a
// package of many DUs may hold: walking the chain needs no call per DU, so half a megabyte of
// stack does.
TEST_F(ProcessedStateTest, ALongChainOfRequirementsNeedsNoDeepStack) {
    // On the 128 KiB stack used below this leaves about 218 bytes for each DU (131072 / 600), so a
    // walk with one nested call per DU would soon run out.
    constexpr int kChain = 600;
    const std::wstring media = L"C:\\media\\dunit\\";
    // Makes the seed of link i, which requires link i - 1. c0 requires nothing and ends the chain,
    // and c599 is the top that the product refers to.
    const auto seed = [](int i) {
        std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<duseed><deploymentUnit id=\"c" + std::to_string(i) +
                           "-4.0-core-64\" revision=\"1\" schemaVersion=\"4\" sizeInCache=\"1\">";
        if (i > 0) text += "<requiredDeploymentUnit ref=\"c" + std::to_string(i - 1) + "-4.0-core\"/>";
        return text + "</deploymentUnit><install/><uninstall/></duseed>\n";
    };
    // Mapped once: a name not there yet would be looked for in the whole growing folder.
    const std::filesystem::path host = platform::toHostPath(media);
    for (int i = 0; i < kChain; ++i) testsupport::writeFile(host / ("c" + std::to_string(i) + "-4.0-core-64") / "seed.xml", seed(i));
    testsupport::writeFile(
        host / "p-4.0-core-nu" / "product.seed.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<productSeed><product id=\"p-4.0-core-nu\" type=\"core\" revision=\"1\" "
        "defaultObjectModel=\"64\" schemaVersion=\"4\" productShortName=\"p\" installiverseId=\"p.suite-4.0\" "
        "minimumZavrelVersion=\"4.0.0.0\"><feature id=\"root\"><feature id=\"f\"><instance id=\"i1\" installType=\"product\">"
        "<deploymentUnitRef ref=\"c" + std::to_string(kChain - 1) + "-4.0-core\" defaultObjectModel=\"64\"/></instance></feature>"
        "</feature></product><productSequence/><productSequence/><productSequence/></productSeed>\n");
    // The seeds are written by hand in a media folder, so the product model is read from there and
    // not from an install cache.
    const auto product = manager->GetProductModel(media + L"p-4.0-core-nu\\");
    ASSERT_NE(product, nullptr);
    // Starting from the empty state and adding the product gives an install state without any
    // manifest. Switching on i1 is what makes the chain reachable.
    const auto state = InstallStateMigrator::AddProduct(EmptyInstallState::GetProcessedInstallState(), product, {L"i1"},
                                                        media, manager);
    std::shared_ptr<IProcessedInstallState> processed;
    // Only the calculation runs on the small stack; the seeds and the state were prepared on the
    // test's own thread. The lambda writes to a local variable, which may be read once the helper
    // has joined the thread.
    RunOnSmallStack(128 * 1024, [&] { processed = GetProcessedInstallState(state, manager, false, NoFinalizationCache, L""); });
    ASSERT_NE(processed, nullptr);
    // 600 links and the product DU make 601, so a walk that gave up part of the way down would
    // show here.
    EXPECT_EQ(processed->GetRevisionedDUIds()->size(), static_cast<std::size_t>(kChain) + 1) << "every DU and the product";
}

// q holds a,2, which requires nothing; p holds a,1 and the chain of 600 DUs that only a,1
// requires. a settles at 2, and pruning a,1 prunes the whole chain below it, one DU after the
// other, on the same small stack.
TEST_F(ProcessedStateTest, PruningALongChainNeedsNoDeepStack) {
    constexpr int kChain = 600;
    // x(5) gives x5-4.0-core-64,1, the full id with its revision. The refs between the DUs leave
    // out the object model and revision and are put together separately.
    const auto x = [](int i) { return L"x" + std::to_wstring(i) + L"-4.0-core-64,1"; };
    WriteProduct(L"p-4.0-core-nu,1", {{"i1", {{"a-4.0-core"}}}});
    WriteProduct(L"q-4.0-core-nu,1", {{"j1", {{"a-4.0-core"}}}});
    // a,1 is the only DU that requires the top of the chain, x599, so losing it leaves the whole
    // chain without a user.
    WriteDU(L"a-4.0-core-64,1", {"x" + std::to_string(kChain - 1) + "-4.0-core"});
    WriteDU(L"a-4.0-core-64,2");
    std::vector<std::wstring> held{L"p-4.0-core-nu,1", L"a-4.0-core-64,1"};
    for (int i = 0; i < kChain; ++i) {
        // The first link requires nothing, and each later one requires the link before it. Pruning
        // thus frees one DU at a time, from x599 down to x0.
        WriteDU(x(i), i == 0 ? std::vector<std::string>{} : std::vector<std::string>{"x" + std::to_string(i - 1) + "-4.0-core"});
        held.push_back(x(i));
    }
    // p holds 602 ids: its product, a,1 and the 600 links. q brings a,2, which is higher and wins.
    AddEntries({{L"p-4.0-core-nu", L"p-4.0-core-nu", held, {L"i1"}},
                {L"q-4.0-core-nu", L"q-4.0-core-nu", {L"q-4.0-core-nu,1", L"a-4.0-core-64,2"}, {L"j1"}}});
    const auto state = State();
    std::shared_ptr<IProcessedInstallState> processed;
    RunOnSmallStack(128 * 1024, [&] { processed = GetProcessedInstallState(state, manager, false, NoFinalizationCache, L""); });
    ASSERT_NE(processed, nullptr);
    // Of the 604 ids held by both entries only three remain. Comparing the whole set, and not just
    // its size, also shows that it is a,2 that was kept.
    EXPECT_EQ(Texts(*processed), (Texts_{L"p-4.0-core-nu,1", L"q-4.0-core-nu,1", L"a-4.0-core-64,2"}));
}

// Two calls must share neither the state nor its index, so changing one cannot reach the other.
// Queries for ids that it does not hold answer with empty lists or an empty folder text, never
// with a null pointer.
TEST(EmptyInstallStateTest, EveryCallMakesAnIndependentEmptyState) {
    testsupport::TempSystemRoot root;
    const auto first = EmptyInstallState::GetProcessedInstallState();
    const auto second = EmptyInstallState::GetProcessedInstallState();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->GetDUIndex(), second->GetDUIndex());
    EXPECT_TRUE(first->GetRevisionedDUIds()->empty());
    EXPECT_TRUE(first->GetDUIndex()->isEmpty());
    EXPECT_TRUE(first->GetEnabledInstallEntries()->empty());
    EXPECT_TRUE(first->GetDisabledInstallEntries()->empty());
    EXPECT_TRUE(first->GetInstances(L"any")->empty());
    EXPECT_TRUE(first->GetDUsForInstallEntry(L"any")->empty());
    EXPECT_TRUE(first->GetInstallEntryDUHaveInfos(ResolvedID(L"a-4.0-core-64"))->empty());
    EXPECT_EQ(first->GetDUFolder(RevisionedID(L"a-4.0-core-64,1")), L"");
}

// The map leads from the core DU's id to the locales, and from each locale to the one revision
// that is kept. Adding a DU replaces the kept one only if its revision is higher, so the order of
// adding does not matter.
TEST(LanguagePackDUMapTest, HighestRevisionPerCoreDUAndLocale) {
    LPDuMap map;
    const auto add = [&](const wchar_t* du) { AddLocalizedDuToLPDuMap(RevisionedID(du), map); };
    add(L"a-4.0-fr-64,2");
    // The lower revision comes second on purpose: a map that simply stored the last one would now
    // hold 1.
    add(L"a-4.0-fr-64,1");
    EXPECT_EQ(map.at(ResolvedID(L"a-4.0-core-64")).at(L"fr").Revision(), L"2");
    // Compared as text, 10 would come before 2 and be dropped.
    add(L"a-4.0-fr-64,10");
    EXPECT_EQ(map.at(ResolvedID(L"a-4.0-core-64")).at(L"fr").Revision(), L"10") << "dotted numbers, not text";
    add(L"a-4.0-de-64,1.9");
    add(L"a-4.0-de-64,1.10");
    add(L"a-4.0-de-32,1");
    // Lands under the same key as the lower-case id. With revision 1 it is below the 1.10 already
    // there, so de stays at 1.10.
    add(L"A-4.0-de-64,1");
    // The two keys are a-4.0-core-64 and a-4.0-core-32. The first of them holds the two locales fr
    // and de.
    EXPECT_EQ(map.size(), 2u) << "the object model is part of the key; letter case of the core id is not";
    EXPECT_EQ(map.at(ResolvedID(L"a-4.0-core-64")).size(), 2u);
    EXPECT_EQ(map.at(ResolvedID(L"a-4.0-core-64")).at(L"de").Revision(), L"1.10");
}

// A core DU has no place in this map, and passing one ends the process instead of throwing.
// EXPECT_DEATH runs the call in a child process and matches the message as a regular expression,
// which is why the parentheses are escaped.
TEST(LanguagePackDUMapDeathTest, CoreDUIsAProgrammingError) {
    LPDuMap map;
    EXPECT_DEATH(AddLocalizedDuToLPDuMap(RevisionedID(L"a-4.0-core-64,1"), map),
                 "AddLocalizedDuToLPDuMap\\(\\) called with core du: a-4.0-core-64,1");
}

}  // namespace
