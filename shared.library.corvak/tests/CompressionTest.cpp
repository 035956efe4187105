// CompressionTest.cpp — compressed buffers (header, zlib stream, refusals of damaged and lying
// buffers) and gzip files checked with the gzip program and zlib itself.
#include "CorvakTestSupport.h"

#include <corvak/SCompression.h>

#include "RunProgram.h"
#include "TempSystemRoot.h"

#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

// Builds repeatable input without a stored fixture. The 20-character phrase repeats, and each run
// of 997 bytes is shifted by 0, 1 or 2, so the data compresses well but is not one plain cycle. At
// i = 997 the phrase gives 'o' (997 % 20 = 17) and the shift 1 makes it 'p'. The results stay
// between the space and 'z', so a sample holds no zero byte and can also be written as text.
std::vector<unsigned char> sample(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>("the quick brown fox "[i % 20] + (i / 997) % 3);
    return bytes;
}

// Copies the contents out, so the vector stays valid when the buffer is reused or changed
// afterwards.
std::vector<unsigned char> bytesOf(const SSimpleBuffer& b) {
    const unsigned char* p = b;
    return std::vector<unsigned char>(p, p + b.getNBytes());
}

// The size is narrowed to unsigned, which is ample for these samples. An empty vector passes
// length 0, possibly with a null pointer.
SSimpleBuffer bufferOf(const std::vector<unsigned char>& bytes) {
    return SSimpleBuffer(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// Gives each test its own temporary root with a C: drive folder in it. The library is given
// Windows names while the checks and the gzip program use host paths, so host(x) and windows(x)
// must keep naming the same file.
class CompressionFiles : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    fs::path host(const std::string& name) const { return root.path() / "drives" / "c" / "z" / name; }
    static SLibString windows(const std::string& name) { return lib(("C:\\z\\" + name).c_str()); }
    // compress_file takes the gzip name as an ANSI string and the plain name as SLibString;
    // decompress_file takes the same two types in the opposite order. Hence the two helpers for
    // one folder.
    static SAnsiString windowsAnsi(const std::string& name) { return SAnsiString(("C:\\z\\" + name).c_str()); }
    // The root member is constructed before SetUp runs, so its path can be used here.
    void SetUp() override { fs::create_directories(root.path() / "drives" / "c" / "z"); }
    testprograms::ProgramRun gzip(const std::vector<std::string>& arguments) {
        return testprograms::runProgram("/usr/bin/gzip", arguments, root.path() / "gzip.out", true);
    }
};

} // namespace

TEST(CompressionTest, BufferCarriesTheBigEndianLengthAndAZlibStream) {
    // The sizes reach different header bytes: 1 and 3 fit in the last one, 300 needs two (01 2C)
    // and 70000 needs three (01 11 70). A wrong byte order would show from the first size on.
    for (std::size_t n : {1u, 3u, 300u, 70000u}) {
        SCOPED_TRACE(n);
        const auto data = sample(n);
        for (int memoryLevel : {SCompression::SC_EFFICIENT_MEMORY_LEVEL, SCompression::SC_DEFAULTZL_MEMORY_LEVEL}) {
            SSimpleBuffer compressed, restored;
            ASSERT_EQ(SCompression::compress_buffer(bufferOf(data), compressed, SCompression::SC_DEFAULT_COMPRESSION,
                                                    memoryLevel),
                      SCompression::ErrNone);
            const auto stored = bytesOf(compressed);
            // Must stop the test on failure, because the header is indexed next and size() - 4
            // would wrap around for a shorter buffer.
            ASSERT_GT(stored.size(), 4u);
            EXPECT_EQ((stored[0] << 24) | (stored[1] << 16) | (stored[2] << 8) | stored[3], static_cast<int>(n));
            // zlib itself reads the stream after the header.
            std::vector<unsigned char> direct(n);
            // Goes in as the room available and comes back as the number of bytes written. A
            // stream holding more than n bytes makes uncompress fail; one holding fewer leaves
            // zeros at the end of direct, which cannot equal a sample.
            uLongf directLength = static_cast<uLongf>(n);
            ASSERT_EQ(uncompress(direct.data(), &directLength, stored.data() + 4, stored.size() - 4), Z_OK);
            EXPECT_EQ(direct, data);
            ASSERT_EQ(SCompression::decompress_buffer(compressed, restored), SCompression::ErrNone);
            EXPECT_EQ(bytesOf(restored), data);
        }
    }
    // The header of 300 bytes is 00 00 01 2C; the raw-pointer forms hand out their own buffers.
    const auto data = sample(300);
    unsigned char* out = nullptr;
    unsigned long outLength = 0;
    ASSERT_EQ(SCompression::compress_buffer(data.data(), data.size(), &out, outLength), SCompression::ErrNone);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{0, 0, 1, 0x2C}));
    unsigned char* back = nullptr;
    unsigned long backLength = 0;
    ASSERT_EQ(SCompression::decompress_buffer(out, outLength, &back, backLength), SCompression::ErrNone);
    EXPECT_EQ(std::vector<unsigned char>(back, back + backLength), data);
    // The compressed buffer can be released only now, since decompress_buffer read from it.
    // free_buffer also sets the caller's pointer to null, as the last check shows.
    SCompression::free_buffer(out);
    SCompression::free_buffer(back);
    EXPECT_EQ(out, nullptr);
}

