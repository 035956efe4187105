// MofrinProcessTest.cpp — the program Mofrin run as a child process under a temporary system
// root: full and update packages generated and validated against none, one and several
// baselines, the generated package loaded back by the engine, and every failure ending with its
// message and exit code.
#include "MofrinTestPackages.h"

#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/PackageModels.h>
#include <zavrel/core/state/FeatureStatesFromDelta.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>

#include <ScopedEnvironmentVariable.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

namespace fs = std::filesystem;
using namespace mofrintest;

namespace {

class MofrinProcessTest : public ::testing::Test {
public:
    fs::path host(const std::string& relative) const { return hostOf(root_, relative); }
    void writeDescription(const std::string& text) { testsupport::writeFile(host("oem.xml"), text); }

    MofrinRun run(const std::string& package, const std::string& action = "generate",
                  const std::string& baselinePath = "", std::vector<std::string> more = {}) {
        std::vector<std::string> arguments{"action=" + action, "xml=C:\\oem.xml", "packageDir=C:\\" + package,
                                           "outputDir=C:\\out"};
        if (!baselinePath.empty()) arguments.push_back("baselinePath=" + baselinePath);
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runMofrin(root_, arguments);
    }

    // Every file of the root outside the given folders: what a run may not have written.
    std::set<std::string> filesOutside(const std::set<std::string>& allowed) const {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
            const std::string relative = fs::relative(entry.path(), root_.path()).string();
            bool inside = false;
            for (const auto& folder : allowed) inside = inside || relative.rfind(folder, 0) == 0;
            if (!inside && entry.is_regular_file()) files.insert(relative);
        }
        return files;
    }

    testsupport::TempSystemRoot root_;
    testsupport::ScopedEnvironmentVariable shortWaits_{"ZAVREL_SETUP_INI_RETRY_MS", "1"};
};

std::set<std::wstring> productIds(const PackageModels& models) {
    std::set<std::wstring> ids;
    for (const auto& entry : models.products) ids.insert(entry.product->getId().GetResolvedID().w_str());
    return ids;
}

std::set<std::wstring> featureIds(const std::shared_ptr<InstallModel::IProduct>& product) {
    std::set<std::wstring> ids;
    const auto features = InstallModelHelper::GetAllFeatures(product->getRootFeature());
    for (const auto& feature : *features) ids.insert(feature->getId());
    return ids;
}

std::string productCodeOf(const fs::path& msi) {
    for (const auto& row : testsupport::exportRows(msi, "Property"))
        if (row.at(0) == "ProductCode") return row.at(1);
    return "";
}

