// LangPacksTest.cpp — language packs found in a copy of the sample package, in the user's
// selection, in an install state and in the manifest of an install root written through Nembra.
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/state/InstalledLangPacks.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/manifest/CurrentInstallState.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/InstallException.h>

#include <platform/HostPath.h>

#include "LogCapture.h"
#include "SourceTree.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using Codes = std::vector<std::wstring>;

// A language pack product has this id with only the locale changed, so for de it is
// quenex.reports-4.0-de-nu.
const ResolvedID kCoreProduct(L"quenex.reports-4.0-core-nu");

// The order in which a folder lists its entries is not fixed, so results read from disk are sorted
// before comparing. The list is taken by value and the caller's copy stays as it is.
Codes Sorted(Codes codes) {
    std::sort(codes.begin(), codes.end());
    return codes;
}

// Each test calls the builders it needs: MakePackage for lookups in a package folder, MakeManifest
// for lookups in an install root. Neither runs by itself, so a test can also start from nothing.
class LangPacksTest : public ::testing::Test {
protected:
    // A copy of the sample package at C:\pkg with language packs fr and ja added beside de.
    void MakePackage() {
        const fs::path pkg = platform::toHostPath(L"C:\\pkg");
        fs::create_directories(pkg);
        fs::copy(testsupport::samplePackageFolder(), pkg, fs::copy_options::recursive);
        // The added packs reuse the core product's seed unchanged. Only the folder names carry the
        // language, which is enough for the searches under test.
        const fs::path coreSeed = pkg / "dunit" / "quenex.reports-4.0-core-nu" / "product.seed.xml";
        for (const char* code : {"fr", "ja"}) {
            // For fr this is langs/fr/dunit/quenex.reports-4.0-fr-nu: the code appears twice, as
            // the folder below langs and as the locale in the product id.
            const fs::path folder = pkg / "langs" / code / "dunit" / (std::string("quenex.reports-4.0-") + code + "-nu");
            fs::create_directories(folder);
            fs::copy_file(coreSeed, folder / "product.seed.xml");
        }
        testsupport::writeFile(pkg / "langs" / "notes.txt", "not a language");
        // A folder with a localized DU but without the localized product is no language pack.
        fs::create_directories(pkg / "langs" / "it" / "dunit" / "reports.server-4.0-it-64");
        fs::copy_file(pkg / "langs" / "de" / "dunit" / "reports.server-4.0-de-64" / "seed.xml",
                      pkg / "langs" / "it" / "dunit" / "reports.server-4.0-it-64" / "seed.xml");
    }

    // A manifest at C:\root with the core product enabled, language packs de (enabled), fr
    // (disabled), the core product in another version (enabled) and DUs in core, de and fr.
    std::shared_ptr<IManifestDB> MakeManifest() {
        auto manifest = SqliteManifest::GetSqliteManifest(PathUtil::GetManifestPath(L"C:\\root\\"),
                                                          SqliteManifest::ManifestOpenType::OpenOrCreate, L"");
        EXPECT_NE(manifest, nullptr);
        // Uses the DU id as the entry id too, then looks the row up by it to get the key for the
        // enabled flag.
        const auto addEntry = [&](const std::wstring& du, int enabled) {
            manifest->AddInstallEntry({-1, du, L"Product", du, L"", L"Reports"});
            const auto rows = manifest->GetAllInstallEntries();
            const auto row = std::find_if(rows->begin(), rows->end(), [&](const auto& r) { return r.id == du; });
            manifest->AddInstallEntryPrime({row->pk, enabled});
        };
        addEntry(L"quenex.reports-4.0-core-nu", 1);
        addEntry(L"quenex.reports-4.0-de-nu", 1);
        addEntry(L"quenex.reports-4.0-fr-nu", 0);
        // This entry and the next are enabled, so only comparing their ids can rule them out: ja
        // differs in version, it in object model.
        addEntry(L"quenex.reports-5.0-ja-nu", 1);
        addEntry(L"quenex.reports-4.0-it-64", 1);
        for (const wchar_t* locale : {L"core", L"de", L"fr"}) {
            manifest->AddDU({-1, L"reports.server", L"4.0", locale, L"nu", L"1", 1});
        }
        return manifest;
    }

    testsupport::TempSystemRoot root;
};

