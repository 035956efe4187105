// LinkRulesTest.cpp — the text rules under the shared pages' links and lists: cutting at a
// separator string, the web address of a message, the "file:" form of a path and which
// targets a link may open at all.
#include "LinkTargets.h"
#include "TextSplitting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(SplitByStringTest, CutsAtEverySeparatorAndTrimsSpaces) {
    struct Case { const wchar_t* text; const wchar_t* separator; std::vector<std::wstring> pieces; };
    const Case cases[] = {
        {L"one_!!__!!_two", L"_!!_", {L"one", L"", L"two"}},          // an empty piece between two separators
        {L"one_!!_two_!!_", L"_!!_", {L"one", L"two"}},               // no empty last piece
        {L"  a  _!!_ b _!!_   c ", L"_!!_", {L"a", L"b", L"c"}},      // spaces trimmed
        {L"\ta\t_!!_b", L"_!!_", {L"\ta\t", L"b"}},                   // only the space character
        {L"_!!_x", L"_!!_", {L"", L"x"}},
        {L"a_!!_   ", L"_!!_", {L"a", L""}},                          // a rest of spaces is not empty
        {L"no separator", L"_!!_", {L"no separator"}},
        {L"", L"_!!_", {}},
        {L"a{li}b{li}c", L"{li}", {L"a", L"b", L"c"}},
        {L"abc", L"", {L"abc"}},                                      // an empty separator cuts nothing
        {L"é_!!_日本", L"_!!_", {L"é", L"日本"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        std::vector<std::wstring> pieces{L"kept"};
        SplitByString(c.text, c.separator, pieces);
        std::vector<std::wstring> expected{L"kept"};  // pieces are appended to what is there
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(pieces, expected);
    }
}

TEST(LinkTargetTest, FindsTheWebAddressOfAMessage) {
    struct Case { const wchar_t* message; const wchar_t* address; };
    const Case cases[] = {
        {L"See www.example.com.", L"http://www.example.com"},
        {L"See www.example.com... for more", L"http://www.example.com"},
        {L"www.example.com/a?b=1 is the page", L"http://www.example.com/a?b=1"},
        {L"Read www.example.com\nthen go on", L"http://www.example.com"},  // a line break ends it
        {L"Nothing to open here", nullptr},
        {L"http://example.com has no www", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.message));
        const auto address = FindWebAddress(c.message);
        if (c.address == nullptr) {
            EXPECT_FALSE(address.has_value());
        } else {
            EXPECT_EQ(address.value_or(L"(none)"), c.address);
        }
    }
}

TEST(LinkTargetTest, MakesFileLinksOfPaths) {
    struct Case { const wchar_t* value; const wchar_t* link; };
    const Case cases[] = {
        {L"C:\\Program Files\\App\\readme.txt", L"file:///C:/Program Files/App/readme.txt"},
        {L"d:/docs/a.pdf", L"file:///d:/docs/a.pdf"},
        {L"file://C:\\docs\\a.pdf", L"file:///C:/docs/a.pdf"},
        {L"file:///C:/docs/a.pdf", L"file:///C:/docs/a.pdf"},
        {L"file:////C:/docs/a.pdf", L"file:///C:/docs/a.pdf"},
        {L"\\\\srv\\share\\a.pdf", L"file://srv/share/a.pdf"},
        {L"file://srv/share/a.pdf", L"file://srv/share/a.pdf"},
        {L"http://www.example.com/x", L"http://www.example.com/x"},
        {L"notes\\a.txt", L"notes/a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.value));
        EXPECT_EQ(LinkTargetFromPath(c.value), c.link);
    }
}

// No link may start a program, whatever a property or the command line put into it.
TEST(LinkTargetTest, OpensOnlyWebAddressesAndDocuments) {
    struct Case { const wchar_t* target; bool openable; };
    const Case cases[] = {
        {L"http://www.example.com", true},
        {L"HTTPS://example.com/a.exe", true},  // a download is the browser's business
        {L"C:\\docs\\a.pdf", true},
        {L"file:///C:/docs/read%20me.txt", true},
        {L"file://srv/share/a.docx", true},
        {L"\\\\srv\\share\\a.txt", true},
        {L"C:\\Windows\\System32\\cmd.exe", false},
        {L"C:\\Windows\\System32\\CMD.EXE", false},
        {L"file:///C:/Windows/System32/cmd.exe", false},
        {L"file:///C:/tools/x.ex%65", false},      // the shell decodes escapes first
        {L"C:\\tools\\run.bat. . ", false},        // trailing dots and spaces are dropped by Windows
        {L"C:\\tools\\setup.msi", false},
        {L"C:\\tools\\link.lnk", false},
        {L"C:\\tools\\go.url", false},
        {L"C:\\tools\\script.ps1", false},
        {L"C:\\tools\\script.vbs", false},
        {L"C:\\Windows\\System32\\cmd", false},    // no extension: the shell adds the program's
        {L"C:\\docs\\a.txt:evil.exe", false},      // a data stream
        {L"file:///C:/tools/x.exe%00.txt", false},   // the shell's string would end at the NUL
        {L"file:///C:/docs/a%0A.txt", false},
        {L"\\\\srv\\share\\run.cmd", false},
        {L"file://srv/share/run.js", false},
        {L"notepad", false},                       // looked up on the program path
        {L"notes\\a.txt", false},
        {L"javascript:alert(1)", false},
        {L"ms-settings:privacy", false},
        {L"mailto:a@example.com", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.target));
        EXPECT_EQ(IsOpenableLinkTarget(c.target), c.openable);
    }
    // A NUL inside a property's text: the shell would stop reading at it.
    EXPECT_FALSE(IsOpenableLinkTarget(std::wstring(L"C:\\tools\\x.exe\0.txt", 19)));
}

}  // namespace
