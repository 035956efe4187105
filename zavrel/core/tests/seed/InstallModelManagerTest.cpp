// InstallModelManagerTest.cpp — one read per folder: folder keys, kept failures, forgetting a
// folder, the assembly list switch, and the texts the models of one manager share.
#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/PackageModels.h>
#include <zavrel/core/seed/SeedExceptions.h>

#include "SeedPackageFixture.h"
#include <LogCapture.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

using namespace seedtest;

namespace {

const char kSeed[] = R"(<duseed><deploymentUnit id="x-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="1"/>
                        <install/><uninstall/></duseed>)";
const char kList[] = R"(<assembly><sourcedir><file name="a" installdir="[InstallDir]" size="10"/></sourcedir></assembly>)";

/// Runs the test body with the host's current folder inside the emulated machine.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

using InstallModelManagerTest = SeedPackageFixture;

}  // namespace

TEST_F(InstallModelManagerTest, EachFolderIsReadOnceWhateverItsSpelling) {
    writeSeed(L"pkg\\du\\seed.xml", kSeed);
    InstallModelManager manager;
    const auto first = manager.GetDUModel(L"C:\\pkg\\du", false);
    ASSERT_NE(first, nullptr);
    // A changed seed is not read again: the kept model answers.
    writeSeed(L"pkg\\du\\seed.xml", "<broken>");
    EXPECT_EQ(manager.GetDUModel(L"C:\\pkg\\du\\", false), first);
    {
        CurrentFolder current(drive() / "pkg");
        EXPECT_EQ(manager.GetDUModel(L"du", false), first);
        EXPECT_EQ(manager.GetDUModel(L".\\du\\", true), first);
    }
    // Another letter case is another key: the seed is read again (and is now broken).
    testsupport::LogCapture log;
    EXPECT_EQ(manager.GetDUModel(L"C:\\PKG\\du", false), nullptr);
    EXPECT_EQ(countContaining(log.errors(), "Error when parsing model from folder: C:\\PKG\\du\\"), 1);
}

TEST_F(InstallModelManagerTest, AFolderWithoutASeedIsLoggedOnce) {
    InstallModelManager manager;
    testsupport::LogCapture log;
    EXPECT_EQ(manager.GetDUModel(L"C:\\nothing", false), nullptr);
    EXPECT_EQ(manager.GetDUModel(L"C:\\nothing\\", false), nullptr);
    EXPECT_EQ(manager.GetProductModel(L"C:\\nothing"), nullptr);
    EXPECT_EQ(manager.GetProductModel(L"C:\\nothing"), nullptr);
    const auto errors = log.errors();
    EXPECT_EQ(countContaining(errors, "Error when parsing model from folder: C:\\nothing\\"), 1);
    EXPECT_EQ(countContaining(errors, "Could not open file C:\\nothing\\product.seed.xml"), 1);
}

// A product's own folder stands for its product DU in install states: asked for as a DU it has
// no DU model, and that is no parse error. A folder with a broken DU seed beside a product seed
// is still one.
TEST_F(InstallModelManagerTest, AProductFolderIsNoDUButNoParseErrorEither) {
    writeSeed(L"product\\product.seed.xml", "<productSeed/>");
    writeSeed(L"both\\product.seed.xml", "<productSeed/>");
    writeSeed(L"both\\seed.xml", "<broken>");
    InstallModelManager manager;
    testsupport::LogCapture log;
    EXPECT_EQ(manager.GetDUModel(L"C:\\product", true), nullptr);
    EXPECT_EQ(manager.GetDUModel(L"C:\\both", true), nullptr);
    const auto errors = log.errors();
    EXPECT_EQ(countContaining(errors, "Error when parsing model from folder: C:\\product\\"), 0)
        << testing::PrintToString(errors);
    EXPECT_EQ(countContaining(errors, "Error when parsing model from folder: C:\\both\\"), 1)
        << testing::PrintToString(errors);
}

TEST_F(InstallModelManagerTest, ReaderExceptionsAreKeptAsFailures) {
    writeSeed(L"bad\\seed.xml", kSeed);
    writeSeed(L"bad\\assemblylist.xml",
              R"(<assembly><sourcedir><file name="a" installdir="[A]" size="ten"/></sourcedir></assembly>)");
    InstallModelManager manager;
    testsupport::LogCapture log;
    EXPECT_EQ(manager.GetDUModel(L"C:\\bad", false), nullptr);
    EXPECT_EQ(manager.GetDUModel(L"C:\\bad", false), nullptr);
    EXPECT_EQ(countContaining(log.errors(), "Error when parsing model from folder: C:\\bad\\"), 1);
}

