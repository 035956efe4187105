// RegularFileTest.cpp — only plain files are read, by path or through a folder held open;
// FIFOs, devices and folders are refused at once instead of blocking or feeding endless bytes.
#include <platform/RegularFile.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace fs = std::filesystem;

// Covers reading by path: first what must succeed, then a table of refusals. If the reader waited
// on the FIFO or read the device to its end, the test would hang and not fail.
TEST(RegularFileTest, ReadsPlainFilesAndRefusesEverythingElse) {
    testsupport::TempSystemRoot root;
    const fs::path plain = root.path() / "plain.xml";
    // The length is given because a plain literal would end at the zero byte: 4 characters, the
    // zero and "tail" make 9. The reader must return the bytes after the zero as well.
    testsupport::writeFile(plain, std::string("<a/>\0tail", 9));
    const fs::path fifo = root.path() / "fifo.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root.path() / "zero.xml");
    fs::create_symlink(plain, root.path() / "link.xml");
    fs::create_directories(root.path() / "folder.xml");

    std::string bytes;
    ASSERT_EQ(platform::readRegularFile(plain, bytes), platform::kErrorSuccess);
    EXPECT_EQ(bytes, std::string("<a/>\0tail", 9));
    // A link is judged by its target: this one leads to a plain file and is read, while zero.xml
    // leads to a device and is refused.
    ASSERT_EQ(platform::readRegularFile(root.path() / "link.xml", bytes), platform::kErrorSuccess);
    EXPECT_EQ(bytes.size(), 9u);

    struct Case { const char* name; fs::path path; std::uint32_t error; };
    const Case cases[] = {
        {"FIFO without writer", fifo, platform::kErrorAccessDenied},
        {"link to an endless device", root.path() / "zero.xml", platform::kErrorAccessDenied},
        {"device", "/dev/null", platform::kErrorAccessDenied},
        {"folder", root.path() / "folder.xml", platform::kErrorAccessDenied},
        {"missing", root.path() / "missing.xml", platform::kErrorFileNotFound},
        {"below a file", plain / "x", platform::kErrorPathNotFound},
    };
    // A missing last name and a path that goes through a plain file get different codes:
    // missing.xml gives "file not found", plain.xml/x gives "path not found".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::readRegularFile(c.path, bytes), c.error);
    }
}

TEST(RegularFileTest, AnOpenFileKeepsNamingTheFileThatWasChecked) {
    testsupport::TempSystemRoot root;
    const fs::path seed = root.path() / "seed.xml";
    testsupport::writeFile(seed, "<checked/>");
    platform::OpenRegularFile opened;
    // The kind of file is checked at opening, and the object keeps hold of that very file from
    // here on.
    ASSERT_EQ(opened.open(seed), platform::kErrorSuccess);
    // The path is given to a FIFO after the check; the stable path still names the file.
    fs::rename(seed, root.path() / "moved.xml");
    ASSERT_EQ(mkfifo(seed.c_str(), 0600), 0);
    // The old name now leads to a FIFO and the file has another name, so only a path tied to the
    // open file can still give this text.
    EXPECT_EQ(testsupport::readFile(opened.stablePath()), "<checked/>");

    platform::OpenRegularFile fifo;
    EXPECT_EQ(fifo.open(seed), platform::kErrorAccessDenied);
    // A refused open leaves no stable path that a caller could use by mistake.
    EXPECT_TRUE(fifo.stablePath().empty());
}

TEST(RegularFileTest, AnOpenFolderListsItsEntriesAndReadsOnlyPlainFiles) {
    testsupport::TempSystemRoot root;
    const fs::path folder = root.path() / "du";
    testsupport::writeFile(folder / "seed.xml", "<duseed/>");
    // An empty file has to read as success with no bytes, not as an error.
    testsupport::writeFile(folder / "Empty.xml", "");
    fs::create_directories(folder / "sub");
    ASSERT_EQ(mkfifo((folder / "fifo.xml").c_str(), 0600), 0);
    fs::create_symlink(folder / "seed.xml", folder / "link.xml");
    fs::create_symlink(folder / "gone.xml", folder / "dangling.xml");
    fs::create_symlink("/dev/zero", folder / "zero.xml");

    platform::OpenHostFolder opened;
    ASSERT_EQ(opened.open(folder), platform::kErrorSuccess);
    using Kind = platform::OpenHostFolder::Entry::Kind;
    // The map makes the comparison independent of the order in which the folder lists its entries.
    // As it must match exactly, "." and ".." may not be among them.
    std::map<std::string, Kind> kinds;
    for (const auto& entry : opened.entries()) kinds[entry.name] = entry.kind;
    // Links carry the kind of their target: link.xml counts as a regular file, zero.xml as other,
    // and dangling.xml as missing although the link itself exists.
    const std::map<std::string, Kind> expected = {
        {"Empty.xml", Kind::regularFile}, {"dangling.xml", Kind::missing}, {"fifo.xml", Kind::other},
        {"link.xml", Kind::regularFile},  {"seed.xml", Kind::regularFile},  {"sub", Kind::folder},
        {"zero.xml", Kind::other}};
    EXPECT_EQ(kinds, expected);

    std::string bytes;
    ASSERT_EQ(opened.readRegularFile("seed.xml", bytes), platform::kErrorSuccess);
    EXPECT_EQ(bytes, "<duseed/>");
    // This read has to come before the rename below: the link goes through the folder's old path
    // and leads nowhere once that is gone.
    ASSERT_EQ(opened.readRegularFile("link.xml", bytes), platform::kErrorSuccess);
    EXPECT_EQ(bytes, "<duseed/>");
    ASSERT_EQ(opened.readRegularFile("Empty.xml", bytes), platform::kErrorSuccess);
    EXPECT_EQ(bytes, "");
    // The folder stays the one that was opened, even when its path names another one now.
    fs::rename(folder, root.path() / "moved");
    // The name is looked up in the folder held open, so the move does not matter.
    ASSERT_EQ(opened.readRegularFile("seed.xml", bytes), platform::kErrorSuccess);
    EXPECT_EQ(bytes, "<duseed/>");

    struct Case { const char* name; std::string file; std::uint32_t error; };
    const Case cases[] = {
        {"FIFO without writer", "fifo.xml", platform::kErrorAccessDenied},
        {"link to an endless device", "zero.xml", platform::kErrorAccessDenied},
        {"folder", "sub", platform::kErrorAccessDenied},
        {"link to nothing", "dangling.xml", platform::kErrorFileNotFound},
        {"missing", "missing.xml", platform::kErrorFileNotFound},
        {"not a single name", "sub/../seed.xml", platform::kErrorFileNotFound},
        {"the parent", "..", platform::kErrorFileNotFound},
    };
    // "sub/../seed.xml" would lead to an existing file, but only the name of a single entry is
    // accepted. ".." is a folder, yet it gets "not found" and not the "access denied" that "sub"
    // gets.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(opened.readRegularFile(c.file, bytes), c.error);
    }

    platform::OpenHostFolder none;
    // A folder that was never opened acts as if it held no files.
    EXPECT_EQ(none.readRegularFile("seed.xml", bytes), platform::kErrorFileNotFound);
    EXPECT_EQ(none.open(root.path() / "missing"), platform::kErrorFileNotFound);
    // The path exists but is a plain file, so the answer is "access denied" and not "not found".
    // After both failed opens the object still lists nothing.
    EXPECT_EQ(none.open(root.path() / "moved" / "seed.xml"), platform::kErrorAccessDenied);
    EXPECT_TRUE(none.entries().empty());
}
