// Mail message composition: header order and recipients, encoded words, the multipart layout
// with dot-stuffed text and base64 attachments, refused line breaks in every header field,
// the address syntax, the zone of the Date line and the Message-ID.
#include "CorvakTestSupport.h"
#include "MailText.h"
#include "TempSystemRoot.h"

#include <corvak/CSISMTPMailException.h>
#include <corvak/CSISMTPMessage.h>

#include <regex>

using namespace corvaktest;

namespace {

// Takes UTF-8 through the platform's wide form into a library string, for the names and subjects
// here that hold characters beyond ASCII.
SLibString libUtf8(const std::string& utf8) { return detail::libFromWide(platform::fromUtf8(utf8)); }

class MailMessageTest : public ::testing::Test {
protected:
    // The host directory behind the library path C:\data: tests hand the library the C: form and
    // read the same files back through this one.
    std::filesystem::path data() const { return root.root.path() / "drives" / "c" / "data"; }
    void SetUp() override { std::filesystem::create_directories(data()); }

    // The message as written into a file.
    std::string written(const CSISMTPMessage& message, bool ownTextHeader = false) {
        // Truncation makes each call start from an empty file. If encoding throws, what is left on
        // disk is what was written before the exception, which the refusal tests then compare with
        // "".
        SFile file(lib("C:\\data\\message.eml"), SFile::create | SFile::truncate | SFile::readAndWrite);
        (void)message.EncodeSMTPMailMessage(file, ownTextHeader);
        file.close();
        return testsupport::readFile(data() / "message.eml");
    }
    // An attachment file of n bytes (byte i is i % 251).
    SLibString attachment(const std::string& name, std::size_t n) {
        // 251 is prime and divides neither 72 nor 1026, so neighbouring lines and pieces start at
        // different byte values. A 1026-byte piece moves the start on by 22.
        std::string bytes(n, '\0');
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<char>(i % 251);
        testsupport::writeFile(data() / name, bytes);
        return libUtf8("C:\\data\\" + name);
    }

    // GoogleTest builds a new fixture for each test, so this member is constructed anew every
    // time. The extra struct is why data() reads root.root.
    struct {
        testsupport::TempSystemRoot root;
    } root;
};

// Splits at CRLF alone. A bare LF stays inside its line and text after the last CRLF is dropped:
// "a\r\nb\nc\r\nd" gives "a" and "b\nc". The layout test needs this to tell the two kinds of line
// break apart.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

} // namespace