TEST_F(LangPacksTest, PackageLanguagePacksAreFoldersWithTheLocalizedProductSeed) {
    MakePackage();
    testsupport::LogCapture log;
    // Both spellings of the base folder must give the same packs, with and without the trailing
    // backslash.
    for (const std::wstring base : {L"C:\\pkg", L"C:\\pkg\\"}) {
        EXPECT_EQ(Sorted(*LangPackUtil::GetLangPacksInInstaller(base, kCoreProduct)), (Codes{L"de", L"fr", L"ja"}));
    }
    // it holds only a localized DU, not the product; notes.txt is a file.
    EXPECT_EQ(log.count("looks not like a lang pack folder."), 4u);
    EXPECT_TRUE(log.contains("C:\\pkg\\langs\\it\\ looks not like a lang pack folder."));

    InstallModelManager manager;
    // The manager lives on the stack, so the shared pointer gets a deleter that does nothing; the
    // default one would call delete on it. The manager is declared first and therefore outlives
    // the pointer.
    const auto shared = std::shared_ptr<IInstallModelManager>(&manager, [](IInstallModelManager*) {});
    EXPECT_EQ(LangPackUtil::GetLangPackProductsInInstaller(L"C:\\pkg", kCoreProduct, shared).size(), 3u)
        << "a base folder without a trailing backslash finds langs too";
}

// A langs entry whose name reads as a path (Linux allows backslashes in names) must not lead
// the search, and what later uses the code (output folders, DU ids), out of the package.
TEST_F(LangPacksTest, ALangsEntryNamedLikeAPathIsNoLanguagePack) {
    MakePackage();
    const fs::path pkg = platform::toHostPath(L"C:\\pkg");
    // On the host this is one folder name. Read as a path below C:\pkg\langs, it goes into x, then
    // up to langs, pkg and C:\, and ends at C:\evil.
    const std::string name = "x\\..\\..\\..\\evil";
    fs::create_directories(pkg / "langs" / "x");
    fs::create_directories(pkg / "langs" / name);
    fs::create_directories(platform::toHostPath(L"C:\\evil\\dunit\\quenex.reports-4.0-x"));
    fs::create_directories(platform::toHostPath(L"C:\\evil-nu"));
    testsupport::writeFile(platform::toHostPath(L"C:\\evil-nu\\product.seed.xml"), "<product/>");
    // The path the unchecked name leads to does hold a product seed.
    ASSERT_FALSE(LangPackUtil::GetLangPackProductFolder(L"C:\\pkg\\langs\\x\\..\\..\\..\\evil\\",
                                                        LangPackUtil::GetLocalizedID(kCoreProduct, L"x\\..\\..\\..\\evil"))
                     .empty());
    testsupport::LogCapture log;
    EXPECT_EQ(Sorted(*LangPackUtil::GetLangPacksInInstaller(L"C:\\pkg", kCoreProduct)),
              (Codes{L"de", L"fr", L"ja"}));
    EXPECT_TRUE(log.contains("looks not like a lang pack folder."));
    InstallModelManager manager;
    const auto shared = std::shared_ptr<IInstallModelManager>(&manager, [](IInstallModelManager*) {});
    // The search for products must drop the same name as the search for codes, leaving de, fr and
    // ja.
    EXPECT_EQ(LangPackUtil::GetLangPackProductsInInstaller(L"C:\\pkg", kCoreProduct, shared).size(), 3u);
}

// The base folder exists but has no langs in it. Both searches answer with an empty list, and the
// first is also checked for its log line.
TEST_F(LangPacksTest, PackageWithoutLangsFolderHasNoLanguagePacks) {
    fs::create_directories(platform::toHostPath(L"C:\\empty"));
    testsupport::LogCapture log;
    EXPECT_TRUE(LangPackUtil::GetLangPacksInInstaller(L"C:\\empty", kCoreProduct)->empty());
    EXPECT_TRUE(log.contains("LangPackUtil: No lang packs in current installer"));
    InstallModelManager manager;
    EXPECT_TRUE(LangPackUtil::GetLangPackProductsInInstaller(
                    L"C:\\empty", kCoreProduct, std::shared_ptr<IInstallModelManager>(&manager, [](auto*) {}))
                    .empty());
}