// A full package generated without baselines loads back as the clone: the new product id in
// setup.ini and the seed, the removed feature gone, the ARP DU renamed with a new MSI product
// code, the kept language pack under its new id, and an install state the engine computes.
TEST_F(MofrinProcessTest, FullPackageGeneratesAProductTheEngineLoadsAsTheClone) {
    writeFullPackage(host("pkg"), "4.0.1.0", true);
    writeDescription(description());
    const auto result = run("pkg");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.printed("** Mofrin finished. **"));
    EXPECT_TRUE(result.printed("[Info] 95% copied"));
    EXPECT_FALSE(result.printed("100% copied"));
    EXPECT_TRUE(result.printed("Language Packs detected: de"));

    EXPECT_EQ(testsupport::readFile(host("out/setup.ini")), "[Setup]\nPRODUCT=product.acme-4.0-core-nu\n");
    EXPECT_EQ(testsupport::readFile(host("out/setup.exe")), "MZ");
    auto manager = std::make_shared<InstallModelManager>();
    const PackageModels models = LoadPackageModels(*manager, L"C:\\out\\");
    EXPECT_EQ(productIds(models), (std::set<std::wstring>{L"product.acme-4.0-core-nu", L"product.acme-4.0-de-nu"}));
    EXPECT_TRUE(models.unreadableFolders.empty());
    const auto product = manager->GetProductModel(L"C:\\out\\dunit\\product.acme-4.0-core-nu\\");
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(featureIds(product), (std::set<std::wstring>{L"reports", L"reports.server"}));
    for (const char* du : {"product.acme.arp-4.0-core-nu", "quenex.reports.shortcut-4.0-core-nu",
                           "reports.server-4.0-core-64", "reports.common-4.0-core-nu", "setup.core-4.0-core-nu"})
        EXPECT_TRUE(fs::exists(host("out/dunit") / du / "seed.xml")) << du;
    EXPECT_FALSE(fs::exists(host("out/dunit/quenex.reports.arp-4.0-core-nu")));
    EXPECT_FALSE(fs::exists(host("out/dunit/reports.server-4.0-core-32"))) << "the product installs the 64-bit server";
    EXPECT_TRUE(fs::exists(host("out/langs/de/dunit/reports.common-4.0-de-nu/seed.xml")));
    const std::string newCode = productCodeOf(host("out/dunit/product.acme.arp-4.0-core-nu/content.msi"));
    EXPECT_EQ(newCode.size(), 38u);
    EXPECT_NE(newCode, kArpProductCode);
    EXPECT_EQ(productCodeOf(host("pkg/dunit/quenex.reports.arp-4.0-core-nu/content.msi")), kArpProductCode);

    const auto target = FeatureUtil::CalculateTargetProcessedInstallState(
        product, EmptyInstallState::GetProcessedInstallState(), L"C:\\out\\", manager, true, false);
    ASSERT_NE(target, nullptr);
    std::set<std::wstring> dus;
    const auto revisioned = target->GetRevisionedDUIds();
    for (const auto& du : *revisioned) dus.insert(du.GetResolvedID().w_str());
    EXPECT_EQ(dus.count(L"product.acme.arp-4.0-core-nu"), 1u);
    EXPECT_EQ(dus.count(L"reports.common-4.0-de-nu"), 1u);
    EXPECT_EQ(dus.count(L"quenex.reports.arp-4.0-core-nu"), 0u);
    EXPECT_EQ(filesOutside({"drives/c/out", "drives/c/pkg", "drives/c/oem.xml", "mofrin-output.txt"}),
              std::set<std::string>{});
}

// The sample install package as the build lays it out (its German language pack included)
// generates without a single error line: its product folder is no DU, and the language pack's
// DU is found and copied beside the re-branded language pack.
TEST_F(MofrinProcessTest, TheBuiltSamplePackageGeneratesWithoutAnError) {
    const fs::path built = testprograms::buildFolder().parent_path() / "packages" / "Sample";
    ASSERT_TRUE(fs::is_directory(built)) << built;
    fs::create_directories(host("pkg"));
    fs::copy(built, host("pkg"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    writeDescription(description());
    const auto result = run("pkg");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.printed("** Mofrin finished. **")) << result.output;
    EXPECT_TRUE(result.printed("Language Packs detected: de")) << result.output;
    EXPECT_FALSE(result.printed("[Error]")) << result.output;
    EXPECT_FALSE(result.printed("Error when parsing model from folder")) << result.output;
    EXPECT_TRUE(fs::exists(host("out/langs/de/dunit/reports.server-4.0-de-64/reports.server.de.msi")));
    EXPECT_TRUE(fs::exists(host("out/langs/de/dunit/product.acme-4.0-de-nu/product.seed.xml")));
    InstallModelManager manager;
    EXPECT_TRUE(LoadPackageModels(manager, L"C:\\out\\").unreadableFolders.empty());
}

// A language include list without the package's language pack: the pack is skipped, the code
// no pack offers is reported, and the run still succeeds.
TEST_F(MofrinProcessTest, LanguageIncludeListSelectsLanguagePacks) {
    writeFullPackage(host("pkg"));
    writeDescription(replaced(description(), "<languageIncludeList value=\"de\"/>", "<languageIncludeList value=\"fr\"/>"));
    const auto result = run("pkg");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.printed("[Error] Lang code in language include list not detected as an installer lang pack: fr"));
    EXPECT_TRUE(result.printed("** Processing lang pack: de **"));
    EXPECT_TRUE(result.printed("[Info] Lang pack skipped as it is not specified in language include list."));
    EXPECT_FALSE(fs::exists(host("out/langs/de")));
    EXPECT_TRUE(fs::exists(host("out/dunit/product.acme-4.0-core-nu/product.seed.xml")));
}

