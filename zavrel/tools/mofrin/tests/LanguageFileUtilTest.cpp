// LanguageFileUtilTest.cpp — UI text files filtered by the kept languages, and the collaterals
// and resources folders replaced (or only checked, without the apply flag), on real folders.
#include <zavrel/tools/mofrin/LanguageFileUtil.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <OutputCapture.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks which UI text files survive a choice of languages, and how the collaterals and resources
// folders of an output package are emptied and refilled. The tests lay out a package below C:\out
// in a temporary root, run one operation after another on it, and look at the files left on disk.
// Cleaning and updating are separate calls, and both take an apply flag: without it they only
// answer whether the work could be done. For a patch package, a delta describing the full product
// lets one call handle the resources folders of both products.
class LanguageFileUtilTest : public ::testing::Test {
protected:
    fs::path host(const std::string& relative) const { return root_.path() / "drives" / "c" / relative; }
    fs::path uiText() const { return host("out/dunit/product.oem-4.0-core-nu/setup.ui.framework/uitext"); }
    // The default id is that of product_. The patch test passes its own id to reach the second
    // product's folder in the same package.
    fs::path resources(const std::string& id = "product.oem-4.0-core-nu") const {
        return host("out/dunit/" + id + "/setup.ui.framework/resources");
    }

    const ResolvedID product_{L"product.oem-4.0-core-nu"};
    testsupport::TempSystemRoot root_;
};