// Builds one message with all three recipient kinds, a text and two attachments, then checks the
// written file line by line from the Message-ID to the closing boundary.
TEST_F(MailMessageTest, HeaderAndMultipartLayout) {
    CSISMTPMessage m(lib("sender@example.org"));
    for (const char* to : {"a@example.org", "  b@example.org ", "c@example.org"})
        ASSERT_TRUE(m.AddToAddress(lib(to), lib(", ")));
    ASSERT_TRUE(m.AddCCAddress(lib("cc@example.org"), lib(", ")));
    ASSERT_TRUE(m.AddBCCAddress(lib("hidden@example.org"), lib(", ")));
    EXPECT_FALSE(m.AddToAddress(lib(""), lib(", ")));
    EXPECT_EQ(narrow(m.GetToAddresses()[1]), "b@example.org");
    ASSERT_TRUE(m.SetSubject(lib("Plain subject")));
    // A line starting with a dot gains one more: "." becomes ".." and "..three" becomes
    // "...three". The bare LF endings are kept as they are, so "three" and "bare." come back from
    // linesOf as one line.
    ASSERT_TRUE(m.SetMessage(lib(".\r\nline two\r\n..three\nbare.\n")));
    // The two sizes cover both ways an encoded piece can end: 1026 is 14 * 72 + 18, so its last
    // line is short, while 72 fills one line exactly.
    ASSERT_TRUE(m.AddAttachment(attachment("piece.bin", 1026), lib(""), lib("")));
    // The literal is split after \x9F because a hex escape takes every hex digit that follows, and
    // the e of "e.png" is one.
    ASSERT_TRUE(m.AddAttachment(attachment("exact.bin", 72), lib("image/png"), libUtf8("Gr\xC3\xB6\xC3\x9F" "e.png")));
    EXPECT_FALSE(m.AddAttachment(lib("C:\\data\\missing.bin"), lib(""), lib("")));

    const std::string text = written(m);
    const auto lines = linesOf(text);
    ASSERT_GT(lines.size(), 40u);
    // The Message-ID and Date differ from run to run, so these two lines are matched by pattern.
    // The fixed lines start at index 2, hence the offset in the loop below.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(Message-ID: <\d+\.[0-9A-F]+\.\d+@.*>)"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(Date: \d\d [A-Z][a-z][a-z] \d{4} \d\d:\d\d:\d\d [+-]\d{4})"))) << lines[1];
    const std::vector<std::string> expectedHead = {
        "From: sender@example.org",
        "To: a@example.org, b@example.org, c@example.org",
        "Cc: cc@example.org",
        "Subject: Plain subject",
        "Mime-Version: 1.0",
        "Content-Type: multipart/mixed;",
        " boundary=\"----_=_next_enterprise_message\"",
        "",
        "This is a multi-part message in MIME format.",
        "------_=_next_enterprise_message",
        "Content-Type: text/plain;",
        "              charset=\"UTF-8\"",
        "",
        "..",
        "line two",
        "...three\nbare.\n",
        "",
        "------_=_next_enterprise_message",
        "Content-Type: application/octet-stream; name=\"piece.bin\"",
        "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment; filename=\"piece.bin\"",
        "",
    };
    for (std::size_t i = 0; i < expectedHead.size(); ++i)
        EXPECT_EQ(lines[i + 2], expectedHead[i]) << "line " << i + 2;
    // A Bcc recipient counts as an addressee but must not show anywhere in the written text.
    EXPECT_EQ(text.find("hidden@"), std::string::npos);
    // 1026 bytes: 14 lines of 96 characters and one of 24.
    std::size_t at = expectedHead.size() + 2;
    // 72 bytes encode to 96 characters. The 18 bytes left after 14 such lines give 24.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(lines[at + i].size(), 96u);
    EXPECT_EQ(lines[at + 14].size(), 24u);
    at += 15;
    const std::string encodedName = "=?UTF-8?B?" + detail::base64("Gr\xC3\xB6\xC3\x9F" "e.png", false) + "?=";
    EXPECT_EQ(lines[at], "------_=_next_enterprise_message");
    EXPECT_EQ(lines[at + 1], "Content-Type: image/png; name=\"" + encodedName + "\"");
    EXPECT_EQ(lines[at + 3], "Content-Disposition: attachment; filename=\"" + encodedName + "\"");
    // 72 bytes: one line of 96 characters and an empty line.
    EXPECT_EQ(lines[at + 5].size(), 96u);
    // The full line ends with its own CRLF and the end of the piece adds another, which leaves an
    // empty line. After the 24-character line above there is one CRLF, so the boundary follows
    // directly.
    EXPECT_EQ(lines[at + 6], "");
    EXPECT_EQ(lines[at + 7], "------_=_next_enterprise_message--");
    EXPECT_EQ(lines.size(), at + 8);
    // Writing does not change the message: a second write gives the same body.
    const std::string again = written(m);
    EXPECT_EQ(again.substr(again.find("From:")), text.substr(text.find("From:")));
}

TEST_F(MailMessageTest, SubjectsRecipientsAndEmptyBodies) {
    CSISMTPMessage m(lib("s@example.org"));
    // A Bcc recipient alone is enough for the message to be written, and neither a To nor a Cc
    // line appears for it.
    ASSERT_TRUE(m.AddBCCAddress(lib("only@example.org"), lib("")));
    // The literal is split because the f of "fung" would otherwise be read as part of the hex
    // escape. The subject is 109 bytes in UTF-8, 148 characters in base64, expected as a single
    // encoded word on one line.
    const std::string subject = "Pr\xC3\xBC" "fung " + std::string(100, 'x');
    ASSERT_TRUE(m.SetSubject(libUtf8(subject)));
    const std::string text = written(m);
    EXPECT_NE(text.find("\r\nSubject: =?UTF-8?B?" + detail::base64(subject, false) + "?=\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\r\nTo:"), std::string::npos);
    EXPECT_EQ(text.find("\r\nCc:"), std::string::npos);
    // No text and no attachment: the header alone.
    EXPECT_EQ(text.substr(text.size() - 19), "Mime-Version: 1.0\r\n");

    CSISMTPMessage nobody(lib("s@example.org"));
    // A try block rather than EXPECT_THROW, since the error code and message number are checked
    // too. ADD_FAILURE catches the case where nothing is thrown.
    try {
        (void)written(nobody);
        ADD_FAILURE() << "written without a recipient";
    } catch (const CSISMTPMailException& e) {
        EXPECT_EQ(e.ErrCode(), CSISMTPMailException::NoAddressError);
        EXPECT_EQ(e.MessageId(), 41601);
    }
    // The first message's text was in this file, so an empty file shows that it was truncated and
    // that the refusal came before any output.
    EXPECT_EQ(testsupport::readFile(data() / "message.eml"), "");

    // Cleared To recipients leave Cc in the header.
    CSISMTPMessage m2(lib("s@example.org"));
    ASSERT_TRUE(m2.AddToAddress(lib("t@example.org"), lib(";")));
    ASSERT_TRUE(m2.AddCCAddress(lib("c@example.org"), lib(";")));
    m2.CleanupToAddress();
    const std::string t2 = written(m2);
    EXPECT_EQ(t2.find("\r\nTo:"), std::string::npos);
    EXPECT_NE(t2.find("\r\nCc: c@example.org\r\n"), std::string::npos);
}