// A validate run changes only the product DUs in the output: every other DU is reported, none
// copied or renamed, and the package itself stays as it was.
TEST_F(MofrinProcessTest, ValidateRunChangesOnlyTheProductDUs) {
    writeFullPackage(host("pkg"));
    writeDescription(description());
    const auto result = run("pkg", "validate", "", {"logDetail=trace"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.printed("  generate package = false"));
    EXPECT_TRUE(result.printed("[Trace] Pseudo Copying DU"));
    EXPECT_FALSE(result.printed("Applying renamings to DUs."));
    EXPECT_TRUE(fs::exists(host("out/dunit/product.acme-4.0-core-nu/product.seed.xml")));
    EXPECT_TRUE(fs::exists(host("out/langs/de/dunit/product.acme-4.0-de-nu/product.seed.xml")));
    EXPECT_FALSE(fs::exists(host("out/dunit/reports.common-4.0-core-nu")));
    EXPECT_FALSE(fs::exists(host("out/setup.ini")));
    EXPECT_TRUE(fs::exists(host("pkg/dunit/quenex.reports-4.0-core-nu/product.seed.xml")));
}

// Every way a run fails ends with its message and exit code, never a crash, and writes nothing
// outside the output folder.
TEST_F(MofrinProcessTest, FailuresEndWithTheirMessageAndExitCode) {
    struct Case {
        const char* name;
        std::function<void(MofrinProcessTest&)> prepare;
        std::string description;
        int exitCode;
        const char* message;
        std::string baselinePath = "";
    };
    const auto fullPackage = [](MofrinProcessTest& t) { writeFullPackage(t.host("pkg")); };
    const auto patchPackage = [](MofrinProcessTest& t) { writePatchPackage(t.host("pkg"), "4.0.1.1", "14.0.1.5"); };
    const auto setupIni = [](const std::string& text) {
        return [text](MofrinProcessTest& t) {
            writeFullPackage(t.host("pkg"));
            testsupport::writeFile(t.host("pkg/setup.ini"), text);
        };
    };
    const std::vector<Case> cases{
        {"unparsable description", fullPackage, "<oem name=\"Acme\"><cloneProduct", 3, "Invalid syntax in : C:\\oem.xml"},
        {"description naming a folder outside the package", fullPackage,
         replaced(description(), "sourceId=\"quenex.reports-4.0-core-nu\"", "sourceId=\"..\\..\\x-4.0-core-nu\""), 3,
         "Invalid syntax in : C:\\oem.xml"},
        {"no PRODUCT in setup.ini", setupIni("[Setup]\nOTHER=1\n"), description(), 3,
         "Setup.ini has no product property.  Package: C:\\pkg\\"},
        {"PRODUCT leaving the package", setupIni("PRODUCT=..\\..\\evil-4.0-core-nu\n"), description(), 3,
         "Unable to create target install state, exiting..."},
        {"PRODUCT of no product DU", setupIni("PRODUCT=quenex.other-4.0-core-nu\n"), description(), 3,
         "Error locating the product deploymentunit within C:\\pkg\\"},
        {"unreadable product seed",
         [](MofrinProcessTest& t) {
             writeFullPackage(t.host("pkg"));
             testsupport::writeFile(t.host("pkg/dunit/quenex.reports-4.0-core-nu/product.seed.xml"), "<productSeed><product");
         },
         description(), 3, "Unable to create target install state, exiting..."},
        {"product sequences that cannot be changed",
         [](MofrinProcessTest& t) {
             writeFullPackage(t.host("pkg"));
             testsupport::writeFile(t.host("pkg/dunit/quenex.reports-4.0-core-nu/productsequences.xml"), "<sequences");
         },
         description(), 3,
         "a seed of the package is damaged: C:\\pkg\\dunit\\quenex.reports-4.0-core-nu\\productsequences.xml"},
        {"DU id naming a folder outside the package",
         [](MofrinProcessTest& t) {
             writeFullPackage(t.host("pkg"));
             for (const auto& [file, from, to] : std::vector<std::tuple<std::string, std::string, std::string>>{
                      {"pkg/dunit/reports.common-4.0-core-nu/seed.xml", "id=\"reports.common-4.0-core-nu\"",
                       "id=\"..\\..\\..\\evil-4.0-core-nu\""},
                      {"pkg/dunit/quenex.reports-4.0-core-nu/product.seed.xml", "ref=\"reports.common-4.0-core\"",
                       "ref=\"..\\..\\..\\evil-4.0-core\""}})
                 testsupport::writeFile(t.host(file), replaced(testsupport::readFile(t.host(file)), from, to));
         },
         description(), 3, "DU referenced from feature tree not found in target state"},
        {"description of another product", fullPackage,
         replaced(description(), "sourceId=\"quenex.reports-4.0-core-nu\"", "sourceId=\"quenex.reports-4.0-core-64\""), 6,
         "oem.xml failed validation"},
        {"patch without clonePatchProduct", patchPackage, description(), 4,
         "No <clonePatchProduct> element found in oem.xml."},
        {"patch without baseline", patchPackage, description("4.0.1.1"), 5,
         "No baseline install state provided for patch."},
        {"baseline without an install state",
         [](MofrinProcessTest& t) {
             writePatchPackage(t.host("pkg"), "4.0.1.1", "14.0.1.5");
             writeFullPackage(t.host("base/v1"), "14.0.1.100");
             // The installer's product DU holds the seed of another product.
             const fs::path seed = t.host("base/v1/dunit/quenex.reports-4.0-core-nu/product.seed.xml");
             testsupport::writeFile(seed, replaced(testsupport::readFile(seed), "id=\"quenex.reports-4.0-core-nu\"",
                                                   "id=\"quenex.other-4.0-core-nu\""));
         },
         description("4.0.1.1"), 3, "Unable to create target install state, exiting...", "C:\\base"},
        {"patch whose version and revision differ",
         [](MofrinProcessTest& t) {
             writePatchPackage(t.host("pkg"), "4.0.1.1", "15.0.1.5");
             writeFullPackage(t.host("base/v1"), "14.0.1.100");
         },
         description("4.0.1.1"), 8, "Error calculating installer baselines.", "C:\\base"},
        {"patch revision at the smallest number",
         [](MofrinProcessTest& t) {
             writePatchPackage(t.host("pkg"), "4.0.1.1", "-2147483648.0.1.5");
             writeFullPackage(t.host("base/v1"), "14.0.1.100");
         },
         description("4.0.1.1"), 8, "Error calculating installer baselines.", "C:\\base"},
        {"baseline revision at the smallest number",
         [](MofrinProcessTest& t) {
             writePatchPackage(t.host("pkg"), "4.0.1.0", "14.0.1.5");
             writeFullPackage(t.host("base/v1"), "-2147483648.0.1.100");
         },
         // As the rules compare, it is an older baseline than the patch's.
         description("4.0.1.0"), 0, "** Mofrin finished. **", "C:\\base"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* folder : {"pkg", "base", "out"}) fs::remove_all(host(folder));
        c.prepare(*this);
        writeDescription(c.description);
        const auto result = run("pkg", "generate", c.baselinePath);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_TRUE(result.printed(c.message)) << result.output;
        EXPECT_EQ(result.printed("ERROR: AddressSanitizer"), false);
        EXPECT_EQ(filesOutside({"drives/c/out", "drives/c/pkg", "drives/c/base", "drives/c/oem.xml", "mofrin-output.txt"}),
                  std::set<std::string>{});
    }
}

// The listing precedes the console level: at level error it is still printed, later info lines
// are not; a debug value of " Yes " is listed as given.
TEST_F(MofrinProcessTest, ConsoleLevelAppliesAfterTheListing) {
    writeFullPackage(host("pkg"));
    writeDescription(description());
    const auto result = run("pkg", "validate", "", {"logDetail=error", "debug= Yes "});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.printed("[Info]   logDetail           = error\n[Info]   debug               = Yes\n"))
        << result.output;
    EXPECT_FALSE(result.printed("[Info] The XML syntax is well-defined."));
    EXPECT_TRUE(result.printed("** Mofrin finished. **"));
}

