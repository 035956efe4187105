// SWebEncode.h — text encodings for the web pages and scripts the suite writes: URL encoding
// and decoding, HTML escaping, non-breaking spaces, and JavaScript and VBScript string literals.
//
// Each encoder keeps a value inside what it encodes for: HTMLEncode escapes both quote
// characters, "<", ">" and "&", so a value stays inside a quoted attribute or element text;
// JavaScriptEncode escapes quotes, backslashes, line breaks and "<" (as "\x3C", so no
// "</script>" can end the script element); VBScriptStringEncode doubles quotes and writes line
// breaks as chr(13). Nothing here throws except std::bad_alloc.
#pragma once

#include <corvak/CodeSets.h>
#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API SWebEncode {
public:
    static const SLibUnit* const MIME_TYPE_HTML;   // "text/html"
    static const SLibUnit* const MIME_TYPE_EPF;    // "application/x-epf"
    static const SLibUnit* const MIME_TYPE_ETF;    // "application/x-etf"
    static const SLibUnit* const MIME_TYPE_EMF;    // "application/x-emf"
    static const SLibUnit* const MIME_TYPE_OCTET;  // "application/octet"

    SWebEncode& operator=(const SWebEncode&) { return *this; }

    // The bytes of text in the code set, "%XX"-encoded (CNameValuePairs::URLStrEncodeBytewise).
    static SLibString URLEncode(const SLibString& text, MBCSCodesetConverter::ExplicitCodeset codeset,
                                bool keepReserved);
    // Table 1: "+" for blanks, "%XX" and "%uXXXX" escapes (CNameValuePairs::URLStrEncode).
    static SLibString URLEncodeSimple(const SLibString& text);
    // "+" and "%XX" over the text's multibyte form in the current C locale; a "%" that starts
    // no escape (and "%00", which would end the text) stays as written; no "%uXXXX" form.
    static SLibString URLDecodeEx(const SLibString& text);
    // '"' "&quot;", "'" "&#39;", "<" "&lt;", ">" "&gt;", "&" "&amp;".
    static SLibString HTMLEncode(const SLibString& text);
    // Every blank "&nbsp;".
    static SLibString HTMLNonBreakableSpace(const SLibString& text);
    // Runs of blanks alternate blank and "&nbsp;" (a run at the start begins with "&nbsp;").
    static SLibString HTMLNonBreakableSpaceStippled(const SLibString& text);
    // The content of a JavaScript string literal (without its quotes).
    static SLibString JavaScriptEncode(const SLibString& text);
    // A whole VBScript string expression, quotes included.
    static SLibString VBScriptStringEncode(const SLibString& text);
};

} // namespace CORVAK_NAMESPACE
