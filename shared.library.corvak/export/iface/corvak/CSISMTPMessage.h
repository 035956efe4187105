// CSISMTPMessage.h — one mail message (sender, To, Cc and Bcc recipients, subject, text, file
// attachments) written, ready for the DATA phase of SMTP, as header lines and a multipart/mixed
// MIME body: the text part and one base64 part per attachment.
//
// Error contract: the adders and setters answer false for what they refuse; the writers throw
// CSISMTPMailException (no recipient, a header field holding a line break) and let SFileException
// of the output or an attachment file pass. No field that reaches a header line or a command may
// hold a carriage return or a line feed: such a value is refused where it is given (false), and
// the sender, which the constructor cannot refuse, is checked by the header writer.
#pragma once

#include <corvak/SFile.h>
#include <corvak/SIArray.h>
#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API CSISMTPMessage {
public:
    struct CORVAK_API MimeAttachment {
        SLibString path;
        SLibString contentType;  // empty: "application/octet-stream"
        SLibString name;         // empty: the file name of the path
    };

    static constexpr const char* kBoundary = "----_=_next_enterprise_message";

    explicit CSISMTPMessage(SLibString sender);
    CSISMTPMessage(const CSISMTPMessage&) = default;
    CSISMTPMessage& operator=(const CSISMTPMessage&) = default;
    ~CSISMTPMessage() = default;

    // false when the subject holds a line break.
    bool SetSubject(const SLibString& subject);
    bool SetMessage(const SLibString& text);
    // Trimmed and appended; the header text gets the separator first (when not empty). An empty
    // address, or an address or separator with a line break, gives false.
    bool AddToAddress(const SLibString& address, const SLibString& separator);
    bool AddCCAddress(const SLibString& address, const SLibString& separator);
    // Bcc addresses never appear in the header; the separator has no effect.
    bool AddBCCAddress(const SLibString& address, const SLibString& separator);
    // false when nothing exists at path, or the type or name holds a line break. The file is
    // read when the message is written.
    bool AddAttachment(const SLibString& path, const SLibString& contentType, const SLibString& name);
    void CleanupToAddress();

    const SIArray<SLibString>& GetToAddresses() const { return m_to; }
    const SIArray<SLibString>& GetCCAddresses() const { return m_cc; }
    const SIArray<SLibString>& GetBCCAddresses() const { return m_bcc; }
    const SLibString& GetSenderAddress() const { return m_sender; }

    // Header, then body, at the file's current position.
    bool EncodeSMTPMailMessage(SFile& file, bool ownTextHeader) const;
    bool CreateSMTPHeader(SFile& file, bool ownTextHeader) const;
    bool CreateSMTPBody(SFile& file, bool ownTextHeader) const;

    // "pid.counter.ms@host": the counter is process-wide and atomic.
    SLibString GenerateMessageId() const;
    // "dd Mon yyyy HH:mm:ss +hhmm" in the local zone, English month names.
    SLibString GenerateDate(bool unused = false) const;

private:
    bool AddFileInBody(const MimeAttachment& attachment, SFile& file) const;
    bool CheckAddresses(const SIArray<SLibString>& list) const { return list.GetSize() > 0; }

    SLibString m_sender;
    SIArray<SLibString> m_to;
    SIArray<SLibString> m_cc;
    SIArray<SLibString> m_bcc;
    SLibString m_subject;
    SLibString m_text;
    SIArray<MimeAttachment> m_attachments;
    SLibString m_toHeader;
    SLibString m_ccHeader;
};

namespace SMTPHelper {
// The syntax of one address ("local@domain", or a display name and "<local@domain>").
CORVAK_API bool IsValidEmailAddress(const SLibString& address);
} // namespace SMTPHelper

} // namespace CORVAK_NAMESPACE
