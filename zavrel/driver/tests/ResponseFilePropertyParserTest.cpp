// ResponseFilePropertyParserTest.cpp — name=value files read into a bank, missing files, the
// encodings and line ends a file may come in, and the files that are refused (with their line).
#include <zavrel/driver/ResponseFilePropertyParser.h>
#include <zavrel/driver/SetupPathUtil.h>

#include <zavrel/core/properties/IPropertyBank.h>

#include "LogCapture.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ResponseFileLimits;

// The bytes of `text` (ASCII and the characters below) as UTF-16 with its byte order mark.
std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::string repeated(const std::string& line, std::size_t times) {
    std::string text;
    text.reserve(line.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += line;
    return text;
}

class ResponseFileReadTest : public ::testing::Test {
protected:
    // Writes `bytes` as C:\r.txt and parses it.
    std::shared_ptr<IPropertyBank> parse(const std::string& bytes) {
        testsupport::writeFile(root_.path() / "drives/c/r.txt", bytes);
        ResponseFilePropertyParser parser(L"C:\\r.txt");
        parser.Parse();
        return parser.GetPropertyBank();
    }

    testsupport::TempSystemRoot root_;
};

}  // namespace

TEST(ResponseFilePropertyParserTest, ReadsAssignmentsLaterLinesWinning) {
    testsupport::TempSystemRoot root;
    testsupport::writeFile(root.path() / "drives/c/media/setup.ini",
                           "[Startup]\r\nPRODUCT=a-4.0-core-nu\r\n=nameless\nSKIPCACHING=1\nproduct=b=c\nno assignment");
    const std::wstring path = GetSetupIniPath(L"C:\\media\\");
    EXPECT_EQ(path, L"C:\\media\\setup.ini");
    ResponseFilePropertyParser parser(path);
    parser.Parse();
    const auto bank = parser.GetPropertyBank();
    EXPECT_EQ(bank->getValue(L"PRODUCT"), L"b=c");
    EXPECT_EQ(bank->getValue(L"SKIPCACHING"), L"1");
    EXPECT_EQ(bank->getValue(L"no assignment"), L"");
}

TEST(ResponseFilePropertyParserTest, MissingFileThrows) {
    testsupport::TempSystemRoot root;
    EXPECT_THROW(ResponseFilePropertyParser(L"C:\\media\\setup.ini"), FileNotFoundException);
}

// One content in every form an editor may save it in reads as the same properties. A carriage
// return alone ends a line as a line feed does, so no line runs on into the next one's value.
TEST_F(ResponseFileReadTest, EveryEncodingAndLineEndReadsTheSameProperties) {
    const std::u16string lf = u"ServerName=x\nServerPort=99999\nStadt=M\u00fcnchen \u6771\u4eac \U0001F600\n";
    const std::u16string crlf = u"ServerName=x\r\nServerPort=99999\r\nStadt=M\u00fcnchen \u6771\u4eac \U0001F600";
    const std::u16string cr = u"ServerName=x\rServerPort=99999\rStadt=M\u00fcnchen \u6771\u4eac \U0001F600\r";
    const std::string utf8 = "ServerName=x\nServerPort=99999\nStadt=M\xc3\xbcnchen \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"UTF-8, line feeds", utf8},
        {"UTF-8 with its byte order mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-8, carriage returns alone", "ServerName=x\rServerPort=99999\rStadt=M\xc3\xbcnchen \xe6\x9d\xb1\xe4\xba\xac "
                                          "\xf0\x9f\x98\x80"},
        {"UTF-8, all three line ends", "ServerName=x\r\nServerPort=99999\rStadt=M\xc3\xbcnchen \xe6\x9d\xb1\xe4\xba\xac "
                                       "\xf0\x9f\x98\x80\n"},
        {"UTF-16 little-endian, line feeds", utf16(lf, false)},
        {"UTF-16 little-endian, carriage returns and line feeds", utf16(crlf, false)},
        {"UTF-16 big-endian, carriage returns alone", utf16(cr, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bank = parse(c.bytes);
        EXPECT_EQ(bank->getPropertyIds()->size(), 3u);
        EXPECT_EQ(bank->getValue(L"ServerName"), L"x");
        EXPECT_EQ(bank->getValue(L"ServerPort"), L"99999");
        EXPECT_EQ(bank->getValue(L"Stadt"), L"M\u00fcnchen \u6771\u4eac \U0001F600");
    }
}

// A response file the run cannot take as text of name=value lines is refused as a whole, naming
// the file and the line; nothing of it is kept.
TEST_F(ResponseFileReadTest, FilesThatAreNoLinesOfTextOrBreakTheLimitsAreRefusedWithTheirLine) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t line;
        std::wstring reason;
    };
    const std::string longValue(kMaxLineBytes, 'v');
    const std::vector<Case> cases = {
        {"UTF-16 without its byte order mark", utf16(u"ServerName=x\r\n", false).substr(2), 1, L"holds a NUL character"},
        {"a NUL inside a value", "a=1\nServerName=x" + std::string(1, '\0') + "y\n", 2, L"holds a NUL character"},
        {"a NUL inside a name", std::string("Ser\0ver=x\n", 10), 1, L"holds a NUL character"},
        {"a Latin-1 byte", "a=1\nb=2\nStadt=M\xfcnchen\n", 3, L"is not UTF-8 text"},
        {"an overlong UTF-8 form of \"=\"", "a\xc0\xbd" "b\n", 1, L"is not UTF-8 text"},
        {"UTF-16 cut in the middle of a character", utf16(u"a=1\n", false) + "x", 0, L"ends in the middle of a character"},
        {"UTF-16 with half a surrogate pair", utf16(u"a=1\nb=\xD800x\n", false), 2, L"half of a surrogate pair"},
        {"UTF-32", std::string("\xFF\xFE\0\0a\0\0\0", 8), 0, L"UTF-32"},
        {"a line beyond the limit", "a=1\nbig=" + longValue + "\n", 2, L"the line is longer than 131072 bytes"},
        {"a name beyond the limit", std::string(kMaxNameBytes + 1, 'n') + "=1\n", 1,
         L"the property name is longer than 1024 bytes"},
        {"more properties than the limit", [] {
             std::string text;
             for (std::size_t i = 0; i <= kMaxProperties; ++i) text += "P" + std::to_string(i) + "=1\n";
             return text;
         }(), kMaxProperties + 1, L"names more than 4096 properties"},
        {"more lines than the limit", repeated("\n", 65537), 65537, L"more than 65536 lines"},
        {"a file beyond the size limit", repeated("# " + std::string(1000, 'c') + "\n", kMaxFileBytes / 1000), 0,
         L"larger than 16777216 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(root_.path() / "drives/c/r.txt", c.bytes);
        ResponseFilePropertyParser parser(L"C:\\r.txt", NonUtf8Text::Refuse);
        try {
            parser.Parse();
            ADD_FAILURE() << "the file was read";
        } catch (const ResponseFileFormatException& e) {
            EXPECT_EQ(e.path(), L"C:\\r.txt");
            EXPECT_EQ(e.line(), c.line);
            EXPECT_NE(e.reason().find(c.reason), std::wstring::npos) << testing::PrintToString(e.reason());
            EXPECT_EQ(e.describe().rfind(c.line == 0 ? L"C:\\r.txt: " : L"C:\\r.txt, line " + std::to_wstring(c.line) + L": ", 0),
                      0u);
        }
        EXPECT_TRUE(parser.GetPropertyBank()->getPropertyIds()->empty());
    }
}

