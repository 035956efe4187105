// Option sets: lines and vectors parsed, options set, merged and written back; written lines
// split by the Windows rules give the same items back.
#include "CorvakTestSupport.h"

#include <corvak/ParamLineArgs.h>

#include "HostText.h"

#include <platform/CommandLine.h>

#include <string>
#include <vector>

using namespace corvaktest;

namespace {

std::wstring wide(const SLibString& s) { return detail::hostWide(s); }

// The options in order as "name=value" (GetArgs writes a value right after its name).
std::vector<std::wstring> options(const CParamLineArgs& args) {
    SIArray<SLibString> items;
    args.GetArgs(items);
    std::vector<std::wstring> out;
    // Item 0 is the program name, so the options begin at 1.
    for (unsigned i = 1; i < items.GetSize(); ++i) {
        const std::wstring name = wide(items[i]).substr(1);
        SLibString value;
        // The value comes from Lookup rather than from the next item, because a value may itself
        // begin with a dash and so look like an option.
        EXPECT_TRUE(args.Lookup(detail::libFromWide(name), value));
        // GetArgs writes no item for an empty value. Skipping one regardless would lose the next
        // option: in "-a -b x" the item after -a is already -b.
        if (!value.isEmpty())
            ++i;
        out.push_back(name + L"=" + wide(value));
    }
    return out;
}

std::vector<std::wstring> items(const SIArray<SLibString>& a) {
    std::vector<std::wstring> out;
    for (unsigned i = 0; i < a.GetSize(); ++i)
        out.push_back(wide(a[i]));
    return out;
}

} // namespace

TEST(ParamLineArgsTest, LinesParse) {
    // The item after an option is its value unless it begins with a dash; a further one, such as y
    // in the first line, is dropped. Two leading dashes count as one, and a lone dash is an option
    // named "-". When a name comes twice, the later spelling and value win. Tabs and line ends
    // separate items like blanks.
    const struct {
        const SLibUnit* line;
        std::wstring program;
        std::vector<std::wstring> options;
    } cases[] = {
        {LT("prog -a -b x y"), L"prog", {L"a=", L"b=x"}},
        {LT("prog --long v"), L"prog", {L"long=v"}},
        {LT("prog - v"), L"prog", {L"-=v"}},
        {LT("prog -A 1 -a 2"), L"prog", {L"a=2"}},
        {LT("\"my prog\" -v \"x y\""), L"my prog", {L"v=x y"}},
        {LT("prog\t-a\r\n-b \"\" -c"), L"prog", {L"a=", L"b=", L"c="}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(wide(SLibString(c.line))));
        CParamLineArgs args{SLibString(c.line)};
        EXPECT_EQ(wide(args.GetProgramName()), c.program);
        EXPECT_EQ(options(args), c.options);
    }

    CParamLineArgs kept{SLibString(LT("prog -a 1"))};
    // An empty line changes nothing: the program name and the options from before both stay.
    kept.SetArgs(SLibString());
    EXPECT_EQ(wide(kept.GetProgramName()), L"prog");
    EXPECT_TRUE(kept.Lookup(LT("A")));
    CParamLineArgs empty{SLibString()};
    EXPECT_TRUE(empty.GetProgramName().isEmpty());
    EXPECT_EQ(options(empty), std::vector<std::wstring>{});

    // With an escape character a quote or blank becomes literal.
    CParamLineArgs escaped(SLibString(LT("prog -v a^ b -w ^\"q^\"")), SLibChar(SLibUnit('^')));
    SLibString value;
    // The escaped blank does not end the value, and the escaped quotes neither open a quoted part
    // nor disappear. The escape characters themselves are removed.
    ASSERT_TRUE(escaped.Lookup(LT("v"), value));
    EXPECT_EQ(wide(value), L"a b");
    ASSERT_TRUE(escaped.Lookup(LT("w"), value));
    EXPECT_EQ(wide(value), L"\"q\"");
}

TEST(ParamLineArgsTest, VectorsParse) {
    char a0[] = "prog", a1[] = "-a", a2[] = "", a3[] = "--b", a4[] = "-c", a5[] = "v", a6[] = "stray";
    // The count passed below leaves out the closing null pointer, as with the arguments of main.
    // The empty a2 gives -a an empty value, and "stray" belongs to no option because -c has
    // already taken "v".
    char* argv[] = {a0, a1, a2, a3, a4, a5, a6, nullptr};
    CParamLineArgs args(7, argv);
    EXPECT_EQ(wide(args.GetProgramName()), L"prog");
    EXPECT_EQ(options(args), (std::vector<std::wstring>{L"a=", L"b=", L"c=v"}));

    char16_t w0[] = u"pr\u00f6g", w1[] = u"-x", w2[] = u"\u00e9t\u00e9";
    char16_t* wargv[] = {w0, w1, w2, nullptr};
    CParamLineArgs wideArgs(3, wargv);
    EXPECT_EQ(wide(wideArgs.GetProgramName()), L"pr\u00f6g");
    SLibString value;
    ASSERT_TRUE(wideArgs.Lookup(LT("X"), value));
    EXPECT_EQ(wide(value), L"\u00e9t\u00e9");
}