TEST_F(InstallModelManagerTest, TheAssemblyListCanBeSkipped) {
    writeSeed(L"a\\seed.xml", kSeed);
    writeSeed(L"a\\assemblylist.xml", kList);
    writeSeed(L"b\\seed.xml", kSeed);
    writeSeed(L"b\\assemblylist.xml", kList);
    InstallModelManager manager;
    EXPECT_EQ(manager.GetDUModel(L"C:\\a", false)->getAssemblySizes()->at(L"InstallDir"), 1);
    EXPECT_TRUE(manager.GetDUModel(L"C:\\b", true)->getAssemblySizes()->empty());
}

TEST_F(InstallModelManagerTest, ForgetFolderDropsBothModels) {
    const std::wstring package = installSamplePackage();
    const std::wstring product = package + L"dunit\\quenex.reports-4.0-core-nu";
    const std::wstring du = package + L"dunit\\reports.common-4.0-core-nu";
    InstallModelManager manager;
    const auto productModel = manager.GetProductModel(product);
    const auto duModel = manager.GetDUModel(du, false);
    ASSERT_NE(productModel, nullptr);
    ASSERT_NE(duModel, nullptr);

    testsupport::LogCapture log;
    manager.ForgetFolder(L"C:\\never\\read");
    manager.ForgetFolder(product + L"\\");
    manager.ForgetFolder(du);
    const auto lines = log.lines();
    EXPECT_EQ(countContaining(lines, "erased"), 2);
    EXPECT_EQ(countContaining(lines, "InstallModelManager: erased product folder mapping for C:\\pkg\\dunit\\quenex.reports-4.0-core-nu\\"), 1);
    EXPECT_EQ(countContaining(lines, "InstallModelManager: erased du folder mapping for C:\\pkg\\dunit\\reports.common-4.0-core-nu"), 1);

    const auto reread = manager.GetProductModel(product);
    ASSERT_NE(reread, nullptr);
    EXPECT_NE(reread, productModel);
    EXPECT_EQ(reread->getId().w_str(), productModel->getId().w_str());
    EXPECT_NE(manager.GetDUModel(du, false), duModel);
}

TEST_F(InstallModelManagerTest, APackageIsLoadedInOneCall) {
    writeSeed(L"pkg2\\dunit\\good\\seed.xml", kSeed);
    writeSeed(L"pkg2\\dunit\\empty\\readme.txt", "not a seed");
    writeSeed(L"pkg2\\dunit\\note.txt", "a file, not a DU folder");
    InstallModelManager manager;
    testsupport::LogCapture log;
    const PackageModels models = LoadPackageModels(manager, L"C:\\pkg2");
    EXPECT_TRUE(models.products.empty());
    EXPECT_EQ(models.unreadableFolders, std::vector<std::wstring>{L"C:\\pkg2\\dunit\\empty\\"});
    EXPECT_TRUE(models.duIndex->hasDU(RevisionedID(L"x-4.0-core-nu,1")));
    EXPECT_EQ(models.duIndex->getDURootFolder(RevisionedID(L"x-4.0-core-nu,1")), L"C:\\pkg2\\dunit\\good\\");

    const PackageModels none = LoadPackageModels(manager, L"C:\\no\\package\\");
    EXPECT_TRUE(none.products.empty());
    EXPECT_TRUE(none.duIndex->isEmpty());
}

namespace {

/// A DU seed whose action declaration names the library "Plenko.dll"; `id` is the DU's core id.
std::string seedDeclaringAnAction(const std::string& id) {
    return R"(<duseed><deploymentUnit id=")" + id + R"(-4.0-core-nu" revision="1" schemaVersion="4" sizeInCache="1"/>
              <actionDeclaration id="Configure"><source name="Plenko.dll" type="sharedlib">
              <execute entryPoint="Configure"/></source></actionDeclaration><install/><uninstall/></duseed>)";
}

InstallModel::SeedText libraryOf(const std::shared_ptr<InstallModel::IDeploymentUnit>& du) {
    return du->getIAFData()->actionDeclarations.at(0)->getSourceName();
}

}  // namespace