TEST(CompressionTest, TextsKeepTheirZeroByte) {
    SSimpleBuffer compressed;
    // The text form compresses the terminating zero too, so "abc" is stored with length 4, not 3.
    ASSERT_EQ(SCompression::compress_buffer(SAsciiString("abc"), compressed), SCompression::ErrNone);
    const auto stored = bytesOf(compressed);
    EXPECT_EQ(std::vector<unsigned char>(stored.begin(), stored.begin() + 4), (std::vector<unsigned char>{0, 0, 0, 4}));
    // Starts with longer text, so that anything left over from the old value would show in the
    // comparison and in the byte count.
    SAsciiString text("old content");
    ASSERT_EQ(SCompression::decompress_buffer(compressed, text), SCompression::ErrNone);
    EXPECT_EQ(std::string(static_cast<const char*>(text)), "abc");
    EXPECT_EQ(text.getTotalBytes(), 4u);
    // An empty text is refused as a parameter error, although its terminating zero would be one
    // byte to store.
    EXPECT_EQ(SCompression::compress_buffer(SAsciiString(""), compressed), SCompression::ErrParam);
}

TEST(CompressionTest, DamagedShortAndLyingBuffersAreRefused) {
    const auto data = sample(5000);
    SSimpleBuffer compressed;
    ASSERT_EQ(SCompression::compress_buffer(bufferOf(data), compressed), SCompression::ErrNone);
    const auto good = bytesOf(compressed);
    // Rewrites just the four header bytes, most significant first, and leaves the zlib stream
    // intact. Failures in these cases therefore come from the length alone: 5000 is 00 00 13 88,
    // and 4999 turns the last byte into 87.
    auto withLength = [&](uint32_t n) {
        auto b = good;
        b[0] = static_cast<unsigned char>(n >> 24), b[1] = static_cast<unsigned char>(n >> 16);
        b[2] = static_cast<unsigned char>(n >> 8), b[3] = static_cast<unsigned char>(n);
        return b;
    };
    auto damaged = good;
    // XOR with a nonzero value is certain to change a byte, whatever the compressor produced
    // there. The middle lies well past the length header.
    damaged[good.size() / 2] ^= 0x55;
    damaged[good.size() / 2 + 1] ^= 0xAA;
    // Both forms of decompress_buffer must give the same code for a case. A stored length below
    // the real one runs out of output room (ErrBuffer), while one above it finds the stream ending
    // early (ErrData). Cutting 10 bytes removes the four-byte checksum and the end of the
    // compressed data.
    struct Case {
        const char* name;
        std::vector<unsigned char> input;
        int expected;
    } const cases[] = {
        {"empty", {}, SCompression::ErrParam},
        {"three bytes", {0, 0, 0}, SCompression::ErrParam},
        {"damaged stream", damaged, SCompression::ErrData},
        {"cut stream", std::vector<unsigned char>(good.begin(), good.end() - 10), SCompression::ErrData},
        {"stored length too small", withLength(4999), SCompression::ErrBuffer},
        {"stored length too large", withLength(5001), SCompression::ErrData},
        {"stored length beyond what the stream can hold", withLength(0xFFFFFFFFu), SCompression::ErrData},
        {"stored length zero", withLength(0), SCompression::ErrParam},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds old content on purpose: a refused call must empty the output, not leave the
        // previous bytes to be mistaken for a result.
        SSimpleBuffer out(reinterpret_cast<const unsigned char*>("old"), 3);
        EXPECT_EQ(SCompression::decompress_buffer(bufferOf(c.input), out), c.expected);
        EXPECT_TRUE(out.isEmpty());
        unsigned char* raw = nullptr;
        unsigned long rawLength = 99;
        EXPECT_EQ(SCompression::decompress_buffer(c.input.data(), c.input.size(), &raw, rawLength), c.expected);
        EXPECT_EQ(raw, nullptr);
    }
    unsigned char* raw = nullptr;
    unsigned long rawLength = 0;
    EXPECT_EQ(SCompression::decompress_buffer(nullptr, 100, &raw, rawLength), SCompression::ErrParam);
    EXPECT_EQ(SCompression::decompress_buffer(good.data(), good.size(), nullptr, rawLength), SCompression::ErrParam);
    {
        // compress_buffer reports an assertion for a null or empty input besides returning
        // ErrParam, so these calls run under a capture. The decompress_buffer calls above are made
        // without one.
        AssertCapture capture;
        EXPECT_EQ(SCompression::compress_buffer(nullptr, 10, &raw, rawLength), SCompression::ErrParam);
        EXPECT_EQ(SCompression::compress_buffer(good.data(), 0, &raw, rawLength), SCompression::ErrParam);
        EXPECT_TRUE(capture.reported("false"));
    }
    // A level zlib does not know is zlib's parameter error.
    EXPECT_EQ(SCompression::compress_buffer(good.data(), good.size(), &raw, rawLength, 12), SCompression::ErrData);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(rawLength, 0u);
}

