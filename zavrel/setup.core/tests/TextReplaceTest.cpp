// TextReplaceTest.cpp — TazzleTextReplace on text files of a temporary system root: the
// attribute bits and their order, literal search texts, line endings and encodings, hidden
// values in the log, and files that are missing or cannot be rewritten.
#include <zavrel/setupcore/Sketto.h>

#include <zavrel/core/action/ISecretValues.h>

#include <platform/HostPath.h>

#include "SkettoTestSupport.h"
#include "TextReplace.h"

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace skettotest;
namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The action works through a second file with ".tmp" added to this name, which the tests look for
// after a run or block beforehand.
const std::wstring kFile = L"C:\\app\\conf\\app.xml";

/// An engine-like context that declares some values secret.
class SecretContext final : public IActionContext, public ISecretValues {
public:
    // The arguments go to the recorder and the secrets stay here, to be handed out by
    // GetSecretValues.
    SecretContext(std::map<std::wstring, std::wstring> arguments, std::vector<std::wstring> secrets)
        : recorder(std::move(arguments)), secrets_(std::move(secrets)) {}
    // Forwarding to the recorder lets a test use the same log checks as with a plain
    // RecordingContext.
    void LogMessage(Severity severity, const std::wstring& message) override { recorder.LogMessage(severity, message); }
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override { return recorder.GetArgument(name); }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { recorder.SetProperty(name, value); }
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    std::shared_ptr<std::vector<std::wstring>> GetSecretValues() override {
        return std::make_shared<std::vector<std::wstring>>(secrets_);
    }
    RecordingContext recorder;

private:
    std::vector<std::wstring> secrets_;
};

// Writes a file, runs TazzleTextReplace on it and compares the bytes afterwards. The tests give
// most input lines a bare "\n" and expect "\r\n", so a file that was rewritten can be told from
// one that was left alone.
class SkettoTextReplace : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;

    static fs::path file() { return platform::toHostPath(kFile); }
    // Attributes is passed as text, since the action parses the number itself. An empty $debug
    // means no debugging.
    static ActionRun replace(const std::wstring& search, const std::wstring& word, const std::wstring& attributes,
                             const std::wstring& debug = L"") {
        return runAction(&TazzleTextReplace, {{L"File", kFile},
                                              {L"SearchWord", search},
                                              {L"ReplaceWord", word},
                                              {L"Attributes", attributes},
                                              {L"$debug", debug}});
    }
};

}  // namespace

TEST_F(SkettoTextReplace, AttributeBitsAdaptTheWordInTheirOrder) {
    struct Case { const char* name; const wchar_t* attributes; const wchar_t* word; const char* line; };
    // Bits add up: 72 is 64 + 8 and 6 is 4 + 2. With 72 the apostrophe is doubled first and then
    // both are escaped; the other way round none would be left to double. With 6 the last
    // backslash goes before the rest become slashes, or a trailing "/" would remain. With 8 the
    // ampersand comes first, or "&lt;" would turn into "&amp;lt;".
    const Case cases[] = {
        {"plain", L"0", L"a<b", "v=a<b;"},
        {"no attributes at all", L"", L"a&b", "v=a&b;"},
        {"xml entities, ampersands of entities not again", L"8", L"<&\">", "v=&lt;&amp;&quot;&gt;;"},
        {"apostrophes doubled, then escaped", L"72", L"it's", "v=it&apos;&apos;s;"},
        {"folder to forward slashes without the last", L"6", L"C:\\Program Files\\App\\", "v=C:/Program Files/App;"},
        {"only one trailing backslash goes", L"4", L"C:\\a\\\\", "v=C:\\a\\;"},
        {"empty word stays empty", L"4", L"", "v=;"},
        {"leading digits count, other bits none", L"2junk", L"a\\b", "v=a/b;"},
        {"SQL apostrophes", L"64", L"O'Neil", "v=O''Neil;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for every row, as the run before has used up the placeholder.
        writeFile(file(), "v=@V@;\n");
        ActionRun run = replace(L"@V@", c.word, c.attributes);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.useCountAfter, 1);
        EXPECT_EQ(readFile(file()), std::string(c.line) + "\r\n");
        // The temporary file must be gone after a successful run.
        EXPECT_FALSE(fs::exists(platform::toHostPath(kFile + L".tmp")));
    }
}

