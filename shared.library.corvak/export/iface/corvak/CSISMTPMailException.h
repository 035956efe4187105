// CSISMTPMailException.h — the exception of the mail classes: which step failed, a detail text,
// the server's reply code (or an internal code) and the id of the text that toString formats.
//
// Internal codes in place of a reply code: 2 the TCP open failed twice, 3 a send failed, 4 a
// reply line could not be read, 5 out of memory. Texts come from the library's string module
// in the thread's language (SResManager must be initialised; otherwise they are empty).
#pragma once

#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API CSISMTPMailException {
public:
    enum ErrorCodes {
        InitServerError = 0,
        AuthenticationError = 1,
        ToAddressError = 2,
        CCAddressError = 3,
        BCCAddressError = 4,
        MessageError = 5,
        NoAddressError = 6,
        FileError = 7,
        UnknownError = 8,
    };
    static constexpr int kDefaultMessageId = 33000;

    CSISMTPMailException();
    CSISMTPMailException(ErrorCodes code, const SLibString& text, int smtpCode);
    // Message id 0 stands for kDefaultMessageId.
    CSISMTPMailException(ErrorCodes code, int messageId, int smtpCode, const SLibString& text);
    CSISMTPMailException(const CSISMTPMailException&) = default;
    CSISMTPMailException& operator=(const CSISMTPMailException&) = default;
    virtual ~CSISMTPMailException() = default;

    ErrorCodes ErrCode() const noexcept { return m_code; }
    int SMTPErrorCode() const noexcept { return m_smtpCode; }
    int MessageId() const noexcept { return m_messageId; }
    const SLibString& Text() const noexcept { return m_text; }
    // The text of the stored code: an internal or SMTP code's resource text, else "[code]".
    SLibString SMTPErrorCodeString() const;
    // The message of the stored id with its placeholders filled.
    virtual SLibString toString() const;

private:
    ErrorCodes m_code;
    SLibString m_text;
    int m_smtpCode;
    int m_messageId;
};

} // namespace CORVAK_NAMESPACE