TEST(CompressionTest, Crc32ContinuesAcrossPieces) {
    // The array has a tenth byte, the terminating zero, so the length 9 is passed explicitly.
    // 0xCBF43926 is the well-known CRC-32 check value for these nine digits.
    const unsigned char text[] = "123456789";
    EXPECT_EQ(SCompression::get_crc32(0, text, 9), 0xCBF43926ul);
    // The checksum of the first 4 bytes is the start value for the other 5, and the result must
    // equal that of a single pass.
    EXPECT_EQ(SCompression::get_crc32(SCompression::get_crc32(0, text, 4), text + 4, 5), 0xCBF43926ul);
}

TEST_F(CompressionFiles, GzipFilesRoundTripWithTheGzipProgram) {
    const auto data = sample(100000);
    testsupport::writeFile(host("plain.txt"), std::string(data.begin(), data.end()));
    ASSERT_EQ(SCompression::compress_file(windows("plain.txt"), windowsAnsi("plain.txt.gz"), 9), 0);
    EXPECT_TRUE(fs::exists(host("plain.txt")));
    // With -c gzip writes to standard output and leaves the file in place, so the content can be
    // compared directly.
    const auto unpacked = gzip({"-d", "-c", host("plain.txt.gz").string()});
    ASSERT_EQ(unpacked.exitCode, 0);
    EXPECT_EQ(unpacked.output, std::string(data.begin(), data.end()));

    // A file gzip made, onto an existing longer target, with the gzip file removed after.
    testsupport::writeFile(host("small.txt"), "short content\n");
    // -k keeps small.txt next to the new small.txt.gz.
    ASSERT_EQ(gzip({"-k", host("small.txt").string()}).exitCode, 0);
    // 5000 bytes against the 14 of the new content: a target that was not truncated would keep a
    // tail of x characters.
    testsupport::writeFile(host("target.txt"), std::string(5000, 'x'));
    ASSERT_EQ(SCompression::decompress_file(windowsAnsi("small.txt.gz"), windows("target.txt"), true), 0);
    EXPECT_EQ(testsupport::readFile(host("target.txt")), "short content\n");
    EXPECT_FALSE(fs::exists(host("small.txt.gz")));

    // removeSource after a successful compression; an empty source gives a valid gzip file.
    testsupport::writeFile(host("empty.txt"), "");
    ASSERT_EQ(SCompression::compress_file(windows("empty.txt"), windowsAnsi("empty.gz"), 3, 0, true), 0);
    EXPECT_FALSE(fs::exists(host("empty.txt")));
    EXPECT_EQ(gzip({"-d", "-c", host("empty.gz").string()}).exitCode, 0);
}

