// LangPackUtilTest.cpp — DU folder roots, language-pack ids and language lists.
#include <zavrel/core/model/LangPackUtil.h>

#include "model/Product.h"

#include <platform/HostPath.h>

#include "TempSystemRoot.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// googletest builds a new fixture object for each test, so root is constructed before the test
// body runs and destroyed after it.
class LangPackUtilTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
};

TEST_F(LangPackUtilTest, DUFolderRootPrefersTheInstallCache) {
    // Only the package folder exists at first, so the next checks see the answer without an
    // install cache. The order matters: the cache folder made further down changes the result for
    // the same arguments.
    fs::create_directories(platform::toHostPath(L"C:\\pkg"));
    EXPECT_EQ(LangPackUtil::GetDUFolderRoot(L"de", L"C:\\pkg"), L"C:\\pkg\\langs\\de\\dunit\\");
    // An empty language leaves out the langs part, and a trailing backslash on the package path is
    // not doubled.
    EXPECT_EQ(LangPackUtil::GetDUFolderRoot(L"", L"C:\\pkg\\"), L"C:\\pkg\\dunit\\");
    EXPECT_FALSE(LangPackUtil::HasInstallCache(L"C:\\pkg"));

    // A file of that name is no install cache folder.
    testsupport::writeFile(platform::toHostPath(L"C:\\file\\InstallData\\InstallCache"), "");
    EXPECT_FALSE(LangPackUtil::HasInstallCache(L"C:\\file"));

    fs::create_directories(platform::toHostPath(L"C:\\pkg\\InstallData\\InstallCache"));
    EXPECT_TRUE(LangPackUtil::HasInstallCache(L"C:\\pkg"));
    // With the cache folder present the language no longer matters: de and the empty language give
    // the same root.
    EXPECT_EQ(LangPackUtil::GetDUFolderRoot(L"de", L"C:\\pkg"), L"C:\\pkg\\InstallData\\InstallCache\\");
    EXPECT_EQ(LangPackUtil::GetDUFolderRoot(L"", L"C:\\pkg\\"), L"C:\\pkg\\InstallData\\InstallCache\\");
}

TEST_F(LangPackUtilTest, ProductFolderNeedsItsProductSeedFile) {
    const ResolvedID id(L"prod.lp-4.0-de-nu");
    // A missing seed file is reported as an empty path.
    EXPECT_EQ(LangPackUtil::GetLangPackProductFolder(L"C:\\pkg", id), L"");
    // Makes a folder with the seed file's name, along with its parent folders, so the name exists
    // but is no file.
    fs::create_directories(platform::toHostPath(L"C:\\pkg\\dunit\\prod.lp-4.0-de-nu\\product.seed.xml"));
    EXPECT_EQ(LangPackUtil::GetLangPackProductFolder(L"C:\\pkg", id), L"") << "a folder is not the seed file";
    // The folder has to go before a file can be written at the same path; its parent stays.
    fs::remove(platform::toHostPath(L"C:\\pkg\\dunit\\prod.lp-4.0-de-nu\\product.seed.xml"));
    testsupport::writeFile(platform::toHostPath(L"C:\\pkg\\dunit\\prod.lp-4.0-de-nu\\product.seed.xml"), "<productSeed/>");
    EXPECT_EQ(LangPackUtil::GetLangPackProductFolder(L"C:\\pkg", id), L"C:\\pkg\\dunit\\prod.lp-4.0-de-nu\\");
}

TEST(LangPackUtil, LocalizedIdKeepsEverythingButTheLocale) {
    // The locale is the part after the version, here core, and the 64 behind it is kept.
    EXPECT_EQ(LangPackUtil::GetLocalizedID(ResolvedID(L"x-4.0-core-64"), L"de").w_str(), L"x-4.0-de-64");
    // The language is given as JA and comes out in lower case.
    EXPECT_EQ(LangPackUtil::GetLocalizedID(ResolvedID(L"a.b-5.1-fr-32"), L"JA").w_str(), L"a.b-5.1-ja-32");
}

TEST(LangPackUtil, CoreLocaleIsACoreProduct) {
    // A null product is a valid argument and simply counts as not core.
    EXPECT_FALSE(LangPackUtil::IsCoreLocale(nullptr));
    auto product = std::make_shared<InstallModel::Product>();
    product->setType(L"core");
    EXPECT_TRUE(LangPackUtil::IsCoreLocale(product));
    product->setType(L"langpack");
    EXPECT_FALSE(LangPackUtil::IsCoreLocale(product));
    // The type is compared with its letter case, so Core is not core.
    product->setType(L"Core");
    EXPECT_FALSE(LangPackUtil::IsCoreLocale(product));
}

TEST(LangPackUtil, SplitsAtAnyDelimiter) {
    // A piece ends at a delimiter or at the end of the text, but an empty rest is dropped. So
    // "a,b," gives two pieces, "," gives one empty piece and an empty text gives none, while empty
    // pieces at the front or in the middle are kept.
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L"a,b;c", {L"a", L"b", L"c"}},
        {L"a,,b", {L"a", L"", L"b"}},
        {L"a,b,", {L"a", L"b"}},
        {L",a", {L"", L"a"}},
        {L",", {L""}},
        {L"", {}},
        {L"de", {L"de"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << fs::path(c.text).string());
        // The list starts with an entry to show that the split appends to it and does not clear it
        // first.
        std::vector<std::wstring> pieces{L"kept"};
        LangPackUtil::SplitByAnyOf(pieces, c.text, L",;");
        std::vector<std::wstring> expected{L"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(pieces, expected);
    }
    EXPECT_TRUE(LangPackUtil::IsAnyOf(L';', L",;"));
    // An empty delimiter set matches no character.
    EXPECT_FALSE(LangPackUtil::IsAnyOf(L'a', L""));
}

}  // namespace