TEST_F(SkettoTextReplace, SearchIsLiteralPerLineAndCounted) {
    // Each line tests one thing: a search text full of quotes, commas, backslashes and equals
    // signs, overlapping matches, a placeholder split by a line end, a byte that is not valid
    // UTF-8, and a last line without an ending.
    writeFile(file(), std::string("\xEF\xBB\xBFk=\"a,b\\c\"=\"a,b\\c\"\r\n") + "aaa\n" + "spans @A\n@ lines\n" +
                          "bad \xFF byte \xC3\xA9\n" + "last without feed @A@");
    // The three runs work on the same file one after another, and the content is compared once at
    // the end.
    ActionRun run = replace(L"\"a,b\\c\"", L"X", L"0");
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.context->logged(Severity::Info, L"Output File will be UTF-8 Encoded"));
    EXPECT_TRUE(run.context->logged(Severity::Info,
                                    L"ReplaceFileVariables: Replaced 2 instances of '\"a,b\\c\"' with 'X' in '" + kFile + L"'"));
    // Matches do not overlap: in "aaa" the first two letters are replaced, the search goes on
    // behind them, and the line becomes "ba" with a count of 1.
    run = replace(L"aa", L"b", L"0");
    EXPECT_TRUE(run.context->logged(Severity::Info, L"ReplaceFileVariables: Replaced 1 instances of 'aa' with 'b' in '" + kFile + L"'"));
    run = replace(L"@A@", L"\u00e9", L"0");
    // The byte order mark stays, so the new letter is written as the two UTF-8 bytes C3 A9. The
    // invalid byte FF has become the replacement character EF BF BD, and the split placeholder is
    // unchanged.
    EXPECT_EQ(readFile(file()), std::string("\xEF\xBB\xBFk=X=X\r\n") + "ba\r\n" + "spans @A\r\n@ lines\r\n" +
                                    "bad \xEF\xBF\xBD byte \xC3\xA9\r\n" + "last without feed \xC3\xA9\r\n");
}

