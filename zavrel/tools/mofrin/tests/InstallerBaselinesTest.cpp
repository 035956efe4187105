// InstallerBaselinesTest.cpp — installer discovery, the product ids of installer folders and the
// baseline rules, on installer folders under a temporary system root; the translation files and
// the product language DU's references.
#include <zavrel/tools/mofrin/InstallerBaselines.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>
#include <zavrel/tools/oemparser/ProductSeedTransforms.h>

#include <OutputCapture.h>
#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>
#include <TextShape.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class InstallerBaselinesTest : public ::testing::Test {
public:
    // The level outlives the fixture object, so TearDown has to put it back to info. A test that
    // checks an info message must raise the level itself.
    void SetUp() override { setConsoleLogLevel(L"error"); }
    void TearDown() override { setConsoleLogLevel(L"info"); }

    fs::path host(const std::string& relative) const { return root_.path() / "drives" / "c" / relative; }

    // An installer folder: setup.ini naming the product, setup.exe, zavrel, and the product DU's
    // seed with the given type attribute (none when empty) and revision.
    void writeInstaller(const std::string& relative, const std::string& productId, const std::string& revision,
                        const std::string& productType = "") {
        const fs::path folder = host(relative);
        testsupport::writeFile(folder / "setup.ini", "PRODUCT=" + productId + "\n");
        testsupport::writeFile(folder / "setup.exe", "MZ");
        fs::create_directories(folder / "zavrel");
        // The seed's folder carries the same id as PRODUCT in setup.ini, which is how the id leads
        // to the seed. Writing a second id into an existing folder replaces setup.ini but leaves
        // the first id's dunit folder in place.
        writeSeed(folder / "dunit" / productId / "product.seed.xml", productId, revision, productType);
    }
    static void writeSeed(const fs::path& file, const std::string& id, const std::string& revision,
                          const std::string& productType) {
        // A full product gets no productType attribute at all, not an empty one.
        testsupport::writeFile(file, "<productSeed><product id=\"" + id + "\" revision=\"" + revision + "\"" +
                                         (productType.empty() ? "" : " productType=\"" + productType + "\"") +
                                         "/></productSeed>");
    }
    // The id is fixed, so full installers written this way differ only in folder and revision.
    void writeFull(const std::string& relative, const std::string& revision) {
        writeInstaller(relative, "quenex.reports-4.0-core-nu", revision);
    }
    void writePatch(const std::string& relative, const std::string& version, const std::string& revision) {
        writeInstaller(relative, "quenex.reportspatch-" + version + "-core-nu", revision, "patch");
    }
    BaselineList baselines(const PathList& candidates, const std::string& patchVersion = "4.0.2.3") {
        return findBaselineInstallers(
            L"C:\\pkg\\", ResolvedID(L"quenex.reportspatch-" + std::wstring(patchVersion.begin(), patchVersion.end()) + L"-core-nu"),
            candidates, ResolvedID(L"quenex.reports-4.0-core-nu"));
    }

    testsupport::TempSystemRoot root_;
    // Sets the retry wait to zero for the lifetime of the fixture, so that repeated attempts on
    // missing folders do not slow the tests.
    testsupport::ScopedEnvironmentVariable shortWaits_{"ZAVREL_SETUP_INI_RETRY_MS", "0"};
};

TEST_F(InstallerBaselinesTest, FindInstallersReportsInstallerFoldersWithoutDescending) {
    writeFull("base/b", "14.0.1.1");
    writeFull("base/a", "14.0.1.2");
    writeFull("base/a/inner", "14.0.1.3");  // inside an installer: never searched
    testsupport::writeFile(host("base/a/extra.txt"), "other content");
    writeFull("base/c/deeper", "14.0.1.4");
    writeFull("base/d", "14.0.1.5");
    fs::rename(host("base/d/setup.exe"), host("base/d/Setup.exe"));  // the names are exact
    fs::create_directory_symlink(host("base"), host("base/c/loop"));  // a link is never followed

    // Of the five folders written with writeFull directly or deeper below base, inner is hidden by
    // its parent a, and d no longer counts once its setup.exe has another case. Folder c is no
    // installer itself, so the search goes on into it and finds deeper. The paths come back in
    // Windows form with a closing backslash.
    const auto found = findInstallers(L"C:\\base");
    EXPECT_EQ(*found, (PathList{L"C:\\base\\a\\", L"C:\\base\\b\\", L"C:\\base\\c\\deeper\\"}));

    // The message about a missing base is an info message on standard output, which the level from
    // SetUp would suppress. The result is still a valid pointer to an empty list, not null.
    setConsoleLogLevel(L"info");
    testsupport::OutputCapture out(testsupport::OutputCapture::StandardOutput);
    EXPECT_TRUE(findInstallers(L"C:\\missing")->empty());
    EXPECT_EQ(testsupport::occurrences(out.finish(), "findInstallers(): base path for search is not a directory: C:\\missing"),
              5u)
        << "five attempts";
}