// Semicolon, comma, blank and tab all separate codes. Codes holding other characters, such as a
// slash or a quote, are dropped with one error each, and the codes around them are kept.
TEST(LangPackSelectionTest, SelectionSplitsAtAnySeparatorAndSkipsCodesThatAreNotPlain) {
    struct Case {
        const wchar_t* value;
        Codes expected;
        int errors;
    };
    // Empty pieces between separators vanish without an error. Repeated codes are kept as given,
    // order included, and the hyphen and underscore are allowed. In the last case ..\x, fr/y and
    // it'--  are refused, which gives the 3 errors, while de and fr survive.
    const Case cases[] = {
        {L";de,,fr\tja ", {L"de", L"fr", L"ja"}, 0},
        {L" ;,\t", {}, 0},
        {L"de de", {L"de", L"de"}, 0},
        {L"pt-BR,zh_CN", {L"pt-BR", L"zh_CN"}, 0},
        {L"de;..\\x;fr/y;it'--;fr", {L"de", L"fr"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
        // A new capture for each case starts the error count at zero.
        testsupport::LogCapture log;
        EXPECT_EQ(*LangPackUtil::ParseSelectedLangPacks(c.value), c.expected);
        EXPECT_EQ(log.errorCount(), c.errors);
    }
}

// Works from the state's install entries, where being enabled decides. The next test asks the
// manifest instead and uses another condition.
TEST_F(LangPacksTest, InstalledLanguagePacksOfAnInstallState) {
    auto manifest = MakeManifest();
    const auto state = CurrentInstallState::GetCurrentInstallState(manifest, L"C:\\root\\InstallData\\InstallCache\\");
    // fr is disabled; ja is another version, it another object model; core is the product.
    EXPECT_EQ(*LangPackUtil::GetInstalledLangPacksFromState(state, kCoreProduct.w_str()), Codes{L"de"});
}

TEST_F(LangPacksTest, InstalledLanguagePacksOfAManifestNeedTheirCachedProductFolder) {
    // The returned pointer is dropped at once; only the file on disk is wanted, since the lookup
    // opens it by path.
    MakeManifest().reset();
    // Only fr gets a cached product folder, so fr is found although its entry is disabled, and de
    // is not found although its entry is enabled. This is the reverse of the result from the
    // state.
    fs::create_directories(platform::toHostPath(L"C:\\root\\InstallData\\InstallCache\\quenex.reports-4.0-fr-nu"));
    EXPECT_EQ(*LangPackUtil::GetInstalledLangPacksFromManifest(L"C:\\root\\", kCoreProduct.w_str()), Codes{L"fr"});
    EXPECT_EQ(*LangPackUtil::GetInstalledLangPacksFromManifest(L"C:\\root", kCoreProduct.w_str()), Codes{L"fr"});
}

// A root without a manifest is a normal case: an empty list, a log line and nothing created on
// disk.
TEST_F(LangPacksTest, InstallRootWithoutManifestHasNoLanguagePacksAndGetsNoFile) {
    fs::create_directories(platform::toHostPath(L"C:\\bare"));
    testsupport::LogCapture log;
    EXPECT_TRUE(LangPackUtil::GetInstalledLangPacksFromManifest(L"C:\\bare\\", kCoreProduct.w_str())->empty());
    EXPECT_TRUE(log.contains("No manifest at the install root"));
    EXPECT_FALSE(fs::exists(platform::toHostPath(L"C:\\bare\\InstallData")));

    // A damaged file where the manifest should be is an error, not an empty answer.
    testsupport::writeFile(platform::toHostPath(L"C:\\bad\\InstallData\\Nembra.sqlite"), "not a database at all");
    EXPECT_THROW(LangPackUtil::GetInstalledLangPacksFromManifest(L"C:\\bad\\", kCoreProduct.w_str()), InstallException);
}

// Backslashes at the end of the root and at the start of the rest are merged into one.
TEST(InstallRootPathTest, OneSeparatorBetweenRootAndWhatFollows) {
    struct Case {
        const wchar_t* root;
        const wchar_t* rest;
        const wchar_t* expected;
    };
    // In the third case two trailing backslashes meet a leading one and still give a single
    // separator, while the backslash at the very end is kept. With an empty root the rest comes
    // back unchanged, with nothing put in front.
    const Case cases[] = {
        {L"C:\\root", L"InstallData", L"C:\\root\\InstallData"},
        {L"C:\\root\\", L"InstallData", L"C:\\root\\InstallData"},
        {L"C:\\root\\\\", L"\\InstallData\\", L"C:\\root\\InstallData\\"},
        {L"", L"langs\\", L"langs\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathUtil::JoinPath(c.root, c.rest), c.expected);
    }
    EXPECT_EQ(PathUtil::GetManifestPath(L"C:\\root"), L"C:\\root\\InstallData\\Nembra.sqlite");
    EXPECT_EQ(PathUtil::GetManifestPath(L"C:\\root\\"), L"C:\\root\\InstallData\\Nembra.sqlite");
}

}  // namespace

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/SelectedLangPacks.h>

namespace {

TEST(LangPackSelectionTest, SelectionIsReadFromTheInstallDatasBank) {
    const auto installData = std::make_shared<InstallData>(L"C:\\engine\\", L"D:\\boot\\", nullptr);
    testsupport::LogCapture log;
    // Before the property is set, the answer is an empty list and not a null pointer, along with a
    // log line naming the property.
    EXPECT_TRUE(LangPackUtil::GetSelectedLangPacks(installData)->empty());
    EXPECT_TRUE(log.contains("Couldn't get selected lang pack list from property bank under property id: _$SelectedLanguagePacks"));
    // The same install data is asked again, so the selection is looked up in the bank on each call
    // and not remembered from the first one.
    installData->GetPropBank()->setValue(L"_$SelectedLanguagePacks", L"de;fr");
    EXPECT_EQ(*LangPackUtil::GetSelectedLangPacks(installData), (std::vector<std::wstring>{L"de", L"fr"}));
}

}  // namespace