TEST_F(MailMessageTest, LineBreaksAreRefusedInEveryHeaderField) {
    // CRLF, a lone LF and a lone CR are each tried, as any of them alone must be enough for a
    // refusal.
    const SLibString evil[] = {lib("x@example.org\r\nRCPT To:<spy@example.org>"), lib("x@example.org\nBcc: spy"),
                               lib("x@example.org\rData")};
    const SLibString file = attachment("a.txt", 3);
    for (const auto& e : evil) {
        SCOPED_TRACE(narrow(e));
        CSISMTPMessage m(lib("s@example.org"));
        EXPECT_FALSE(m.AddToAddress(e, lib(", ")));
        EXPECT_FALSE(m.AddCCAddress(e, lib(", ")));
        EXPECT_FALSE(m.AddBCCAddress(e, lib(", ")));
        // The separator is written between recipients in the header line, so it is held to the
        // same rule as the address.
        EXPECT_FALSE(m.AddToAddress(lib("ok@example.org"), e));
        EXPECT_FALSE(m.SetSubject(e));
        EXPECT_FALSE(m.AddAttachment(file, e, lib("")));
        EXPECT_FALSE(m.AddAttachment(file, lib(""), e));
        // A refused call must leave nothing behind: the three lists together stay empty, even
        // where the address was good and the separator was not.
        EXPECT_EQ(m.GetToAddresses().GetSize() + m.GetCCAddresses().GetSize() + m.GetBCCAddresses().GetSize(), 0u);

        // The constructor takes the sender as given and the refusal comes when the message is
        // written. The valid recipient rules out the missing-address error as the cause of the
        // exception.
        CSISMTPMessage badSender(e);
        ASSERT_TRUE(badSender.AddToAddress(lib("t@example.org"), lib("")));
        EXPECT_THROW((void)written(badSender), CSISMTPMailException);
        EXPECT_EQ(testsupport::readFile(data() / "message.eml"), "");
    }
}

TEST_F(MailMessageTest, AFileNameWithALineBreakNamesNoAttachment) {
    // Without a name of its own, an attachment is named after its file; a line break in that
    // name would end the part's header line and, with a lone dot, the mail itself.
    const SLibString file = attachment("a\r\n.\r\nRSET.txt", 3);
    CSISMTPMessage m(lib("s@example.org"));
    ASSERT_TRUE(m.AddToAddress(lib("t@example.org"), lib("")));
    EXPECT_FALSE(m.AddAttachment(file, lib(""), lib("")));
    // The refused attachment leaves the message usable: it is still written, without a trace of
    // the file's name.
    EXPECT_EQ(written(m).find("RSET"), std::string::npos);
    // A name of its own is what the part shows: the file is fine then.
    EXPECT_TRUE(m.AddAttachment(file, lib(""), lib("a.txt")));
}