// Up to the limits a file is read whole: the longest line, the longest name and the most
// properties a file may hold.
TEST_F(ResponseFileReadTest, AFileAtEveryLimitIsRead) {
    std::string text = std::string(kMaxNameBytes, 'n') + "=" + std::string(kMaxLineBytes - kMaxNameBytes - 1, 'v') + "\n";
    for (std::size_t i = 1; i < kMaxProperties; ++i) text += "P" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    const auto bank = parse(text);
    EXPECT_EQ(bank->getPropertyIds()->size(), kMaxProperties);
    EXPECT_EQ(bank->getValue(std::wstring(kMaxNameBytes, L'n')).size(), kMaxLineBytes - kMaxNameBytes - 1);
    EXPECT_EQ(bank->getValue(L"P4095"), L"4095");
}

// setup.ini files of packages made elsewhere may carry a byte of another code page: read as
// U+FFFD with one warning, while every other refusal holds for them too.
TEST_F(ResponseFileReadTest, BytesThatAreNotUtf8AreReplacedWhenTheCallerAsks) {
    testsupport::LogCapture log;
    const auto bank = parse("PRODUCT=a-4.0-core-nu\nNAME=Caf\xe9\nOTHER=\xff\xfe raw\n");
    EXPECT_EQ(bank->getValue(L"PRODUCT"), L"a-4.0-core-nu");
    EXPECT_EQ(bank->getValue(L"NAME"), L"Caf\ufffd");
    EXPECT_EQ(bank->getValue(L"OTHER"), L"\ufffd\ufffd raw");
    EXPECT_EQ(log.count("are read as U+FFFD"), 1);
    EXPECT_TRUE(log.contains("C:\\r.txt, line 2: bytes that are not UTF-8 text are read as U+FFFD"));
    testsupport::writeFile(root_.path() / "drives/c/r.txt", std::string("A=1\nB=x\0y\n", 10));
    ResponseFilePropertyParser parser(L"C:\\r.txt");
    EXPECT_THROW(parser.Parse(), ResponseFileFormatException);
}

TEST_F(ResponseFileReadTest, LinesWithoutANameAreReportedAndSkipped) {
    testsupport::LogCapture log;
    const auto bank = parse("# answers\n=lost\nServerName=x\n=also lost\n==\n");
    EXPECT_EQ(bank->getPropertyIds()->size(), 1u);
    EXPECT_EQ(bank->getValue(L"ServerName"), L"x");
    EXPECT_TRUE(log.contains("C:\\r.txt, line 2: nothing before \"=\" names a property; the line is skipped."));
    EXPECT_TRUE(log.contains("C:\\r.txt: 2 further lines with nothing before their \"=\" were skipped as well."));
}