TEST(ParamLineArgsTest, SettingMergingAndTracking) {
    CParamLineArgs args{SLibString(LT("prog -a 1 -b 2"))};
    // Setting an existing name removes the old entry and appends the new one, so the option moves
    // behind b and takes the new spelling.
    args.SetArg(LT("A"), LT("3"));
    EXPECT_EQ(options(args), (std::vector<std::wstring>{L"b=2", L"A=3"}));
    EXPECT_TRUE(args.RemoveArg(LT("b")));
    EXPECT_FALSE(args.RemoveArg(LT("b")));
    // A failed Lookup must leave the caller's text as it was.
    SLibString value(LT("untouched"));
    EXPECT_FALSE(args.Lookup(LT("b"), value));
    EXPECT_EQ(wide(value), L"untouched");

    CParamLineArgs other;
    other.SetArg(LT("a"), LT("9"));
    other.SetArg(LT("c"), LT(""));
    args.SetArg(LT("d"), LT("4"));
    // Merging works like setting each option in turn: a=9 replaces A=3 and moves behind d. The
    // empty program name of the other set does not overwrite "prog"; a non-empty one does, as the
    // second merge shows.
    args.MergeArgs(other);
    EXPECT_EQ(wide(args.GetProgramName()), L"prog");
    EXPECT_EQ(options(args), (std::vector<std::wstring>{L"d=4", L"a=9", L"c="}));
    other.SetProgramName(LT("next"));
    args.MergeArgs(other);
    EXPECT_EQ(wide(args.GetProgramName()), L"next");

    CParamLineTracker tracker{SLibString(LT("prog -x 1 -y 2"))};
    // Only names that were found count as consulted, so z leaves no trace, and y is absent because
    // nobody asked for it. Asking for x and later X gives one entry, with the latest spelling and
    // the current value.
    EXPECT_FALSE(tracker.Lookup(LT("z"), value));
    EXPECT_TRUE(tracker.Lookup(LT("x"), value));
    tracker.SetArg(LT("x"), LT("5"));
    EXPECT_TRUE(tracker.Lookup(LT("X"), value));
    EXPECT_EQ(options(tracker.GetConsulted()), (std::vector<std::wstring>{L"X=5"}));
}

TEST(ParamLineArgsTest, WrittenLinesSplitBackToTheSameItems) {
    CParamLineArgs args;
    args.SetProgramName(LT("C:\\Program Files\\app.exe"));
    args.SetArg(LT("plain"), LT("v"));
    args.SetArg(LT("spaced"), LT("x y"));
    args.SetArg(LT("quoted"), LT("say \"hi\""));
    args.SetArg(LT("lead"), LT("\"x y\""));
    // Needs quotes for its blanks, and then the final backslash stands before the closing quote.
    // By the Windows rules it must be doubled there, or it would turn that quote into text.
    args.SetArg(LT("folder"), LT("C:\\dir with blank\\"));
    // By the same rules, two literal backslashes before a literal quote take four backslashes,
    // plus a fifth for the quote.
    args.SetArg(LT("slashes"), LT("a\\\\\"b"));
    args.SetArg(LT("dash"), LT("-v"));
    args.SetArg(LT("flag"), LT(""));

    SIArray<SLibString> plain;
    args.GetArgs(plain);
    EXPECT_EQ(items(plain), (std::vector<std::wstring>{L"C:\\Program Files\\app.exe", L"-plain", L"v", L"-spaced", L"x y",
                                                       L"-quoted", L"say \"hi\"", L"-lead", L"\"x y\"", L"-folder",
                                                       L"C:\\dir with blank\\", L"-slashes", L"a\\\\\"b", L"-dash",
                                                       L"-v", L"-flag"}));
    SIArray<SLibString> quoted;
    args.GetArgsWithQuote(quoted);
    // Items with blanks are wrapped in quotes, while a plain one such as v stays bare.
    EXPECT_EQ(wide(quoted[0]), L"\"C:\\Program Files\\app.exe\"");
    EXPECT_EQ(wide(quoted[4]), L"\"x y\"");
    EXPECT_EQ(wide(quoted[2]), L"v");

    EXPECT_EQ(platform::splitCommandLine(wide(args.GetCmdLine())), items(plain));
    std::wstring joined;
    // Joining the quoted items with single blanks has to split as well as the line from GetCmdLine
    // does.
    for (const auto& item : items(quoted))
        joined += (joined.empty() ? L"" : L" ") + item;
    EXPECT_EQ(platform::splitCommandLine(joined), items(plain));

    CParamLineArgs nameless;
    nameless.SetArg(LT("a"), LT("1"));
    AssertCapture reports;
    // With no program name the line still begins with the blank that would follow it.
    EXPECT_EQ(wide(nameless.GetCmdLine()), L" -a 1");
}
