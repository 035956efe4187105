// EndOfRunTextsTest.cpp — the texts behind the end-of-run pages: the choice lists of the
// several-box completion page, the post-install list and its file, and the browser's verdicts.
#include "../src/CheckBoxChoices.h"
#include "../src/PostInstallDocument.h"

#include <platform/HostPath.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <map>

namespace fs = std::filesystem;
using namespace frollin;

namespace {

using Pieces = std::vector<std::wstring>;

// The doubled bar in "#First#||Second" encloses an empty piece, which is dropped, so two pieces
// remain and not three. Number signs and blanks are left as they are; a label is not translated at
// this stage.
TEST(ChoiceListTest, SplitsAtBarsAndDropsEmptyPieces) {
    const struct {
        const char* name;
        std::wstring text;
        Pieces pieces;
    } cases[] = {
        {"two labels, doubled bar", L"#First#||Second", {L"#First#", L"Second"}},
        {"bars at both ends", L"|a|b|", {L"a", L"b"}},
        {"empty", L"", {}},
        {"blanks are kept", L" a |b", {L" a ", L"b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitChoiceList(c.text), c.pieces);
    }
}

// A plain substring search would fail here: "Monitor" occurs in "MonitorX", and "b|c" occurs in
// "ab|cd" across the bar. The name has to equal a whole piece, with the same letter case. An empty
// name matches nothing, even where "a||b" has an empty piece.
TEST(ChoiceListTest, SelectionMatchesWholeNamesOnly) {
    const struct {
        const char* name;
        std::wstring selection;
        std::wstring boxName;
        bool selected;
    } cases[] = {
        {"first of two", L"Monitor|Patch", L"Monitor", true},
        {"second of two", L"Monitor|Patch", L"Patch", true},
        {"a part of a selected name", L"MonitorX", L"Monitor", false},
        {"a selected name inside a longer one", L"Monitor", L"MonitorX", false},
        {"a piece across the bar", L"ab|cd", L"b|c", false},
        {"letter case counts", L"monitor", L"Monitor", false},
        {"empty selection", L"", L"Monitor", false},
        {"empty name is never selected", L"a||b", L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SelectionHolds(c.selection, c.boxName), c.selected);
    }
}

TEST(ChoiceListTest, JoinsCheckedNamesAndPlacesBoxesBelowTheDescription) {
    const Pieces names{L"a", L"b", L"c"};
    // The flags pair with the names by position, and the bar stands only between checked names: a
    // and c give "a|c", with no trace of b.
    EXPECT_EQ(JoinCheckedNames(names, {true, false, true}), L"a|c");
    EXPECT_EQ(JoinCheckedNames(names, {false, true, false}), L"b");
    EXPECT_EQ(JoinCheckedNames(names, {false, false, false}), L"");

    const platform::ui::Rect description{20, 100, 280, 60};
    // The first box starts 10 below the description's lower edge: 100 + 60 + 10 = 170. Each
    // further box is 35 lower, so index 4 is at 170 + 4 * 35 = 310. Left edge and width are the
    // description's.
    EXPECT_EQ(ChoiceBoxRect(description, 0), (platform::ui::Rect{20, 170, 280, 35}));
    EXPECT_EQ(ChoiceBoxRect(description, 4), (platform::ui::Rect{20, 310, 280, 35}));

    EXPECT_TRUE(IsLabelTextReference(L"#Key#"));
    // A lone "#" both begins and ends with the sign, so checking the two ends is not enough; two
    // separate signs are needed.
    EXPECT_FALSE(IsLabelTextReference(L"#"));
    EXPECT_FALSE(IsLabelTextReference(L"#a"));
    EXPECT_FALSE(IsLabelTextReference(L"Key#"));
}

// Unlike the choice list, an empty step between two separators is kept. A separator at the very
// end opens no further step, but a rest of spaces does: it is stripped only after it was split off
// and so leaves one empty step. Stripping takes spaces alone, so "  one \t " becomes "one \t".
TEST(PostInstallListTest, SplitsStepsAtTheSeparator) {
    const struct {
        const char* name;
        std::wstring message;
        Pieces steps;
    } cases[] = {
        {"two texts", L"Restart the service_!!_Open the console", {L"Restart the service", L"Open the console"}},
        {"separator twice", L"one_!!__!!_two", {L"one", L"", L"two"}},
        {"trailing separator", L"one_!!_", {L"one"}},
        {"spaces stripped, tabs kept", L"  one \t _!!_", {L"one \t"}},
        {"a rest of spaces is one empty step", L"one_!!_   ", {L"one", L""}},
        {"empty", L"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitPostInstallMessage(c.message), c.steps);
    }
}

// The package's texts: a few keys with braces-written tags.
const std::map<std::wstring, std::wstring> kTexts = {
    {L"#Step.Restart#", L"Restart {b}now{/b}"},
    {L"#PostInstallStep_Header#", L"{h3}Next steps{/h3}"},
    {L"#PostUninstallStep_Header#", L"{h3}After removal{/h3}"},
    {L"#PostInstallStep_HTML_Prefix#", L"{html}{body}{ul}"},
    {L"#PostInstallStep_HTML_Suffix#", L"{/ul}{/body}{/html}"},
    {L"#Empty#", L""},
};

// An unknown run comes back unchanged, which tells it from a known key whose text is empty, such
// as "#Empty#".
std::wstring lookUp(const std::wstring& run) {
    const auto found = kTexts.find(run);
    return found == kTexts.end() ? run : found->second;
}

// The first function takes a bare key and adds the number signs; the second takes the run with its
// signs.
const PostInstallTexts kPageTexts{[](const std::wstring& key) { return lookUp(L"#" + key + L"#"); }, lookUp};

// Braces turn into tags only inside a translated text; everything else in the step is escaped and
// keeps its braces. Doing the braces over the finished step would turn "{b}bold?{/b}" from a
// property into markup. A doubled number sign stands for one, so "##1 & #" gives "#1 &amp; #",
// where the last, unpaired sign stays.
TEST(PostInstallListTest, OnlyThePackagesTextsBecomeMarkup) {
    const struct {
        const char* name;
        std::wstring step;
        std::wstring html;
    } cases[] = {
        {"plain", L"Open the console", L"Open the console"},
        {"translated key with tags", L"#Step.Restart#", L"Restart <b>now</b>"},
        {"key inside property text", L"Then #Step.Restart# & go", L"Then Restart <b>now</b> &amp; go"},
        {"tags in property text", L"<script>alert(1)</script>", L"&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"braces in property text stay braces", L"{b}bold?{/b}", L"{b}bold?{/b}"},
        {"attribute breakout", L"a\" onclick='x'", L"a&quot; onclick=&#39;x&#39;"},
        {"unknown key is property text", L"#{img src=x}#", L"#{img src=x}#"},
        {"unknown valid key", L"#No.Such#<", L"#No.Such#&lt;"},
        {"double number sign", L"##1 & #", L"#1 &amp; #"},
        {"empty translation", L"#Empty#", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenderPostInstallStep(c.step, lookUp), c.html);
    }
}

// Whether a step is empty is judged after rendering: "#Empty#" is dropped like the plain empty
// step, so four steps give two items. The flag picks the install or the removal header. Without
// steps the header is left out too, while prefix, blank and suffix remain.
TEST(PostInstallListTest, DocumentHoldsHeaderAndOneItemPerNonEmptyStep) {
    EXPECT_EQ(BuildPostInstallDocument({L"#Step.Restart#", L"", L"#Empty#", L"x<y"}, false, kPageTexts),
              L"<html><body><ul><h3>Next steps</h3><li>Restart <b>now</b></li><li>x&lt;y</li> </ul></body></html>");
    EXPECT_EQ(BuildPostInstallDocument({L"a"}, true, kPageTexts),
              L"<html><body><ul><h3>After removal</h3><li>a</li> </ul></body></html>");
    EXPECT_EQ(BuildPostInstallDocument({}, false, kPageTexts), L"<html><body><ul> </ul></body></html>");
}

TEST(PostInstallListTest, FileIsWrittenPrivatelyAsUtf16WithByteOrderMark) {
    testsupport::TempSystemRoot root;
    const fs::path temp = platform::toHostPath(platform::tempFolder());
    // A file planted under the name a fixed path would use stays untouched.
    testsupport::writeFile(temp / "PostInstsall.html", "planted");

    // The first character lies outside the 16-bit range and has to be written as a surrogate pair.
    const std::wstring first = WritePostInstallFile(L"<b>\U0001F600é</b>");
    const std::wstring second = WritePostInstallFile(L"x");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second) << "each showing writes its own file";
    EXPECT_EQ(testsupport::readFile(temp / "PostInstsall.html"), "planted");

    const fs::path host = platform::toHostPath(first);
    EXPECT_EQ(host.filename(), "PostInstsall.html");
    // The file name is fixed, so what differs between two files is a folder of their own directly
    // below the temp folder.
    EXPECT_EQ(host.parent_path().parent_path(), temp);
    struct stat folder {};
    ASSERT_EQ(::stat(host.parent_path().c_str(), &folder), 0);
    // The mask removes the file type bits; only the owner may enter the folder.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // The length is given because the text holds zero bytes, at which a plain literal would end.
    // It is 2 bytes of mark plus 10 units of 2 bytes: three for the opening tag, the pair D83D
    // DE00, one for é and four for the closing tag.
    const std::string expected("\xFF\xFE<\0b\0>\0\x3D\xD8\x00\xDE\xE9\0<\0/\0b\0>\0", 22);
    EXPECT_EQ(testsupport::readFile(host), expected);
}

// With false as the first argument the page's own document is shown, though its .html ending is
// not among those handed over. With true nothing is shown in the page any more: an address is
// either handed over or dropped. Scheme and ending are compared without regard to letter case, as
// "HTTP:" and "readme.TXT" show.
TEST(PostInstallListTest, LaterNavigationsAreHandedOverOrDropped) {
    // Stands in for the disk and knows one folder by its exact path, so the readme below it is
    // judged by its ending.
    const auto isFolder = [](const std::wstring& url) { return url == L"C:\\Program Files\\Product"; };
    EXPECT_EQ(JudgeNavigation(false, L"C:\\Users\\u\\AppData\\Local\\Temp\\x\\PostInstsall.html", isFolder),
              NavigationVerdict::Show);
    const struct {
        const char* url;
        NavigationVerdict verdict;
    } cases[] = {
        {"http://example.org/help", NavigationVerdict::HandOver},
        {"HTTP://example.org/help", NavigationVerdict::HandOver},
        {"https://example.org/help", NavigationVerdict::Drop},
        {"C:\\Program Files\\Product", NavigationVerdict::HandOver},
        {"C:\\Program Files\\Product\\readme.TXT", NavigationVerdict::HandOver},
        {"file:///C:/notes.rtf", NavigationVerdict::HandOver},
        {"C:\\manual.doc", NavigationVerdict::HandOver},
        {"C:\\manual.pdf", NavigationVerdict::Drop},
        {"C:\\Windows\\System32\\calc.exe", NavigationVerdict::Drop},
        {"javascript:alert(1)", NavigationVerdict::Drop},
        // A document ending is not enough: what is handed over must be a document.
        {"file:///C:/tools/x.exe%00.txt", NavigationVerdict::Drop},
        {"javascript:open('x')//.txt", NavigationVerdict::Drop},
        {"C:\\docs\\a.txt:run.exe:.txt", NavigationVerdict::Drop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Widens byte by byte, which is right only while the addresses are ASCII; they are kept
        // narrow so that the trace can print them.
        const std::wstring url(c.url, c.url + std::strlen(c.url));
        EXPECT_EQ(JudgeNavigation(true, url, isFolder), c.verdict);
    }
}

}  // namespace