TEST_F(CompressionFiles, ModeTextCarriesLevelAndStrategy) {
    const auto data = sample(50000);
    testsupport::writeFile(host("in.txt"), std::string(data.begin(), data.end()));
    // What zlib's gz functions write with a given mode, given the same 16 KiB pieces.
    auto reference = [&](const char* mode) {
        const fs::path out = host(std::string("ref-") + mode);
        gzFile file = gzopen(out.c_str(), mode);
        EXPECT_NE(file, nullptr);
        for (std::size_t at = 0; at < data.size(); at += 16384) {
            const auto n = static_cast<unsigned>(std::min<std::size_t>(16384, data.size() - at));
            EXPECT_EQ(gzwrite(file, data.data() + at, n), static_cast<int>(n));
        }
        EXPECT_EQ(gzclose(file), Z_OK);
        return testsupport::readFile(out);
    };
    // Levels 12 and -1 are outside the valid range and fall back to 3. Strategy 1 adds 'f'
    // (filtered) to the mode and 2 adds 'h' (Huffman only), while 0 adds nothing.
    struct Case {
        int level, strategy;
        const char* mode;
    } const cases[] = {{12, 0, "wb3"}, {-1, 0, "wb3"}, {3, 2, "wb3h"}, {9, 1, "wb9f"}, {0, 0, "wb0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(SCompression::compress_file(windows("in.txt"), windowsAnsi("out.gz"), c.level, c.strategy), 0);
        // Byte equality is possible because zlib's gz functions put no file name or time into the
        // header. Comparing inside EXPECT_TRUE keeps a mismatch from printing the binary contents.
        EXPECT_TRUE(testsupport::readFile(host("out.gz")) == reference(c.mode));
    }
}

TEST_F(CompressionFiles, FileFailuresKeepTheSourceAndReportErrFile) {
    // A missing source creates no gzip file.
    EXPECT_EQ(SCompression::compress_file(windows("missing.txt"), windowsAnsi("missing.gz"), 3, 0, true),
              SCompression::ErrFile);
    EXPECT_FALSE(fs::exists(host("missing.gz")));
    // A gzip file that cannot be created keeps the source even with removeSource.
    testsupport::writeFile(host("keep.txt"), "keep me");
    // The parent folders do not exist, and compress_file is expected to fail rather than create
    // them.
    EXPECT_EQ(SCompression::compress_file(windows("keep.txt"), windowsAnsi("no\\such\\folder.gz"), 3, 0, true),
              SCompression::ErrFile);
    EXPECT_TRUE(fs::exists(host("keep.txt")));

    // Damaged and cut gzip files, and a file that is not gzip at all, fail and stay in place.
    const auto data = sample(40000);
    testsupport::writeFile(host("good.txt"), std::string(data.begin(), data.end()));
    ASSERT_EQ(SCompression::compress_file(windows("good.txt"), windowsAnsi("good.gz")), 0);
    const std::string gz = testsupport::readFile(host("good.gz"));
    std::string damaged = gz;
    damaged[gz.size() / 2] ^= 0x5A;
    std::string badCrc = gz;
    // A gzip file ends with four CRC bytes and four length bytes, so size() - 6 is the third CRC
    // byte. The compressed data stays intact and the checksum comparison alone must catch the
    // change.
    badCrc[gz.size() - 6] ^= 0x01;
    struct Case {
        const char* name;
        std::string bytes;
    } const cases[] = {{"damaged", damaged}, {"cut", gz.substr(0, gz.size() / 2)}, {"bad crc", badCrc},
                       {"not gzip", "plain text, not compressed\n"}, {"empty", ""}};
    // Removal of the source is requested in each case, so bad.gz surviving proves that it depends
    // on success. Plain text needs an explicit refusal, because zlib's gzread passes input without
    // a gzip header through unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(host("bad.gz"), c.bytes);
        EXPECT_NE(SCompression::decompress_file(windowsAnsi("bad.gz"), windows("out.txt"), true), 0);
        EXPECT_TRUE(fs::exists(host("bad.gz")));
    }
    EXPECT_EQ(SCompression::decompress_file(windowsAnsi("absent.gz"), windows("out.txt")), SCompression::ErrFile);
    EXPECT_EQ(SCompression::decompress_file(windowsAnsi("good.gz"), windows("no\\folder\\out.txt")),
              SCompression::ErrFile);
}