// Bits 0x10 and 0x20 hide the texts unless debugging; declared secrets are hidden always.
TEST_F(SkettoTextReplace, HiddenTextsNeverReachTheLog) {
    struct Case { const char* name; const wchar_t* attributes; const wchar_t* debug; const wchar_t* line; };
    // 16 hides the replacement, 32 the search text and 48 both. The last row shows both all the
    // same, because "Yes " counts as debugging in spite of its blank; "false" and an empty text do
    // not.
    const Case cases[] = {
        {"value hidden", L"16", L"false", L"Replaced 1 instances of '@P@' with '********'"},
        {"name hidden", L"32", L"", L"Replaced 1 instances of '********' with 'pa55'"},
        {"debug shows both", L"48", L"Yes ", L"Replaced 1 instances of '@P@' with 'pa55'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file(), "pwd=@P@\n");
        ActionRun run = replace(L"@P@", L"pa55", c.attributes, c.debug);
        EXPECT_EQ(run.result, 0);
        EXPECT_TRUE(run.context->loggedContaining(c.line));
    }
    // With 8 the word is written as "p&lt;w", which is no longer the text declared secret. The
    // masking has to cover the adapted form too, so both forms are looked for below.
    for (const wchar_t* attributes : {L"0", L"8"}) {
        SCOPED_TRACE(attributes);
        writeFile(file(), "pwd=@P@\n");
        // The action is called directly with this context, because it has to offer ISecretValues.
        // $debug is 1 to show that debugging does not uncover a declared secret.
        auto context = std::make_shared<SecretContext>(
            std::map<std::wstring, std::wstring>{{L"File", kFile}, {L"SearchWord", L"@P@"}, {L"ReplaceWord", L"p<w"},
                                                 {L"Attributes", attributes}, {L"$debug", L"1"}},
            std::vector<std::wstring>{L"p<w"});
        EXPECT_EQ(TazzleTextReplace(context), 0);
        EXPECT_TRUE(context->recorder.loggedContaining(L"with '********'"));
        // Every recorded line is searched, not just the one that reports the replacement.
        for (const auto& line : context->recorder.lines) {
            EXPECT_EQ(line.second.find(L"p<w"), std::wstring::npos) << "secret in: " << std::string(line.second.begin(), line.second.end());
            EXPECT_EQ(line.second.find(L"p&lt;w"), std::wstring::npos);
        }
    }
}

TEST_F(SkettoTextReplace, FailuresLeaveTheFileAsItWas) {
    // A missing file fails with its path, and nothing is created.
    ActionRun missing = replace(L"a", L"b", L"0");
    EXPECT_EQ(missing.result, 1);
    EXPECT_TRUE(missing.context->logged(Severity::Error, L"ReplaceFileVariables: " + kFile + L" doesn't exist"));
    EXPECT_FALSE(fs::exists(file()));

    // The temporary file cannot be made: the file keeps its content, the folder in the way stays.
    writeFile(file(), "a\n");
    // A folder takes the place of the temporary file. The folder inside it means that a plain
    // delete, which needs an empty folder, could not clear the way either.
    fs::create_directories(platform::toHostPath(kFile + L".tmp\\inner"));
    ActionRun blocked = replace(L"a", L"b", L"0");
    EXPECT_EQ(blocked.result, 1);
    EXPECT_TRUE(blocked.context->logged(Severity::Error, L"ReplaceFileVariables: error reading from '" + kFile +
                                                             L"' writing to '" + kFile + L".tmp', aborting.."));
    // The bare "\n" shows that the file was not rewritten at all, since a rewrite would have ended
    // the line with "\r\n".
    EXPECT_EQ(readFile(file()), "a\n");
    EXPECT_TRUE(fs::exists(platform::toHostPath(kFile + L".tmp\\inner")));

    // Paths that are empty or relative are refused.
    for (const wchar_t* path : {L"", L"app.xml", L"conf\\app.xml"}) {
        // Attributes and $debug are left out here; the path is refused whatever else is given.
        ActionRun run = runAction(&TazzleTextReplace, {{L"File", path}, {L"SearchWord", L"a"}, {L"ReplaceWord", L"b"}});
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.context->loggedContaining(std::wstring(L"TazzleTextReplace: refused File '") + path + L"'"));
    }
}

TEST_F(SkettoTextReplace, EmptySearchWordRewritesTheFileWithAnErrorPerLine) {
    writeFile(file(), "one\ntwo\n");
    ActionRun run = replace(L"", L"b", L"0");
    EXPECT_EQ(run.result, 0);
    // One error for each of the two lines. The step still succeeds, and the line endings are
    // converted as in any other run.
    EXPECT_EQ(run.context->count(Severity::Error), 2);
    EXPECT_TRUE(run.context->logged(Severity::Error, L"Empty search string - replacement skipped."));
    EXPECT_EQ(readFile(file()), "one\r\ntwo\r\n");
}