TEST_F(InstallModelManagerTest, TheModelsOfOneManagerShareTheirTextsAndOutliveIt) {
    writeSeed(L"pkg\\a\\seed.xml", seedDeclaringAnAction("a"));
    writeSeed(L"pkg\\b\\seed.xml", seedDeclaringAnAction("b"));
    writeSeed(L"pkg\\broken\\seed.xml",
              R"(<duseed><deploymentUnit id="broken-4.0-core-nu" revision="1" sizeInCache="1"/>
                 <actionDeclaration id="Half"><source name="Plenko.dll" type="sharedlib"/></actionDeclaration>
                 <install><actionSequence/></install><uninstall/></duseed>)");
    std::shared_ptr<InstallModel::IDeploymentUnit> a;
    std::shared_ptr<InstallModel::IDeploymentUnit> b;
    {
        InstallModelManager manager;
        a = manager.GetDUModel(L"C:\\pkg\\a", true);
        // A seed refused half-way leaves nothing behind that a later read would see.
        EXPECT_THROW((void)manager.GetDUModel(L"C:\\pkg\\broken", true), DamagedSeedException);
        b = manager.GetDUModel(L"C:\\pkg\\b", true);
        ASSERT_TRUE(a && b);
        // One text for both DUs; another manager reads into storage of its own.
        EXPECT_EQ(libraryOf(a).get(), libraryOf(b).get());
        InstallModelManager other;
        const auto otherA = other.GetDUModel(L"C:\\pkg\\a", true);
        ASSERT_NE(otherA, nullptr);
        EXPECT_NE(libraryOf(otherA).get(), libraryOf(a).get());
        EXPECT_EQ(*libraryOf(otherA), L"Plenko.dll");
    }
    // The models keep what they were read into after their manager is gone.
    EXPECT_EQ(*libraryOf(a), L"Plenko.dll");
    EXPECT_EQ(a->getId().w_str(), L"a-4.0-core-nu,1");
    a.reset();
    EXPECT_EQ(*libraryOf(b), L"Plenko.dll");
    EXPECT_EQ(*b->getIAFData()->actionDeclarations.at(0)->getExecuteEntryPoint(), L"Configure");
}

// A DU folder the run copied (the install cache) answers with the source's model, read once,
// when asked for as the source was read; asked for otherwise, or forgotten, the copy is read.
TEST_F(InstallModelManagerTest, ACopiedFolderTakesTheSourcesModelWhenAskedAlike) {
    const char otherSeed[] = R"(<duseed><deploymentUnit id="x-4.0-core-nu" revision="2" schemaVersion="4" sizeInCache="1"/>
                               <install/><uninstall/></duseed>)";
    writeSeed(L"pkg\\du\\seed.xml", kSeed);
    writeSeed(L"pkg\\du\\assemblylist.xml", kList);
    // The "copies" hold another revision, so a model read from them shows it.
    for (const wchar_t* copy : {L"cache\\a\\seed.xml", L"cache\\b\\seed.xml", L"cache\\c\\seed.xml"}) writeSeed(copy, otherSeed);
    struct Case {
        const char* name;
        bool sourceSkipsList, copySkipsList, forget;
        bool adopted;
    };
    const Case cases[] = {
        {"read alike", false, false, false, true},
        {"both without the list", true, true, false, true},
        {"copy asked with the list", true, false, false, false},
        {"copy forgotten first", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallModelManager manager;
        const auto source = manager.GetDUModel(L"C:\\pkg\\du", c.sourceSkipsList);
        ASSERT_NE(source, nullptr);
        manager.AdoptCopiedDUFolder(L"C:\\pkg\\du\\", L"C:\\cache\\a\\");
        if (c.forget) manager.ForgetFolder(L"C:\\cache\\a");
        const auto copy = manager.GetDUModel(L"C:\\cache\\a", c.copySkipsList);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy == source, c.adopted);
        EXPECT_EQ(copy->getRevision(), c.adopted ? L"1" : L"2");
        EXPECT_EQ(manager.GetDUModel(L"C:\\cache\\a\\", !c.copySkipsList), copy);  // kept as any read model
    }
    // Nothing is adopted from a source without a model, nor over a copy read already.
    InstallModelManager manager;
    (void)manager.GetDUModel(L"C:\\nothing", false);
    manager.AdoptCopiedDUFolder(L"C:\\nothing", L"C:\\cache\\b");
    EXPECT_EQ(manager.GetDUModel(L"C:\\cache\\b", false)->getRevision(), L"2");
    const auto read = manager.GetDUModel(L"C:\\cache\\c", false);
    (void)manager.GetDUModel(L"C:\\pkg\\du", false);
    manager.AdoptCopiedDUFolder(L"C:\\pkg\\du", L"C:\\cache\\c");
    EXPECT_EQ(manager.GetDUModel(L"C:\\cache\\c", false), read);
}