// A large attachment is written exactly as piece-by-piece encoding gives it: every 1026-byte
// piece on its own, 96 characters a line, the short last piece and the batch edges included.
// The expected text comes from a plain encoder of its own, one character at a time.
TEST_F(MailMessageTest, LargeAttachmentIsEncodedPieceByPiece) {
    // 9746 full pieces and a last one of 611 bytes. That one gives eight full lines and 35 bytes
    // over, which encode to 48 characters ending in one "=".
    const std::size_t size = 10 * 1000 * 1000 + 7;
    std::string bytes(size, '\0');
    // The byte sequence repeats only after 2^21 bytes, so a piece lost, doubled or out of order
    // changes the encoded text.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    testsupport::writeFile(data() / "large.bin", bytes);
    CSISMTPMessage m(lib("s@example.org"));
    ASSERT_TRUE(m.AddToAddress(lib("t@example.org"), lib("")));
    ASSERT_TRUE(m.AddAttachment(lib("C:\\data\\large.bin"), lib(""), lib("")));

    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string expected = "Content-Disposition: attachment; filename=\"large.bin\"\r\n\r\n";
    // Each piece is encoded from its own start. 1026 is a multiple of 3, so a full piece ends
    // without "=" and padding can appear in the last piece alone.
    for (std::size_t at = 0; at < size; at += 1026) {
        const std::size_t n = std::min<std::size_t>(1026, size - at);
        for (std::size_t i = 0; i < n; i += 3) {
            unsigned char b[3] = {0, 0, 0};
            for (std::size_t k = 0; k < 3 && i + k < n; ++k)
                b[k] = static_cast<unsigned char>(bytes[at + i + k]);
            expected += alphabet[b[0] >> 2];
            expected += alphabet[((b[0] & 3) << 4) | (b[1] >> 4)];
            expected += i + 1 < n ? alphabet[((b[1] & 15) << 2) | (b[2] >> 6)] : '=';
            expected += i + 2 < n ? alphabet[b[2] & 63] : '=';
            // A line ends after 72 bytes if its last group is complete. With n = 72 the break
            // comes here and again after the loop, giving an empty line; with n = 71 the padded
            // group fails the second condition and the one break after the loop remains.
            if ((i + 3) % 72 == 0 && i + 3 <= n)
                expected += "\r\n";
        }
        expected += "\r\n";
    }
    expected += "------_=_next_enterprise_message--\r\n";

    const std::string text = written(m);
    const std::size_t at = text.find("Content-Disposition: attachment;");
    ASSERT_NE(at, std::string::npos);
    // Comparing to the end of the text also proves that nothing follows the closing boundary.
    // EXPECT_TRUE keeps a mismatch from printing megabytes of base64.
    EXPECT_TRUE(text.compare(at, std::string::npos, expected) == 0) << "the attachment's encoded text differs";
}

// Accepted are dotted names, a quoted local part, a bracketed address literal and a display name
// before angle brackets. An unclosed quote or bracket, an empty part on either side of the @, and
// leading, trailing or doubled dots are refused.
TEST(MailAddressTest, Syntax) {
    const struct {
        const char* address;
        bool valid;
    } cases[] = {
        {"user@example.org", true},
        {"first.last+tag@my-host.example.org", true},
        {"a!#$%&'*+-/=?^_`{|}~b@x.org", true},
        {"\"quoted user\"@example.org", true},
        {"user@[192.0.2.1]", true},
        {"Display Name <user@example.org>", true},
        {"user@-host.org", false},
        {".user@example.org", false},
        {"user.@example.org", false},
        {"us..er@example.org", false},
        {"user@.example.org", false},
        {"user@example.org.", false},
        {"user@example..org", false},
        {"@example.org", false},
        {"user@", false},
        {"userexample.org", false},
        {"", false},
        {"us er@example.org", false},
        {"user@exa mple.org", false},
        {"name user@example.org>", false},
        {"\"open@example.org", false},
        {"user@[192.0.2.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(SMTPHelper::IsValidEmailAddress(lib(c.address)), c.valid);
    }
}

TEST(MailFormatTest, Base64LinesZonesAndMessageIds) {
    // With line breaks on, even empty input yields the closing CRLF; with them off it yields
    // nothing.
    EXPECT_EQ(detail::base64("", true), "\r\n");
    EXPECT_EQ(detail::base64("", false), "");
    EXPECT_EQ(detail::base64("M", false), "TQ==");
    EXPECT_EQ(detail::base64("Ma", false), "TWE=");
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    EXPECT_EQ(detail::base64(std::string("\0u\0p", 4), false), "AHUAcA==");
    EXPECT_EQ(detail::base64(std::string(71, 'a'), true).find("\r\n"), 96u);
    // Two lines of 96 characters with a CRLF each, then the closing CRLF: 198 characters.
    EXPECT_EQ(detail::base64(std::string(144, 'a'), true).size(), 2u * 98u + 2u);

    // The input is UTC minus local time in minutes, so the sign turns round in the text: -330 is
    // five and a half hours ahead of UTC and gives +0530.
    const struct {
        int64_t utcMinusLocal;
        const char* zone;
    } zones[] = {{-60, "+0100"}, {300, "-0500"}, {0, "-0000"}, {-330, "+0530"}, {30, "-0030"}, {-30, "-0030"}};
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        EXPECT_EQ(detail::mailZone(z.utcMinusLocal), z.zone);
    }

    CSISMTPMessage m(lib("s@example.org"));
    // Two ids from one message object must differ although both start with the same process id,
    // the part before the first dot.
    const std::string first = narrow(m.GenerateMessageId()), second = narrow(m.GenerateMessageId());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.substr(0, first.find('.')), std::to_string(::getpid()));
}