TEST_F(MofrinProcessTest, NoArgumentsPrintTheUsageAndEndWithOne) {
    const auto result = runMofrin(root_, {});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.printed("packageDir")) << result.output;
}

// An update package against one baseline (rule C). A package that ships the core product DU
// ships it changed; one that does not borrows it from the baseline installer, changes it, uses it
// for the DU calculation and leaves it out of the output. The patch product takes its clone id.
TEST_F(MofrinProcessTest, PatchPackageAgainstOneBaseline) {
    writeFullPackage(host("base/v1"), "14.0.1.100");
    writeFullPackage(host("base/older"), "14.0.0.7");
    writeDescription(description("4.0.1.1"));
    for (const bool shipsProductDU : {true, false}) {
        SCOPED_TRACE(shipsProductDU ? "ships the product DU" : "borrows the product DU");
        for (const char* folder : {"pkg", "out"}) fs::remove_all(host(folder));
        writePatchPackage(host("pkg"), "4.0.1.1", "14.0.1.5", shipsProductDU);
        const auto result = run("pkg", "generate", "C:\\base");
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_TRUE(result.printed("Calculated minimal installer baselines:\n[Info]   Baseline 1:\n[Info]     C:\\base\\v1\\\n"))
            << result.output;
        EXPECT_TRUE(result.printed("Package detection indicates patch product."));
        EXPECT_TRUE(result.printed("** Mofrin finished. **"));
        EXPECT_EQ(testsupport::readFile(host("out/setup.ini")), "[Setup]\nPRODUCT=product.acme.patch-4.0.1.1-core-nu\n");
        const std::string seed =
            testsupport::readFile(host("out/dunit/product.acme.patch-4.0.1.1-core-nu/product.seed.xml"));
        EXPECT_NE(seed.find("id=\"product.acme.patch-4.0.1.1-core-nu\""), std::string::npos) << seed;
        EXPECT_EQ(fs::exists(host("out/dunit/product.acme-4.0-core-nu/product.seed.xml")), shipsProductDU);
        EXPECT_FALSE(fs::exists(host("out/dunit/quenex.reports-4.0-core-nu")));
        EXPECT_FALSE(fs::exists(host("out/dunit/quenex.reportspatch-4.0.1.1-core-nu")));
        // The update's language list comes from the product's ("de"): only that localized
        // product DU ships, under the clone's id.
        EXPECT_TRUE(result.printed("Propagating language include list from core delta to patch delta..."));
        EXPECT_NE(testsupport::readFile(host("out/dunit/product.acme-4.0-de-nu/product.seed.xml"))
                      .find("id=\"product.acme-4.0-de-nu\""),
                  std::string::npos);
        EXPECT_FALSE(fs::exists(host("out/dunit/product.acme-4.0-fr-nu")));
        EXPECT_FALSE(fs::exists(host("out/dunit/quenex.reports-4.0-fr-nu")));
    }
}