// The type is known only together with a revision: without exactly one product element that has a
// non-empty revision, both answers are the undetermined ones. The revision's shape is not checked
// at this stage, so a plain 1 passes.
TEST_F(InstallerBaselinesTest, ProductTypeAndRevisionOfASeed) {
    struct Case {
        const char* name;
        std::string seed;
        std::int32_t type;
        std::wstring revision;
    };
    const std::vector<Case> cases{
        {"full", "<s><product revision=\"14.0.1.1\"/></s>", FullProductType, L"14.0.1.1"},
        {"patch", "<s><product productType=\"patch\" revision=\"14.0.1.2\"/></s>", PatchProductType, L"14.0.1.2"},
        {"Patch in other case is a full product", "<s><product productType=\"Patch\" revision=\"1\"/></s>",
         FullProductType, L"1"},
        {"no revision", "<s><product/></s>", UndeterminedProductType, L""},
        {"empty revision", "<s><product revision=\"\"/></s>", UndeterminedProductType, L""},
        {"two products", "<s><product revision=\"1\"/><product revision=\"2\"/></s>", UndeterminedProductType, L""},
        {"no XML", "<s><product", UndeterminedProductType, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(host("seed.xml"), c.seed);
        // The same file is overwritten for each case, so a case sees only its own seed.
        const auto [type, revision] = GetInstallerProductTypeAndRevision(L"C:\\seed.xml");
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(revision, c.revision);
    }
}

TEST_F(InstallerBaselinesTest, ParseFourDottedNumbers) {
    EXPECT_EQ(parseFourDottedNumbers(L"14.0.2.900"), (std::vector<int>{14, 0, 2, 900}));
    // Empty pieces between dots are dropped before the numbers are counted, so the doubled dot
    // still leaves four.
    EXPECT_EQ(parseFourDottedNumbers(L"4..0.1.2"), (std::vector<int>{4, 0, 1, 2}));
    // An empty vector is the sign of failure. The last text has four pieces, but 99999999999 does
    // not fit into a 32-bit int.
    for (const wchar_t* bad : {L"1.2.3", L"1.2.3.4.5", L"1.2.x.4", L"", L"1.2.3.99999999999"})
        EXPECT_TRUE(parseFourDottedNumbers(bad).empty()) << bad;
}

TEST_F(InstallerBaselinesTest, FindProductAndPatchIdsOfAnInstaller) {
    writePatch("patch", "4.0.2.3", "14.0.2.900");
    // Adds the seed of the product being patched next to the patch's own seed. The expected result
    // lists it under patchedProducts and keeps the patch itself out of that set.
    writeSeed(host("patch/dunit/quenex.reports-4.0-core-nu/product.seed.xml"), "quenex.reports-4.0-core-nu", "14.0.2.1", "");
    const auto info = findProductAndPatchIds(L"C:\\patch\\");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->productType, PatchProductType);
    // The text form of an id found in an installer joins the product id and the seed's revision
    // with a comma.
    EXPECT_EQ(info->productId.w_str(), L"quenex.reportspatch-4.0.2.3-core-nu,14.0.2.900");
    ASSERT_EQ(info->patchedProducts.size(), 1u);
    EXPECT_EQ(info->patchedProducts.begin()->w_str(), L"quenex.reports-4.0-core-nu,14.0.2.1");

    // A full installer carrying another product's seed is no patch: refused.
    writeFull("full", "14.0.1.1");
    writeSeed(host("full/dunit/quenex.other-4.0-core-nu/product.seed.xml"), "quenex.other-4.0-core-nu", "1", "");
    EXPECT_EQ(findProductAndPatchIds(L"C:\\full\\"), nullptr);
    // setup.ini's id must be a resolved id naming a folder inside dunit.
    for (const char* id : {"quenex.reports-4.0-core", "..\\..\\x-4.0-core-nu", "a/../../b-1-core-nu"}) {
        // Restores a complete installer on each pass, so that the PRODUCT line replaced next is
        // the only reason for the refusal. The first id lacks the last part, -nu, and the other
        // two contain path steps leading out of dunit.
        writeInstaller("odd", "quenex.reports-4.0-core-nu", "1");
        testsupport::writeFile(host("odd/setup.ini"), std::string("PRODUCT=") + id + "\n");
        EXPECT_EQ(findProductAndPatchIds(L"C:\\odd\\"), nullptr) << id;
    }
}