// The routine on its own: several pairs in order, escapes, attribute entries per pair and
// malformed lists that never touch the file.
TEST_F(SkettoTextReplace, ReplaceFileVariablesPairLists) {
    writeFile(file(), "A B\n");
    RecordingContext c;
    // The first pair turns "A B" into "B B" and the second turns that into "C C", hence two
    // instances. The attribute list goes by position: 0 for the first pair and 16, which hides the
    // replacement, for the second.
    EXPECT_TRUE(sketto::ReplaceFileVariables(c, kFile, L"A=\"B\",B=\"C\"", L"0,16", false, false));
    EXPECT_EQ(readFile(file()), "C C\r\n") << "the second pair sees the first one's result";
    EXPECT_TRUE(c.loggedContaining(L"Replaced 2 instances of 'B' with '********'"));
    // The fifth argument says that the texts in the list are escaped. Without escaping, the quote,
    // comma and equals sign of the new text would be read as list syntax.
    EXPECT_TRUE(sketto::ReplaceFileVariables(c, kFile, sketto::EscapeNonAlpha(L"C C") + L"=\"" + sketto::EscapeNonAlpha(L"x=\",y") + L"\"", L"", true, false));
    EXPECT_EQ(readFile(file()), "x=\",y\r\n");
    // A backslash gives way to the character after it, and a single one at the end is dropped.
    EXPECT_EQ(sketto::UnEscapeNonAlpha(L"a\\\\b\\=c\\"), L"a\\b=c");

    RecordingContext bad;
    EXPECT_FALSE(sketto::ReplaceFileVariables(bad, kFile, L"no equals", L"", false, false));
    EXPECT_TRUE(bad.logged(Severity::Info, L"ReplaceFileVariables: Incorrect formatting of string; need '=' have 'no equals'"));
    // The one equals sign is escaped and so part of the text, which leaves the pair without a
    // separator.
    EXPECT_FALSE(sketto::ReplaceFileVariables(bad, kFile, L"a\\=b", L"", true, false));
    // A missing closing quote is logged but returns true, while a missing equals sign returns
    // false. Callers cannot tell from the result alone that nothing was replaced.
    EXPECT_TRUE(sketto::ReplaceFileVariables(bad, kFile, L"x=\"y", L"", false, false));
    EXPECT_TRUE(bad.logged(Severity::Info, L"ReplaceFileVariables: expected ending '\",' rest of string is: 'x=\"y'"));
}

// A file of several read pieces, with lines that end in either way, names at piece borders,
// a region of ill-formed bytes and a line longer than a piece, gives what editing each line on
// its own gives.
TEST_F(SkettoTextReplace, LargeFileMatchesLineByLineEditing) {
    std::string input, expected;
    // Appends a line to the input and its edited form to the expected text. The form is built with
    // plain string searches, independent of the code under test: copy up to "@K@", add "value", go
    // on three characters later.
    const auto add = [&](const std::string& line, const char* ending) {
        input += line + ending;
        std::string edited;
        for (std::size_t at = 0;;) {
            const std::size_t found = line.find("@K@", at);
            edited.append(line, at, found == std::string::npos ? std::string::npos : found - at);
            if (found == std::string::npos) break;
            edited += "value";
            at = found + 3;
        }
        // Replaces the first such byte of a line, which is enough because no line below holds more
        // than one.
        if (const auto bad = edited.find('\xFF'); bad != std::string::npos) edited.replace(bad, 1, "\xEF\xBF\xBD");
        expected += edited + "\r\n";
    };
    // Every seventh line has two placeholders and every third ends in a bare "\n". The growing
    // numbers change the line lengths, so the placeholders fall at many different offsets.
    for (int n = 0; n < 60000; ++n) {
        std::string line = "line " + std::to_string(n) + (n % 7 == 0 ? " @K@ and @K@" : " plain text");
        if (n == 30000) line += " \xC3\xA9 valid";
        if (n == 45000) line += " \xFF ill-formed";
        add(line, n % 3 == 0 ? "\n" : "\r\n");
    }
    // 3 << 20 is 3,145,728 characters before the placeholder, so the match lies at the very end of
    // the long line.
    add(std::string(3 << 20, 'x') + "@K@", "\r\n");
    // The input ends without a line break, but the expected text gets one, as for every other
    // line.
    add("tail @K@", "");
    writeFile(file(), input);
    ActionRun run = replace(L"@K@", L"value", L"0");
    EXPECT_EQ(run.result, 0);
    const std::string output = readFile(file());
    // Sizes are compared first and the texts with ==, because EXPECT_EQ on the strings would print
    // megabytes when they differ.
    ASSERT_EQ(output.size(), expected.size());
    EXPECT_TRUE(output == expected);
}
