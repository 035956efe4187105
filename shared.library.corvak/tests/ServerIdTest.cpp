// Dotted server identifiers and the architecture's server identifiers.
#include "CorvakTestSupport.h"

#include <corvak/SServerIDString.h>

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace corvaktest;

namespace {

// Checks how dotted identifiers are split, extended and composed, first for the general string
// type and then for the one that puts a fixed prefix in front. Plain texts become library units
// through units, and results come back as plain texts for comparison. Expected values are built
// from InterfacePrefix at run time, so the tests depend on its form (four names) but not on its
// wording.
std::basic_string<SLibUnit> units(const char* text) { return {text, text + std::strlen(text)}; }

// A null pointer gives an empty text. Each unit is cut to one char, which is enough for the ASCII
// texts used here.
std::string narrow(const SLibUnit* p) {
    std::string out;
    for (; p && *p; ++p)
        out += static_cast<char>(*p);
    return out;
}

std::string prefix() { return narrow(SUmbServerIDString::InterfacePrefix); }

} // namespace

TEST(ServerIdTest, NamesAndQuotes) {
    const auto text = units("a.\"b.c\".d");
    SServerIDString id(text.c_str());
    // The dot inside the quotes does not separate, so there are three names and not four. The
    // quotes stay part of the name.
    EXPECT_EQ(id.getNNames(), 3);
    EXPECT_EQ(narrow(id.getNameAt(0)), "a");
    EXPECT_EQ(narrow(id.getNameAt(1)), "\"b.c\"");
    EXPECT_EQ(narrow(id.getNameAt(2)), "d");
    // An index past the last name is no error: the name is empty and the position is at the end.
    EXPECT_EQ(narrow(id.getNameAt(5)), "");
    EXPECT_TRUE(id.getNthNamePosition(5).isAtEnd());
    EXPECT_EQ(SServerIDString().getNNames(), 0);

    struct Case { const char* name; bool always; const char* result; };
    // A name is quoted when it contains a dot or when the flag asks for it, but one already in
    // quotes gets no second pair. An empty name adds nothing, not even the dot.
    const Case cases[] = {{"x.y", false, "a.\"x.y\""}, {"x", false, "a.x"}, {"x", true, "a.\"x\""},
                          {"\"q\"", true, "a.\"q\""},  {"", true, "a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = units("a");
        SServerIDString s(a.c_str());
        s.addNextName(SLibString(units(c.name).c_str()), c.always);
        EXPECT_EQ(narrow(s), c.result);
    }
    SServerIDString empty;
    // The first name in an empty identifier gets no dot in front.
    empty.addNextName(SLibString(units("x").c_str()));
    EXPECT_EQ(narrow(empty), "x");
}

TEST(ServerIdTest, ArchitectureIdentifiers) {
    const std::string p = prefix();
    EXPECT_EQ(std::count(p.begin(), p.end(), '.'), 3);  // four names
    SUmbServerIDString plain(units("Reports").c_str());
    EXPECT_EQ(narrow(plain), prefix() + ".Reports");
    std::string upper = prefix();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The prefix is recognised in any case and kept as written, so it is not added a second time.
    SUmbServerIDString kept(units((upper + ".R").c_str()).c_str());
    EXPECT_EQ(narrow(kept), upper + ".R");

    SUmbServerIDString id;
    id.FormatUmbServerID(units("Reports").c_str(), units("Beta").c_str(), units("hostA").c_str(),
                         units("Main").c_str());
    EXPECT_EQ(narrow(id), prefix() + ".Reports.Beta.\"hostA\"-Main");
    SLibString out;
    // The returned position is at the opening quote, while out receives the name without quotes.
    // For the friendly name it is at the hyphen in the same way.
    EXPECT_EQ(*id.getMachineName(out), SLibChar(SLibUnit('"')));
    EXPECT_EQ(narrow(out), "hostA");
    id.getServerDescriptor(out);
    EXPECT_EQ(narrow(out), "Reports.Beta");
    EXPECT_EQ(*id.getFriendlyName(out), SLibChar(SLibUnit('-')));
    EXPECT_EQ(narrow(out), "Main");

    SUmbServerIDString shortId;
    // Empty parts leave out their separator too: no second dot and no trailing hyphen.
    shortId.FormatUmbServerID(units("Reports").c_str(), units("").c_str(), units("hostA").c_str(), units("").c_str());
    EXPECT_EQ(narrow(shortId), prefix() + ".Reports.\"hostA\"");
    shortId.getServerDescriptor(out);
    EXPECT_EQ(narrow(out), "Reports");
    EXPECT_TRUE(shortId.getFriendlyName(out).isAtEnd());
    // out still held "Reports" from the call before, so this shows that a missing part clears it.
    EXPECT_TRUE(out.isEmpty());

    EXPECT_FALSE(SUmbServerIDString::isUmbServer(units("").c_str()));
    EXPECT_FALSE(SUmbServerIDString::isUmbServer(nullptr));
    // The prefix counts only at the start of the text.
    EXPECT_FALSE(SUmbServerIDString::isUmbServer(units(("x." + prefix()).c_str()).c_str()));
    EXPECT_TRUE(SUmbServerIDString::isUmbServer(units((upper + ".x").c_str()).c_str()));
}