TEST_F(InstallerBaselinesTest, BaselineRules) {
    writeFull("f/1401", "14.0.1.100");
    writeFull("f/1402", "14.0.2.200");
    writeFull("f/1300", "13.0.0.1");
    writeFull("f/1200", "12.5.0.1");
    writeFull("f/1500", "15.0.0.1");
    writePatch("p/4020", "4.0.2.0", "14.0.2.50");
    writePatch("p/other", "4.0.1.0", "14.0.1.50");
    const std::wstring f1401 = L"C:\\f\\1401\\", f1402 = L"C:\\f\\1402\\", f1300 = L"C:\\f\\1300\\",
                       f1200 = L"C:\\f\\1200\\", f1500 = L"C:\\f\\1500\\", p4020 = L"C:\\p\\4020\\";
    struct Case {
        const char* name;
        std::string version, revision;
        PathList candidates;
        BaselineList expected;
    };
    // One empty set stands for a failed search and must not be confused with the plain empty list
    // expected where no candidate fits.
    const BaselineList error{BaselineSet{}};
    const std::vector<Case> cases{
        {"rule C finds the full installer of the same minor", "4.0.2.3", "14.0.2.900", {f1401, f1402}, {{f1402}}},
        {"rule C falls back to rule B with the patch installer", "4.0.2.3", "14.0.2.900",
         {f1401, f1300, f1200, f1500, p4020}, {{f1401, p4020}, {f1200, p4020}, {f1300, p4020}}},
        {"rule C without either", "4.0.2.3", "14.0.2.900", {f1401, f1300}, {}},
        {"rule A takes every older major", "4.0.0.0", "14.0.0.5", {f1401, f1300, f1200, f1500}, {{f1200}, {f1300}}},
        {"rule B", "4.0.2.0", "14.0.2.5", {f1401, f1402, f1300}, {{f1401}, {f1300}}},
        {"version and revision differ", "4.0.2.3", "15.0.2.1", {f1401}, error},
        {"no full installer", "4.0.2.3", "14.0.2.900", {p4020}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dunit folder is named after the patch version, so without this the previous case's
        // seed would remain beside the new one and be read as part of the package.
        fs::remove_all(host("pkg"));
        writePatch("pkg", c.version, c.revision);
        EXPECT_EQ(baselines(c.candidates, c.version), c.expected);
    }

    // Rule A visits every key: one that is no four numbers fails the whole search.
    writeFull("f/bad", "14.0.x.1");
    fs::remove_all(host("pkg"));
    writePatch("pkg", "4.0.0.0", "14.0.0.5");
    testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
    EXPECT_EQ(baselines({f1300, L"C:\\f\\bad\\"}, "4.0.0.0"), error);
    EXPECT_EQ(testsupport::occurrences(err.finish(),
                                       "Expecting four dotted numbers in revision: 14.0.x.1 from installer path: C:\\f\\bad\\"),
              1u);
}

TEST_F(InstallerBaselinesTest, BaselineSearchOfOtherPackages) {
    writeFull("f/1401", "14.0.1.100");
    writeFull("f/1401b", "14.0.1.100");
    // A full package has no baselines and reads no candidate.
    writeFull("pkg", "14.0.2.1");
    // The candidate does not exist, yet the answer is the empty list and not the error list. The
    // last check of this test shows that a patch package fails on such a candidate.
    EXPECT_EQ(baselines({L"C:\\nothing\\"}), BaselineList{});
    fs::remove_all(host("pkg"));

    writePatch("pkg", "4.0.1.3", "14.0.1.9");
    EXPECT_EQ(baselines({L"C:\\f\\1401\\", L"C:\\f\\1401b\\"}, "4.0.1.3"), (BaselineList{{L"C:\\f\\1401b\\"}}))
        << "a later installer with the same revision replaces the earlier";
    EXPECT_EQ(findBaselineInstallers(L"C:\\pkg\\", ResolvedID(), {}, ResolvedID(L"quenex.reports-4.0-core-nu")),
              BaselineList{BaselineSet{}})
        << "a patch package without clonePatchProduct";
    // The version matches the package and only the product name differs, which is enough to fail
    // the search.
    EXPECT_EQ(findBaselineInstallers(L"C:\\pkg\\", ResolvedID(L"quenex.other-4.0.1.3-core-nu"), {},
                                     ResolvedID(L"quenex.reports-4.0-core-nu")),
              BaselineList{BaselineSet{}})
        << "another patch product";
    EXPECT_EQ(baselines({L"C:\\missing\\"}, "4.0.1.3"), BaselineList{BaselineSet{}}) << "an unreadable candidate";
}

TEST_F(InstallerBaselinesTest, TranslationFilesAndLanguageDUReferences) {
    const fs::path uitext = host("du/setup.ui.framework/uitext");
    for (const char* name : {"reports/product.lang_de.uitext.xml", "reports/product.lang_de.uitext.xml.bak",
                             "reports/de.uitext.xml", "framework/fw.uitext.xml", "framework/fw.xml"})
        testsupport::writeFile(uitext / name, "<strings><string id=\"a\">x</string></strings>");
    // From the product's folder only the file with a lang_ part and the exact .uitext.xml ending
    // is taken. The framework folder is read as well, whichever product is named, and its files
    // need no language part. The product's files come first.
    EXPECT_EQ(getTranslationFiles(L"reports", L"C:\\du\\"),
              (std::vector<std::wstring>{L"C:\\du\\setup.ui.framework\\uitext\\reports\\product.lang_de.uitext.xml",
                                         L"C:\\du\\setup.ui.framework\\uitext\\framework\\fw.uitext.xml"}));
    EXPECT_TRUE(getTranslationFiles(L"reports", L"C:\\nothing\\").empty());

    testsupport::writeFile(host("lang/product.seed.xml"),
                           "<productSeed><requiredDeploymentUnit ref=\"quenex.reports-4.0-core\"/>"
                           "<requiredDeploymentUnit ref=\"Quenex.Reports-4.0-core\"/>"
                           "<requiredDeploymentUnit ref=\"other-4.0-core\"/></productSeed>");
    // Replaces the references equal to the first id by the last one and writes the seed back to
    // the same file. The second reference differs only in case and has to survive, as does the
    // unrelated third.
    EXPECT_TRUE(updateDUReferenceInProductLangDU(RefID(L"quenex.reports-4.0-core"), L"C:\\lang\\product.seed.xml",
                                                 RefID(L"product.acme-4.0-core")));
    const std::string seed = testsupport::readFile(host("lang/product.seed.xml"));
    EXPECT_NE(seed.find("ref=\"product.acme-4.0-core\""), std::string::npos);
    EXPECT_NE(seed.find("ref=\"Quenex.Reports-4.0-core\""), std::string::npos) << "the comparison is exact";
    EXPECT_NE(seed.find("ref=\"other-4.0-core\""), std::string::npos);
    // A seed that cannot be read is answered with false.
    EXPECT_FALSE(updateDUReferenceInProductLangDU(RefID(L"a-4.0-core"), L"C:\\lang\\missing.xml", RefID(L"b-4.0-core")));
}

}  // namespace
