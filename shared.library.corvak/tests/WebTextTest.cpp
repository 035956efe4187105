// WebTextTest.cpp — component URIs (whole-name look-ups, values with "," and "="), and the web
// encoders: URL, HTML, non-breaking spaces and script literals, with values that try to leave
// their attribute or literal.
#include <corvak/CNameValuePairs.h>
#include <corvak/SIUri.h>
#include <corvak/SWebEncode.h>

#include "CorvakTestSupport.h"

#include <string>

using namespace corvaktest;
using Web = SWebEncode;

namespace {

std::string component(const SIUri& uri, const char* name, bool* found = nullptr) {
    SLibString value = lib("stale");
    const bool ok = uri.getComponent(lib(name), value);
    if (found != nullptr)
        *found = ok;
    return narrow(value);
}

// A value with characters from 128 on is escaped like any other: its "," and "=" add no
// component, in either build.
TEST(SIUriTest, EightBitValuesCannotAddComponents) {
    const SLibString hostile = libText("\xc3\xbc,port=5");
    const SIUri uri(lib("h"), lib("id"), hostile);
    const SIUri parsed(uri.makeURI());
    bool found = true;
    EXPECT_EQ(component(parsed, "port", &found), "");
    EXPECT_FALSE(found);
    SLibString value;
    ASSERT_TRUE(parsed.getComponent(lib("id"), value));
    EXPECT_TRUE(value == hostile);
}

TEST(SIUriTest, ComponentsByWholeName) {
    SIUri uri(lib("h"), lib("id"), lib("a b,c"));
    EXPECT_EQ(narrow(uri.GetPath()), "id=a+b%2Cc");
    EXPECT_EQ(narrow(uri.makeURI()), "vlix:iiop://h/id=a+b%2Cc");
    EXPECT_EQ(component(uri, "id"), "a b,c");
    uri.insertComponent(lib("port"), lib("5"));
    EXPECT_EQ(narrow(uri.GetPath()), "id=a+b%2Cc,port=5");
    {
        AssertCapture reports;
        uri.insertComponent(lib("port"), lib("6"));
        EXPECT_TRUE(reports.reported("false"));
        EXPECT_EQ(narrow(uri.GetPath()), "id=a+b%2Cc,port=5");
    }
    // The text form parses back to the same components.
    const SIUri parsed(uri.makeURI());
    EXPECT_EQ(component(parsed, "id"), "a b,c");
    EXPECT_EQ(component(parsed, "port"), "5");
    bool found = true;
    EXPECT_EQ(component(parsed, "missing", &found), "");
    EXPECT_FALSE(found);

    // Whole names at component starts: "id" is not found inside "userid", and may be added.
    SIUri user(lib("vlix:iiop://h/userid=7"));
    EXPECT_EQ(component(user, "id", &found), "");
    EXPECT_FALSE(found);
    user.insertComponent(lib("id"), lib("1"));
    EXPECT_EQ(narrow(user.GetPath()), "userid=7,id=1");
    EXPECT_EQ(component(user, "id"), "1");
    EXPECT_EQ(component(user, "userid"), "7");
    EXPECT_EQ(component(user, "user", &found), "");
    EXPECT_FALSE(found);

    // Misuse is reported and changes nothing; an empty name answers true with an empty value.
    AssertCapture reports;
    for (const auto& [name, value] : {std::pair{"", "x"}, std::pair{"n", ""}, std::pair{"a,b", "x"},
                                      std::pair{"a=b", "x"}}) {
        SCOPED_TRACE(name);
        user.insertComponent(lib(name), lib(value));
        EXPECT_EQ(narrow(user.GetPath()), "userid=7,id=1");
    }
    EXPECT_EQ(component(user, "", &found), "");
    EXPECT_TRUE(found);
    EXPECT_TRUE(reports.reported("false"));
}

TEST(SIUriTest, ProtocolAndQuery) {
    const SIUri upper(lib("VLIX:IIOP://host/a=1?q=2"));
    EXPECT_EQ(narrow(upper.makeURI()), "VLIX:IIOP://host/a=1?q=2");
    EXPECT_EQ(narrow(upper.GetQueryString()), "q=2");
    for (const char* bad : {"iiop://host", "host/a=1", "", "vlix://h/a=1"}) {
        SCOPED_TRACE(bad);
        try {
            SIUri uri(lib(bad));
            ADD_FAILURE() << "accepted";
        } catch (const SLibString& message) {
            EXPECT_EQ(narrow(message), std::string("\"") + bad + "\" is not a valid URI.");
        }
    }
}

TEST(SWebEncodeTest, ConstantsAndUrlForms) {
    EXPECT_EQ(narrow(Web::MIME_TYPE_HTML), "text/html");
    EXPECT_EQ(narrow(Web::MIME_TYPE_EPF), "application/x-epf");
    EXPECT_EQ(narrow(Web::MIME_TYPE_ETF), "application/x-etf");
    EXPECT_EQ(narrow(Web::MIME_TYPE_EMF), "application/x-emf");
    EXPECT_EQ(narrow(Web::MIME_TYPE_OCTET), "application/octet");

    EXPECT_EQ(narrow(Web::URLEncodeSimple(lib("a&b c"))), "a%26b+c");
    EXPECT_EQ(narrow(Web::URLEncode(lib("a b/c"), MBCSCodesetConverter::UTF8, true)), "a%20b/c");
    EXPECT_EQ(narrow(Web::URLEncode(lib("a b/c"), MBCSCodesetConverter::UTF8, false)), "a+b%2Fc");
    EXPECT_EQ(narrow(Web::URLEncode(libText("\xc3\xbc"), MBCSCodesetConverter::UTF8, false)), "%C3%BC");
    // The table encoder of the build's string: escapes of units in the 16-bit build, of the
    // multibyte text's bytes in the 8-bit build.
    AssertCapture reports;
#if defined(CORVAK_WIDE_UNITS)
    EXPECT_EQ(narrow(Web::URLEncodeSimple(libText("\xc3\xbc \xe2\x82\xac"))), "%FC+%u20AC");
#else
    EXPECT_EQ(narrow(Web::URLEncodeSimple(libText("\xc3\xbc \xe2\x82\xac"))), "%C3%BC+%E2%82%AC");
#endif
    EXPECT_FALSE(reports.reported("0"));

    struct Case {
        const char* text;
        const char* decoded;
    };
    const Case cases[] = {
        {"a+b%41", "a bA"}, {"100%", "100%"},     {"%zz", "%zz"},         {"%4z", "%4z"},
        {"%u0041", "%u0041"}, {"%00x", "%00x"},   {"%C3%BC", "\xc3\xbc"}, {"%", "%"},
        {"%%41", "%A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(Web::URLDecodeEx(lib(c.text)) == libText(c.decoded)) << show(Web::URLDecodeEx(lib(c.text)));
    }
}

TEST(SWebEncodeTest, HtmlAndNonBreakingSpaces) {
    const std::pair<const char*, const char*> html[] = {
        {"<a href=\"x\">&</a>", "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"},
        {"it's", "it&#39;s"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [text, encoded] : html) {
        SCOPED_TRACE(text);
        EXPECT_EQ(narrow(Web::HTMLEncode(lib(text))), encoded);
    }
    // A hostile value stays inside a quoted attribute of either quote character.
    const std::string value = narrow(Web::HTMLEncode(lib("x\" onload='alert(1)' a=\"<script>\r\n")));
    EXPECT_EQ(value.find_first_of("\"'<>"), std::string::npos) << value;

    EXPECT_EQ(narrow(Web::HTMLNonBreakableSpace(lib(" a  b "))), "&nbsp;a&nbsp;&nbsp;b&nbsp;");
    const std::pair<const char*, const char*> stippled[] = {
        {"a   b", "a &nbsp; b"}, {"  ", "&nbsp; "},     {"   x", "&nbsp; &nbsp;x"},
        {"a b", "a b"},         {"a    ", "a &nbsp; &nbsp;"}, {"", ""},
    };
    for (const auto& [text, encoded] : stippled) {
        SCOPED_TRACE(text);
        EXPECT_EQ(narrow(Web::HTMLNonBreakableSpaceStippled(lib(text))), encoded);
    }
}

TEST(SWebEncodeTest, ScriptLiterals) {
    const std::pair<const char*, const char*> js[] = {
        {"it's", "it\\'s"},
        {"a\r\nb", "a\\nb"},
        {"a\rb", "a\\nb"},
        {"a\nb", "a\\nb"},
        {"a\n\r\nb", "a\\n\\nb"},
        {"say \"hi\" \\", "say \\\"hi\\\" \\\\"},
        {"</script><script>x", "\\x3C/script>\\x3Cscript>x"},
    };
    for (const auto& [text, encoded] : js) {
        SCOPED_TRACE(text);
        EXPECT_EQ(narrow(Web::JavaScriptEncode(lib(text))), encoded);
    }
    const std::pair<const char*, const char*> vb[] = {
        {"", "\"\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a\r\nb", "\"a\" + chr(13) + \"b\""},
        {"a\n\nb", "\"a\" + chr(13) + \"\" + chr(13) + \"b\""},
        {"\r", "chr(13) + \"\""},
        {"\r\nx", "chr(13) + \"x\""},
        {"\"\r\n\"", "\"\"\"\" + chr(13) + \"\"\"\""},
    };
    for (const auto& [text, encoded] : vb) {
        SCOPED_TRACE(text);
        EXPECT_EQ(narrow(Web::VBScriptStringEncode(lib(text))), encoded);
    }
}

// Hostile values stay inside a JavaScript literal (quotes escaped, no line break, no "<") and
// inside a VBScript string (quotes doubled, line breaks outside the quotes as chr(13)).
TEST(SWebEncodeTest, HostileValuesStayInsideTheirLiterals) {
    const char* const values[] = {"\"; alert(1); //", "'); alert(1); ('", "</script><script>alert(1)</script>",
                                  "a\r\n\"b\"\r'c'\n", "\\\"", "x\\", "\r\n</SCRIPT>"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        const std::string js = narrow(Web::JavaScriptEncode(lib(value)));
        EXPECT_EQ(js.find_first_of("\r\n<"), std::string::npos) << js;
        // Walking the literal, every quote is escaped and the text ends outside an escape.
        bool escaped = false;
        for (const char c : js) {
            if (escaped) {
                escaped = false;
                continue;
            }
            EXPECT_TRUE(c != '"' && c != '\'') << js;
            escaped = c == '\\';
        }
        EXPECT_FALSE(escaped) << js;

        // VBScript: a string literal "..." whose inner quotes come in pairs, joined by + chr(13) +.
        const std::string vb = narrow(Web::VBScriptStringEncode(lib(value)));
        EXPECT_EQ(vb.find_first_of("\r\n"), std::string::npos) << vb;
        bool inside = false;
        for (std::size_t i = 0; i < vb.size(); ++i) {
            if (vb[i] != '"')
                continue;
            if (inside && i + 1 < vb.size() && vb[i + 1] == '"') {
                ++i;  // a doubled quote inside the literal
                continue;
            }
            inside = !inside;
        }
        EXPECT_FALSE(inside) << vb;
    }
}

} // namespace
