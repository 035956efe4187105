// RegularFileTest.cpp — only plain files are read; FIFOs, devices and folders are refused at
// once instead of blocking or feeding endless bytes.
#include <platform/RegularFile.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(RegularFileTest, ReadsPlainFilesAndRefusesEverythingElse) {
    testsupport::TempSystemRoot root;
    const fs::path plain = root.path() / "plain.xml";
    testsupport::writeFile(plain, std::string("<a/>\0tail", 9));
    const fs::path fifo = root.path() / "fifo.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root.path() / "zero.xml");
    fs::create_symlink(plain, root.path() / "link.xml");
    fs::create_directories(root.path() / "folder.xml");

    std::string bytes;
    ASSERT_EQ(platform::readRegularFile(plain, bytes), platform::kErrorSuccess);
    EXPECT_EQ(bytes, std::string("<a/>\0tail", 9));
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
    ASSERT_EQ(opened.open(seed), platform::kErrorSuccess);
    // The path is given to a FIFO after the check; the stable path still names the file.
    fs::rename(seed, root.path() / "moved.xml");
    ASSERT_EQ(mkfifo(seed.c_str(), 0600), 0);
    EXPECT_EQ(testsupport::readFile(opened.stablePath()), "<checked/>");

    platform::OpenRegularFile fifo;
    EXPECT_EQ(fifo.open(seed), platform::kErrorAccessDenied);
    EXPECT_TRUE(fifo.stablePath().empty());
}
