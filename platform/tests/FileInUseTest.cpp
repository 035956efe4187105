// FileInUseTest.cpp — in-use locks and the folder move that honours them, with a real second
// process holding the files.
#include <platform/FileInUse.h>

#include <LockingChild.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets a small tree with one file at the top and one two levels down, so a move has to
// deal with the full depth and not only with direct entries.
class FileInUseTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = root_.path() / "work" / "folder";
        testsupport::writeFile(folder_ / "a.txt", "a");
        testsupport::writeFile(folder_ / "sub" / "deep" / "b.bin", "bb");
    }
    testsupport::TempSystemRoot root_;
    // Set in SetUp, since it is derived from the path of root_.
    fs::path folder_;
};

TEST_F(FileInUseTest, MovesAFreeFolderWithItsContent) {
    const fs::path target = root_.path() / "work" / "moved";
    ASSERT_EQ(platform::moveFolder(folder_, target), platform::kErrorSuccess);
    EXPECT_FALSE(fs::exists(folder_));
    EXPECT_EQ(testsupport::readFile(target / "sub" / "deep" / "b.bin"), "bb");
}

TEST_F(FileInUseTest, ListsWhatItMovedFoldersFirstAndLinksUnfollowed) {
    // The link leads to a folder inside the tree. If it were followed, the listing would also hold
    // entries such as "link/deep".
    fs::create_directory_symlink(folder_ / "sub", folder_ / "link");
    const fs::path target = root_.path() / "work" / "moved";
    std::vector<fs::path> moved;
    ASSERT_EQ(platform::moveFolder(folder_, target, moved), platform::kErrorSuccess);
    std::vector<std::string> names;
    for (const auto& entry : moved) names.push_back(entry.generic_string());
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // The names are relative to the moved folder, which is not listed itself. Sorting a copy
    // checks the set of names without fixing the order of siblings, which the index checks below
    // leave open too.
    EXPECT_EQ(sorted, (std::vector<std::string>{"a.txt", "link", "sub", "sub/deep", "sub/deep/b.bin"}));
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("sub"), at("sub/deep"));
    EXPECT_LT(at("sub/deep"), at("sub/deep/b.bin"));
    // Going backwards through the listing empties the moved folder.
    for (auto entry = moved.rbegin(); entry != moved.rend(); ++entry) EXPECT_TRUE(fs::remove(target / *entry)) << entry->string();
    // Being empty now proves that the listing named everything that was moved.
    EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(FileInUseTest, RefusesMissingSourcesAndExistingTargets) {
    const fs::path existing = root_.path() / "work" / "existing";
    fs::create_directories(existing);
    struct Case {
        const char* name;
        fs::path from;
        fs::path to;
        std::uint32_t error;
    };
    // An existing target is refused even when empty, although a plain rename(2) would replace an
    // empty folder.
    const Case cases[] = {
        {"missing source", root_.path() / "work" / "none", root_.path() / "work" / "x", platform::kErrorPathNotFound},
        {"existing empty target", folder_, existing, platform::kErrorAlreadyExists},
        {"missing target parent", folder_, root_.path() / "nowhere" / "x", platform::kErrorPathNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::moveFolder(c.from, c.to), c.error);
        // A refused move must leave the source where it was; for the missing source this merely
        // shows that the fixture's folder is untouched.
        EXPECT_TRUE(fs::exists(folder_ / "a.txt"));
    }
}

TEST_F(FileInUseTest, AFileHeldByAnotherProcessBlocksTheMoveUntilReleased) {
    const fs::path target = root_.path() / "work" / "moved";
    // The signals folder lies outside folder_, so the child's own files are not part of the tree
    // being moved.
    testprograms::LockingChild child({folder_ / "sub" / "deep" / "b.bin"}, root_.path() / "signals");
    // Without a confirmed hold the refusals below would prove nothing, so the test stops here if
    // the child has none.
    ASSERT_TRUE(child.holding());
    EXPECT_EQ(platform::moveFolder(folder_, target), platform::kErrorSharingViolation);
    // The source may also be a single file, and the hold on it counts just the same.
    EXPECT_EQ(platform::moveFolder(folder_ / "sub" / "deep" / "b.bin", root_.path() / "b.bin"),
              platform::kErrorSharingViolation);
    EXPECT_TRUE(fs::exists(folder_ / "sub" / "deep" / "b.bin"));
    // The hold is found before anything is moved: not even a partial target appears.
    EXPECT_FALSE(fs::exists(target));
    // A sibling folder holds no held file and moves.
    testsupport::writeFile(root_.path() / "work" / "other" / "c.txt", "c");
    EXPECT_EQ(platform::moveFolder(root_.path() / "work" / "other", root_.path() / "work" / "other2"),
              platform::kErrorSuccess);
    child.release();
    // The same move as before now succeeds, so the child's hold was the only obstacle.
    EXPECT_EQ(platform::moveFolder(folder_, target), platform::kErrorSuccess);
}

TEST_F(FileInUseTest, AFileHeldInThisProcessCountsAndReleasesOnClose) {
    platform::FileInUse held;
    ASSERT_EQ(held.open(folder_ / "a.txt"), platform::kErrorSuccess);
    EXPECT_EQ(platform::moveFolder(folder_, root_.path() / "moved"), platform::kErrorSharingViolation);
    // Two holders at once are fine: "in use" is shared.
    platform::FileInUse second;
    EXPECT_EQ(second.open(folder_ / "a.txt"), platform::kErrorSuccess);
    // Both holders are closed before the move is tried again, since each of them marks the file as
    // in use.
    held.close();
    second.close();
    EXPECT_EQ(platform::moveFolder(folder_, root_.path() / "moved"), platform::kErrorSuccess);
    // A closed object can be used again, and an open that fails leaves it closed.
    EXPECT_EQ(held.open(root_.path() / "none.txt"), platform::kErrorFileNotFound);
    EXPECT_FALSE(held.isOpen());
}

}  // namespace