// The name is split at its dots, with blanks trimmed and empty pieces dropped, so "lang_de .
// uitext..xml" still counts as German. Languages are compared without regard to case, but the xml
// ending is not: lang_en.uitext.XML is refused although en is kept.
TEST_F(LanguageFileUtilTest, KnowsWantedLanguageFilesByName) {
    const struct {
        std::set<std::wstring> kept;
        const wchar_t* name;
        bool wanted;
    } cases[] = {
        {{L"en", L"de"}, L"lang_fr.uitext.xml", false},
        {{L"EN", L"FR"}, L"lang_fr.uitext.xml", true},
        {{L"de"}, L"setup.wizard.lang_de.uitext.xml", true},
        {{L"de"}, L"lang_de . uitext..xml", true},
        {{L"en"}, L"lang_.uitext.xml", false},
        {{L""}, L"lang_.uitext.xml", true},
        {{L"en"}, L"readme.txt", false},
        {{L"en"}, L"lang_en.uitext.XML", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
        // A malformed name is reported on the error output. Capturing and discarding it keeps
        // expected messages out of the test log.
        testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
        EXPECT_EQ(isWantedLanguageFile(c.kept, c.name), c.wanted);
        err.finish();
    }
}

TEST_F(LanguageFileUtilTest, RemovesUiTextsOfDroppedLanguagesAndKeepsOtherFiles) {
    for (const char* name : {"lang_en.uitext.xml", "lang_DE.uitext.xml", "lang_fr.uitext.xml", "readme.txt"}) {
        testsupport::writeFile(uiText() / "wizard" / name, "<strings/>");
        testsupport::writeFile(uiText() / "errors" / name, "<strings/>");
    }
    testsupport::writeFile(uiText() / "lang_fr.uitext.xml", "<strings/>");  // not in a group folder
    testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
    // The lang_DE file stays because the comparison with de ignores case. A name that is no
    // language file, such as readme.txt, is reported as an error but neither removed nor counted
    // as a failure, so the answer is still true.
    EXPECT_TRUE(removeUnwantedLanguageFiles(product_, L"C:\\out", {L"en", L"de"}));
    EXPECT_NE(err.finish().find("[Error] Invalid file name format: readme.txt"), std::string::npos);
    for (const char* group : {"wizard", "errors"}) {
        SCOPED_TRACE(group);
        EXPECT_TRUE(fs::exists(uiText() / group / "lang_en.uitext.xml"));
        EXPECT_TRUE(fs::exists(uiText() / group / "lang_DE.uitext.xml"));
        EXPECT_TRUE(fs::exists(uiText() / group / "readme.txt"));
        EXPECT_FALSE(fs::exists(uiText() / group / "lang_fr.uitext.xml"));
    }
    // Only files inside the group folders are examined, so a dropped language directly in uitext
    // stays.
    EXPECT_TRUE(fs::exists(uiText() / "lang_fr.uitext.xml"));
}

TEST_F(LanguageFileUtilTest, AFailedRemovalIsReportedAndAnsweredFalse) {
    if (::geteuid() == 0) GTEST_SKIP() << "root removes files from read-only folders";
    testsupport::writeFile(uiText() / "wizard" / "lang_fr.uitext.xml", "<strings/>");
    // Deleting a file needs write permission on its folder, not on the file. Read and execute
    // still let the folder be listed, so the failure comes from the removal itself.
    fs::permissions(uiText() / "wizard", fs::perms::owner_read | fs::perms::owner_exec);
    testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
    EXPECT_FALSE(removeUnwantedLanguageFiles(product_, L"C:\\out", {L"en"}));
    EXPECT_NE(err.finish().find("Exception encountered removing file: "), std::string::npos);
    // The folder must be writable again before the temporary root can be deleted.
    fs::permissions(uiText() / "wizard", fs::perms::owner_all);
}

// The resources folder's entries cannot be removed: it is read-only and, when the tests run as
// root (who ignores permission bits), the clean runs in a child that has given up root for
// "nobody", for whom the root-owned folders are read-only as well.
TEST_F(LanguageFileUtilTest, AResourcesFolderThatCannotBeRemovedAnswersFalse) {
    testsupport::writeFile(resources() / "old.png", "old");
    testsupport::writeFile(resources() / "img" / "logo.png", "logo");
    // Everyone may list and enter the folder, but nobody may change its entries. The img folder
    // below keeps its own permissions.
    fs::permissions(resources(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const bool asRoot = ::geteuid() == 0;
    // Each folder on the way needs the execute bit for others, from resources up to and including
    // the temporary root. Otherwise the child would fail on reaching the folder and not on
    // removing its entries.
    if (asRoot) {
        // Let "nobody" reach the folder through the temporary root.
        for (fs::path at = resources(); at != root_.path().parent_path(); at = at.parent_path())
            fs::permissions(at, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    }
    // Applies the clean to a package that is no patch, which is why no delta for a full product is
    // needed.
    const auto clean = [&] {
        return cleanResources(product_, L"C:\\out", true, false, nullptr);
    };

    // Starts before the fork, so that the child inherits the redirected error output and its
    // message ends up in the same log.
    testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
    bool cleaned = true;
    if (asRoot) {
        // The child has its own copy of memory and can answer only through its exit status: 1 for
        // cleaned, 0 for refused, 3 if it could not give up root.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group has to change first, because after setuid the process no longer has the
            // right to change it. Leaving by _exit skips the destructors and exit handlers, so the
            // child does not delete the temporary root that the parent still uses.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            ::_exit(clean() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit status to read, so this is checked before the
        // status is taken apart.
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 3) << "could not give up root";
        cleaned = WEXITSTATUS(status) == 1;
    } else {
        cleaned = clean();
    }
    const std::string log = err.finish();
    // Gives the owner write access again, so that the temporary root can be removed after the
    // test.
    fs::permissions(resources(), fs::perms::owner_all, fs::perm_options::add);

    EXPECT_FALSE(cleaned);
    EXPECT_NE(log.find("Exception encountered removing folder: C:\\out\\dunit\\product.oem-4.0-core-nu\\"
                       "setup.ui.framework\\resources\\"),
              std::string::npos)
        << log;
    // In a run without root, img is still writable by its owner, so this file could have been
    // deleted. Its presence shows that a failed clean does not leave the folder half emptied.
    EXPECT_EQ(testsupport::readFile(resources() / "img" / "logo.png"), "logo");
}

TEST_F(LanguageFileUtilTest, CollateralsAreReplacedOnlyWithTheApplyFlag) {
    testsupport::writeFile(host("out/Collaterals/old.pdf"), "old");
    testsupport::writeFile(host("oem/coll/guide.pdf"), "guide");
    testsupport::writeFile(host("oem/coll/img/logo.png"), "logo");

    // Both calls answer true because the target and the source exist, while the old file stays and
    // the new one is not copied.
    EXPECT_TRUE(cleanCollaterals(L"C:\\out", false));
    EXPECT_TRUE(updateCollaterals(L"C:\\oem\\coll", L"C:\\out", false));
    EXPECT_TRUE(fs::exists(host("out/Collaterals/old.pdf")));
    EXPECT_FALSE(fs::exists(host("out/Collaterals/guide.pdf")));
    testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
    // A missing source is refused even without the apply flag, so a check run reveals it before
    // anything is deleted.
    EXPECT_FALSE(updateCollaterals(L"C:\\oem\\none", L"C:\\out", false));
    EXPECT_NE(err.finish().find("Collaterals source folder does not exist: C:\\oem\\none"), std::string::npos);

    EXPECT_TRUE(cleanCollaterals(L"C:\\out", true));
    EXPECT_FALSE(fs::exists(host("out/Collaterals")));
    EXPECT_FALSE(cleanCollaterals(L"C:\\out", true));  // nothing to clean
    // The clean has removed the whole folder, so the update has to create it again, including the
    // img subfolder.
    EXPECT_TRUE(updateCollaterals(L"C:\\oem\\coll", L"C:\\out", true));
    EXPECT_EQ(testsupport::readFile(host("out/Collaterals/guide.pdf")), "guide");
    EXPECT_EQ(testsupport::readFile(host("out/Collaterals/img/logo.png")), "logo");
}

TEST_F(LanguageFileUtilTest, ResourcesOfAPatchPackageAlsoServeTheFullProduct) {
    // The path is put together from the package folder and the id alone; nothing has been written
    // there yet. It ends with a backslash.
    EXPECT_EQ(getResourcesFolderPath(product_, L"C:\\out"),
              L"C:\\out\\dunit\\product.oem-4.0-core-nu\\setup.ui.framework\\resources\\");
    const ResolvedID patch(L"product.oem.patch-4.0-core-nu");
    testsupport::writeFile(resources("product.oem.patch-4.0-core-nu") / "old.png", "old");
    testsupport::writeFile(resources() / "old.png", "old");
    testsupport::writeFile(host("oem/res/new.png"), "new");
    testsupport::writeFile(host("oem/full/full.png"), "full");
    // The delta names the full product and its own source folder, separate from the source passed
    // for the patch.
    auto full = std::make_shared<OemParser::OemDelta>(L"oem");
    full->setTargetProductId(product_);
    full->setResourcesSourcePath(L"C:\\oem\\full");

    // Without the delta's clean, the full product's resources stay.
    EXPECT_TRUE(cleanResources(patch, L"C:\\out", true, true, full));
    EXPECT_FALSE(fs::exists(resources("product.oem.patch-4.0-core-nu")));
    EXPECT_TRUE(fs::exists(resources() / "old.png"));
    // The previous clean removed this folder, so it is filled again to give the next two calls
    // something to clean.
    testsupport::writeFile(resources("product.oem.patch-4.0-core-nu") / "old.png", "old");
    full->setResourcesCleanTarget(true);
    // Even with the delta's clean switched on, a call without the apply flag removes nothing. The
    // same call with the flag then empties both products.
    EXPECT_TRUE(cleanResources(patch, L"C:\\out", false, true, full));
    EXPECT_TRUE(fs::exists(resources() / "old.png"));
    EXPECT_TRUE(cleanResources(patch, L"C:\\out", true, true, full));
    EXPECT_FALSE(fs::exists(resources()));
    EXPECT_FALSE(cleanResources(patch, L"C:\\out", true, true, full));  // nothing to clean

    // One call fills two folders from two sources: new.png goes to the patch from the path passed
    // in, and full.png goes to the full product from the path stored in the delta.
    EXPECT_TRUE(updateResources(L"C:\\oem\\res", L"C:\\out", patch, true, true, full));
    EXPECT_EQ(testsupport::readFile(resources("product.oem.patch-4.0-core-nu") / "new.png"), "new");
    EXPECT_EQ(testsupport::readFile(resources() / "full.png"), "full");
    testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
    // The delta's source still exists, but the missing source of the patch alone makes the answer
    // false.
    EXPECT_FALSE(updateResources(L"C:\\oem\\gone", L"C:\\out", patch, true, true, full));
    EXPECT_NE(err.finish().find("Resources source folder does not exist: C:\\oem\\gone"), std::string::npos);
}

}  // namespace
