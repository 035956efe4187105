// CSISMTPMessage.cpp — composing a mail message: header lines, the multipart/mixed body with
// the text part and base64 attachments, Message-ID and Date, and the address syntax check.
//
// Layout of a written message, in order: the header lines; "Content-Type: multipart/mixed;"
// with the boundary line; the empty line and the preamble; the delimiter, the text part header
// (unless the caller brings its own), the dot-stuffed text and an empty line; per attachment the
// delimiter and its part; the closing delimiter. Attachments are streamed: at most one 1026-byte
// piece of a file and its encoded text are held at a time.
#include <corvak/CSISMTPMailException.h>
#include <corvak/CSISMTPMessage.h>
#include <corvak/CSISocket.h>
#include <corvak/SDateTime.h>
#include <corvak/SFileSys.h>
#include <corvak/STrace.h>

#include "LibAssert.h"
#include "MailText.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace CORVAK_NAMESPACE {
namespace {

constexpr const char* kSource = "csismtpmessage";
// Three input bytes make four characters: 1026 bytes are 14 lines of 96 and one of 24.
constexpr unsigned kAttachmentPiece = 1026;
// Pieces read and encoded per batch.
constexpr std::size_t kBatchPieces = 64;

std::atomic<uint32_t> g_messageIdCounter{0};

void writeBytes(SFile& file, std::string_view bytes) {
    if (!bytes.empty())
        (void)file.write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// A header value: as it is when 7-bit, else one encoded word of its whole UTF-8 form.
std::string encodedWord(const SLibString& text) {
    const std::string bytes = detail::utf8(text);
    for (const unsigned char c : bytes)
        if (c >= 0x80)
            return "=?UTF-8?B?" + detail::base64(bytes, false) + "?=";
    return bytes;
}

detail::LibText trimmed(const SLibString& text) {
    detail::LibText t = detail::textOf(text);
    const auto space = [](SLibUnit c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    std::size_t b = 0, e = t.size();
    while (b < e && space(t[b]))
        ++b;
    while (e > b && space(t[e - 1]))
        --e;
    return t.substr(b, e - b);
}

// Adds one trimmed address to a list and, when given, to its header text.
bool addAddress(const SLibString& address, const SLibString& separator, SIArray<SLibString>& list,
                SLibString* header) {
    if (address.isEmpty() || detail::hasLineBreak(address) || detail::hasLineBreak(separator))
        return false;
    const SLibString bare = detail::libOf(trimmed(address));
    list.Add(bare);
    if (header != nullptr) {
        if (!header->isEmpty())
            *header += separator;
        *header += bare;
    }
    return true;
}

// Every line that begins with "." gets one more in front.
std::string dotStuffed(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

std::string fileNameOf(const SLibString& path) {
    const std::string p = detail::utf8(path);
    const std::size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace

namespace detail {
// The zone of a mail date from the offset UTC minus local time, in minutes: "+" when the local
// time is at least an hour ahead of UTC, "-" otherwise (so UTC itself reads "-0000").
std::string mailZone(int64_t utcMinusLocalMinutes) {
    const int64_t hours = utcMinusLocalMinutes / 60;
    const int64_t minutes = utcMinusLocalMinutes % 60;
    // A zone is less than a day away from UTC: two digits each always suffice.
    const int h = static_cast<int>((hours < 0 ? -hours : hours) % 100);
    const int m = static_cast<int>((minutes < 0 ? -minutes : minutes) % 60);
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02d%02d", hours < 0 ? '+' : '-', h, m);
    return zone;
}
} // namespace detail

CSISMTPMessage::CSISMTPMessage(SLibString sender) : m_sender(std::move(sender)) {}

bool CSISMTPMessage::SetSubject(const SLibString& subject) {
    if (detail::hasLineBreak(subject))
        return false;
    m_subject = subject;
    return true;
}

bool CSISMTPMessage::SetMessage(const SLibString& text) {
    m_text = text;
    return true;
}

bool CSISMTPMessage::AddToAddress(const SLibString& address, const SLibString& separator) {
    return addAddress(address, separator, m_to, &m_toHeader);
}
bool CSISMTPMessage::AddCCAddress(const SLibString& address, const SLibString& separator) {
    return addAddress(address, separator, m_cc, &m_ccHeader);
}
bool CSISMTPMessage::AddBCCAddress(const SLibString& address, const SLibString& separator) {
    return addAddress(address, SLibString(), m_bcc, nullptr);
}

bool CSISMTPMessage::AddAttachment(const SLibString& path, const SLibString& contentType, const SLibString& name) {
    if (detail::hasLineBreak(contentType) || detail::hasLineBreak(name) || !SFileSys::exists(path))
        return false;
    // Without a name of its own the part is named after the file, which a host file name may
    // break into lines of its own.
    if (name.isEmpty() && fileNameOf(path).find_first_of("\r\n") != std::string::npos)
        return false;
    m_attachments.Add(MimeAttachment{path, contentType, name});
    return true;
}

void CSISMTPMessage::CleanupToAddress() {
    m_to.RemoveAll();
    m_toHeader = SLibString();
}

bool CSISMTPMessage::EncodeSMTPMailMessage(SFile& file, bool ownTextHeader) const {
    (void)CreateSMTPHeader(file, ownTextHeader);
    (void)CreateSMTPBody(file, ownTextHeader);
    return true;
}

bool CSISMTPMessage::CreateSMTPHeader(SFile& file, bool) const {
    if (!CheckAddresses(m_to) && !CheckAddresses(m_cc) && !CheckAddresses(m_bcc))
        throw CSISMTPMailException(CSISMTPMailException::NoAddressError, 41601, 0, SLibString());
    if (detail::hasLineBreak(m_sender))
        throw CSISMTPMailException(CSISMTPMailException::ToAddressError, 41603, 501, m_sender);
    std::string header = "Message-ID: <" + detail::utf8(GenerateMessageId()) + ">\r\n";
    header += "Date: " + detail::utf8(GenerateDate()) + "\r\n";
    header += "From: " + detail::utf8(m_sender) + "\r\n";
    if (CheckAddresses(m_to)) {
        const std::string line = "To: " + detail::utf8(m_toHeader);
        if (CORVAK_TRACE_ON(0, kSource, __LINE__))
            STraceObj(0, kSource, __LINE__, 0)("TO: addresses in mail header: %1", STraceParameter(line.c_str()));
        header += line + "\r\n";
    }
    if (CheckAddresses(m_cc)) {
        const std::string line = "Cc: " + detail::utf8(m_ccHeader);
        if (CORVAK_TRACE_ON(0, kSource, __LINE__))
            STraceObj(0, kSource, __LINE__, 0)("CC: addresses in mail header: %1", STraceParameter(line.c_str()));
        header += line + "\r\n";
    }
    header += "Subject: " + encodedWord(m_subject) + "\r\n";
    header += "Mime-Version: 1.0\r\n";
    writeBytes(file, header);
    return true;
}

bool CSISMTPMessage::CreateSMTPBody(SFile& file, bool ownTextHeader) const {
    if (m_text.isEmpty() && m_attachments.GetSize() == 0)
        return true;
    const std::string boundary = kBoundary;
    std::string head = "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n";
    head += "\r\nThis is a multi-part message in MIME format.\r\n";
    head += "--" + boundary + "\r\n";
    if (!ownTextHeader)
        head += "Content-Type: text/plain;\r\n              charset=\"UTF-8\"\r\n\r\n";
    writeBytes(file, head);
    writeBytes(file, dotStuffed(detail::utf8(m_text)));
    writeBytes(file, "\r\n\r\n");
    for (unsigned i = 0; i < m_attachments.GetSize(); ++i) {
        writeBytes(file, "--" + boundary + "\r\n");
        (void)AddFileInBody(m_attachments[i], file);
    }
    writeBytes(file, "--" + boundary + "--\r\n");
    return true;
}

bool CSISMTPMessage::AddFileInBody(const MimeAttachment& attachment, SFile& file) const {
    SFile source(attachment.path, SFile::readOnly | SFile::sequential, SFile::defaultPermissions, SFile::denyNothing);
    const std::string name = attachment.name.isEmpty() ? encodedWord(detail::libFromWide(platform::fromUtf8(fileNameOf(attachment.path))))
                                                       : encodedWord(attachment.name);
    const std::string type = attachment.contentType.isEmpty() ? "application/octet-stream" : detail::utf8(attachment.contentType);
    writeBytes(file, "Content-Type: " + type + "; name=\"" + name + "\"\r\nContent-Transfer-Encoding: base64\r\n" +
                         "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n");
    // Each 1026-byte piece is encoded on its own (its lines end with it); the file is read and
    // the encoded text written in batches of kBatchPieces pieces, so both see few large calls.
    std::string block(kAttachmentPiece * kBatchPieces, '\0');
    // Sized once for a whole batch of full pieces; each batch is encoded straight into it.
    std::string encoded(kBatchPieces * detail::base64Size(kAttachmentPiece, true), '\0');
    for (;;) {
        std::size_t have = 0;
        while (have < block.size()) {
            const int n = source.read(block.data() + have, static_cast<unsigned>(block.size() - have));
            if (n <= 0)
                break;
            have += static_cast<std::size_t>(n);
        }
        char* end = encoded.data();
        for (std::size_t at = 0; at < have; at += kAttachmentPiece)
            end = detail::encodeBase64(end, std::string_view(block.data() + at, std::min<std::size_t>(kAttachmentPiece, have - at)), true);
        writeBytes(file, std::string_view(encoded.data(), static_cast<std::size_t>(end - encoded.data())));
        if (have < block.size())
            break;
    }
    return true;
}

SLibString CSISMTPMessage::GenerateMessageId() const {
    const uint32_t counter = g_messageIdCounter.fetch_add(1);
    const SDateTime now = SDateTime::GetCurrentDateTime();
    const SDateTime epoch(2000, 1, 1, 1);
    SLibString host;
    if (CSISocket::gethostbyname(host) != 0)
        host = SLibString();
    char id[96];
    std::snprintf(id, sizeof id, "%u.%X.%lld@", static_cast<unsigned>(::getpid()), counter,
                  static_cast<long long>((now - epoch).GetTotalMilliseconds()));
    return detail::libAscii(id) + host;
}

SLibString CSISMTPMessage::GenerateDate(bool) const {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const STimeZone& zone = STimeZone::TZ_Local();
    const SDateTime now = SDateTime::GetCurrentDateTime();
    const SLibString clock = now.Format(detail::libAscii("HH':'mm':'ss"), zone);
    const int month = now.GetMonth(zone);
    char date[64];
    std::snprintf(date, sizeof date, "%02d %s %04d ", now.GetDay(zone), months[(month >= 1 && month <= 12) ? month - 1 : 0],
                  static_cast<int>(now.GetYear(zone)));
    std::string suffix(1, ' ');
    suffix += detail::mailZone(zone.UTCOffset(now).GetTotalMinutes());
    return detail::libAscii(date) + clock + detail::libAscii(suffix);
}

// ---- address syntax ----

bool SMTPHelper::IsValidEmailAddress(const SLibString& address) {
    std::string a = detail::utf8(address);
    if (a.empty())
        return false;
    if (a.back() == '>') {
        const std::size_t open = a.find('<');
        if (open == std::string::npos)
            return false;
        a = a.substr(open + 1, a.size() - open - 2);
    }
    const std::size_t at = a.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == a.size())
        return false;
    const std::string local = a.substr(0, at), domain = a.substr(at + 1);
    if (local.front() == '.' || local.back() == '.')
        return false;
    if ((local.front() == '"') != (local.back() == '"') || (local.size() == 1 && local.front() == '"'))
        return false;
    if (local.front() != '"') {
        static const std::string specials = "!#$%&'*+-/=?^_`{|}~";
        char previous = 0;
        for (const char c : local) {
            const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (c == '.') {
                if (previous == '.')
                    return false;
            } else if (!alnum && specials.find(c) == std::string::npos) {
                return false;
            }
            previous = c;
        }
    }
    if (domain.front() == '.' || domain.back() == '.')
        return false;
    if ((domain.front() == '[') != (domain.back() == ']'))
        return false;
    if (domain.front() == '[')
        return true;
    std::size_t start = 0;
    while (start <= domain.size()) {
        const std::size_t dot = domain.find('.', start);
        const std::string label = domain.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (label.empty() || label.front() == '-')
            return false;
        for (const char c : label) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
            if (!ok)
                return false;
        }
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return true;
}

} // namespace CORVAK_NAMESPACE
