// FontsTest.cpp — the logon session's font table in the machine database of a temporary root,
// and the recognition of font files by their first bytes.
#include <platform/Fonts.h>
#include <platform/Registry.h>
#include <platform/Utf8.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
namespace fonts = platform::fonts;

namespace {

class FontTable : public testing::Test {
protected:
    // write() only opens the file and creates no folders, so the Fonts folder has to exist first.
    void SetUp() override { fs::create_directories(root_.path() / "drives" / "c" / "Fonts"); }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(root_.path() / "drives" / "c" / "Fonts" / name, std::ios::binary) << bytes;
    }
    // The paths now in the session's font table. A failed read is recorded as a test failure, and
    // the list is returned as it stands.
    static std::vector<std::wstring> held() {
        std::vector<std::wstring> paths;
        EXPECT_EQ(fonts::sessionFonts(paths), 0u);
        return paths;
    }
    testsupport::TempSystemRoot root_;
};

// Pads with NUL bytes up to padTo but never shortens: {0, 1, 0, 0} becomes 16 bytes by default,
// and stays at 4 with a padTo of 4.
std::string bytesOf(std::initializer_list<int> values, std::size_t padTo = 16) {
    std::string bytes;
    for (int v : values) bytes += static_cast<char>(v);
    bytes.resize(std::max(bytes.size(), padTo), '\0');
    return bytes;
}

}  // namespace

TEST_F(FontTable, KindsByTheirSignature) {
    struct Case {
        const char* name;
        std::string bytes;
        std::uint32_t error;
        fonts::FontKind kind;
        int count;
    };
    // In a collection, "ttcf" and four version bytes are followed by a big-endian font count.
    // "two.ttc" says 0, 0, 0, 2, so 2 fonts; "lying.ttc" says 0, 0, 0x10, 0, so 4096 fonts in a
    // file of 20 bytes; "empty.ttc" says 0. "short.ttf" has a valid signature but nothing after
    // it.
    const Case cases[] = {
        {"truetype.ttf", bytesOf({0, 1, 0, 0}), 0, fonts::FontKind::TrueType, 1},
        {"apple.ttf", "true" + std::string(12, '\0'), 0, fonts::FontKind::TrueType, 1},
        {"cff.otf", "OTTO" + std::string(12, '\0'), 0, fonts::FontKind::OpenType, 1},
        {"two.ttc", "ttcf" + bytesOf({0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 20, 0, 0, 0, 40}, 16), 0, fonts::FontKind::Collection, 2},
        {"lying.ttc", "ttcf" + bytesOf({0, 1, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 20}, 16), platform::kErrorInvalidData, {}, 0},
        {"empty.ttc", "ttcf" + bytesOf({0, 1, 0, 0, 0, 0, 0, 0}, 16), platform::kErrorInvalidData, {}, 0},
        {"text.ttf", "this is no font at all", platform::kErrorInvalidData, {}, 0},
        {"short.ttf", bytesOf({0, 1, 0, 0}, 4), platform::kErrorInvalidData, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.bytes);
        fonts::FontKind kind{};
        int count = 0;
        const std::wstring path = L"C:\\Fonts\\" + platform::fromUtf8(c.name);
        ASSERT_EQ(fonts::readFontKind(path, kind, count), c.error);
        // No real count is -1, so a failing call that writes to the output is noticed.
        int added = -1;
        EXPECT_EQ(fonts::addFontResource(path, added), c.error);
        if (c.error != 0) {
            EXPECT_EQ(added, -1) << "nothing is reported added";
            continue;
        }
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(added, c.count);
    }
    // Four of the eight files are fonts. The collection counts as one entry although it holds two
    // fonts, because the table lists paths.
    EXPECT_EQ(held().size(), 4u) << "only the fonts were added";
    fonts::FontKind kind{};
    int count = 0;
    EXPECT_EQ(fonts::readFontKind(L"C:\\Fonts\\missing.ttf", kind, count), platform::kErrorFileNotFound);
    EXPECT_EQ(fonts::readFontKind(L"C:\\Fonts", kind, count), platform::kErrorAccessDenied) << "a folder";
    EXPECT_EQ(fonts::readFontKind(L"", kind, count), platform::kErrorInvalidParameter);
}

TEST_F(FontTable, ReferencesCountedPerPathWithoutRegardToCase) {
    write("a.ttf", bytesOf({0, 1, 0, 0}));
    int added = 0;
    ASSERT_EQ(fonts::addFontResource(L"C:\\Fonts\\a.ttf", added), 0u);
    // The same file with another case and forward slashes adds a second reference, not a second
    // entry.
    ASSERT_EQ(fonts::addFontResource(L"c:/FONTS/A.TTF", added), 0u);
    // The spelling of the first add is the one kept.
    EXPECT_EQ(held(), std::vector<std::wstring>{L"C:\\Fonts\\a.ttf"});
    EXPECT_EQ(fonts::removeFontResource(L"C:\\FONTS\\a.ttf"), 0u);
    EXPECT_EQ(held().size(), 1u) << "one reference is left";
    EXPECT_EQ(fonts::removeFontResource(L"C:\\Fonts\\a.ttf"), 0u);
    EXPECT_TRUE(held().empty());
    // Two adds allow two removals; the third finds no entry.
    EXPECT_EQ(fonts::removeFontResource(L"C:\\Fonts\\a.ttf"), platform::kErrorFileNotFound);
    EXPECT_EQ(fonts::removeFontResource(L""), platform::kErrorInvalidParameter);
    EXPECT_FALSE(fonts::logonSession().empty());
}