// Several baselines: each is processed in output\temp\i\, the results merge into the output
// folder and the work folder goes; a validate run keeps the per-baseline folders unmerged.
TEST_F(MofrinProcessTest, PatchPackageAgainstSeveralBaselinesMerges) {
    writePatchPackage(host("pkg"), "4.0.1.0", "14.0.1.5");
    writeFullPackage(host("base/a"), "14.0.0.50");
    writeFullPackage(host("base/b"), "13.0.0.10");
    writeDescription(description("4.0.1.0"));
    for (const std::string action : {"validate", "generate"}) {
        SCOPED_TRACE(action);
        fs::remove_all(host("out"));
        const auto result = run("pkg", action, "C:\\base");
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_TRUE(result.printed("Processing baseline 2 of 2"));
        EXPECT_TRUE(result.printed("** Mofrin finished. **"));
        if (action == "validate") {
            EXPECT_FALSE(result.printed("Merging results from each baseline run"));
            EXPECT_TRUE(fs::exists(host("out/temp/0")));
            EXPECT_TRUE(fs::exists(host("out/temp/1")));
        } else {
            EXPECT_TRUE(result.printed("Done merging baseline run results."));
            EXPECT_FALSE(fs::exists(host("out/temp")));
            EXPECT_TRUE(fs::exists(host("out/dunit/product.acme.patch-4.0.1.0-core-nu/product.seed.xml")));
            EXPECT_TRUE(fs::exists(host("out/setup.ini")));
        }
    }
}

}  // namespace
