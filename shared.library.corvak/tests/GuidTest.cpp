// GUIDs: new identifiers and their fallback, the text form and its validation, extended
// identifiers and name digests.
#include "CorvakTestSupport.h"

#include <corvak/MD5.h>
#include <corvak/SGUID.h>
#include <corvak/SStringHelper.h>

#include "GuidSources.h"

#include <cstring>
#include <vector>

using namespace corvaktest;

namespace {

// Exercises SGUID from creation to text, parsing, extension, digests and ordering. Most tests make
// an identifier, turn it into text through textOf, which picks the string form of the build's
// character width, and parse that text again, so creation and validation are held to the same
// lengths. Texts with other lengths or kinds come from encoded, which builds them from a kind byte
// and filler. FailingSources swaps the sources that Create draws on and must outlive the call it
// is meant to influence.
SLibString textOf(const SGUID& g) {
#if defined(CORVAK_WIDE_UNITS)
    return g.ToString();
#else
    return g.ToAnsiString();
#endif
}

// The text form of a kind byte and data bytes.
SLibString encoded(unsigned char kind, unsigned dataBytes, unsigned char fill = 0x5A) {
    // One byte more than dataBytes: encoded(1, 16) gives 17 bytes, the kind 1 and then sixteen
    // fill bytes.
    std::vector<unsigned char> bytes(1 + dataBytes, fill);
    bytes[0] = kind;
    return SStringHelper::toString(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// Replaces the GUID sources for one test.
struct FailingSources {
    explicit FailingSources(bool randomWorks) {
        // The creator fails in both modes. With randomWorks the random source is left alone, so
        // Create has to take its fallback; without it nothing is left to draw from.
        setGuidCreatorForTests([](unsigned char (&)[16]) { return false; });
        if (!randomWorks)
            setGuidRandomSourceForTests([](unsigned char*, unsigned) { return false; });
    }
    ~FailingSources() {
        // Both setters are reset, also when only one was replaced, so later tests do not run with
        // these lambdas.
        setGuidCreatorForTests({});
        setGuidRandomSourceForTests({});
    }
};

} // namespace

TEST(GuidTest, NewIdentifierIsAWindowsGuidWhoseTextReadsBack) {
    SGUID a, b;
    a.Create();
    b.Create();
    EXPECT_EQ(a.GetSource(), SGUID::Source_Windows);
    EXPECT_EQ(a.GetDataLength(), 16u);
    EXPECT_FALSE(a.IsNULL());
    EXPECT_NE(a, b);
    const SGUID back(textOf(a));
    EXPECT_EQ(back, a);
    EXPECT_EQ(show(a.ToString()), show(a.ToAnsiString()));
}

TEST(GuidTest, NullIdentifierAndItsText) {
    const SGUID null;
    EXPECT_TRUE(null.IsNULL());
    EXPECT_EQ(show(null.ToString()), "NULL");
    EXPECT_EQ(show(null.ToAnsiString()), "NULL");
    EXPECT_TRUE(SGUID(lib("NULL")).IsNULL());
    EXPECT_EQ(SGUID(lib("NULL")), null);
}

TEST(GuidTest, FallbackIdentifierHas26RandomBytesAndReadsBack) {
    FailingSources sources(true);
    AssertCapture asserts;
    SGUID local;
    local.Create();
    EXPECT_TRUE(asserts.reported("0", "Locally Uniq Ids Generated Only"));
    EXPECT_EQ(local.GetSource(), SGUID::Source_Local);
    EXPECT_EQ(local.GetDataLength(), 26u);
    const SGUID back(textOf(local));  // the text of a fallback identifier is accepted
    EXPECT_EQ(back, local);
}

TEST(GuidTest, NoSourceAtAllThrows) {
    FailingSources sources(false);
    AssertCapture asserts;
    SGUID g;
    // A Create that throws must leave the object as it was, here still null, and not half filled.
    EXPECT_THROW(g.Create(), SGUID::Error_GeneratingGUID);
    EXPECT_TRUE(g.IsNULL());
}

TEST(GuidTest, TextsThatAreNoIdentifierAreRefused) {
    // Each text breaks one rule. The lengths 15 and 17 lie on either side of the 16 data bytes a
    // kind 1 identifier must have.
    const struct {
        const char* name;
        SLibString text;
    } cases[] = {
        {"empty", lib("")},
        {"outside the alphabet", lib("ab+/")},
        {"Windows GUID one byte short", encoded(1, 15)},
        {"Windows GUID one byte long", encoded(1, 17)},
        {"local with the 32 bytes of the old fallback", encoded(5, 32)},
        {"unused source with data", encoded(12, 16)},
        {"extended without inner kind", encoded(9, 0)},
        {"more than 33 bytes", encoded(1, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(SGUID{c.text}, SGUID::Error_InvalidString);
    }
}

TEST(GuidTest, PlatformIdentifiersNeedTheirHostIdLength) {
    // Host-id kind 0x10 (6 bytes): 19 data bytes, 4 more when the variant bit is clear.
    EXPECT_EQ(SGUID(encoded(0x12, 23)).GetDataLength(), 23u);
    // 0x92 is 0x12 with the top bit set, so the 4 extra bytes fall away: 19 instead of 19 + 4 =
    // 23.
    EXPECT_EQ(SGUID(encoded(0x92, 19)).GetDataLength(), 19u);
    // Two more host-id bytes than kind 0x10 give 21, and the clear top bit adds 4, which makes 25.
    EXPECT_EQ(SGUID(encoded(0x63, 25)).GetDataLength(), 25u);  // 0x60: 8 bytes
    EXPECT_THROW(SGUID{encoded(0x12, 19)}, SGUID::Error_InvalidString);
}

TEST(GuidTest, ExtendAndStripGiveBackIdentifierAndValue) {
    SGUID inner;
    inner.Create();
    const SGUID extended = SGUID::ExtendGUID(inner, 0x12345678u);
    EXPECT_TRUE(extended.IsExtendedGUID());
    // 16 bytes of the inner identifier, 1 for its kind and 4 for the value make 21. The value
    // starts at index 1, behind the inner kind.
    EXPECT_EQ(extended.GetDataLength(), 21u);
    EXPECT_EQ(extended.GetData()[1], 0x78);  // least significant byte first
    EXPECT_EQ(SGUID(textOf(extended)), extended);

    SGUID out;
    uint32_t value = 0;
    ASSERT_TRUE(SGUID::StripExtendedGUID(extended, out, value));
    EXPECT_EQ(out, inner);
    EXPECT_EQ(value, 0x12345678u);

    SGUID same = extended;  // input and output one object
    // The inner identifier must be taken out of the input before the output is written, since both
    // are the same memory.
    ASSERT_TRUE(SGUID::StripExtendedGUID(same, same, value));
    EXPECT_EQ(same, inner);

    // Both outputs hold something before the call, so the checks show that a refused strip clears
    // them.
    value = 7;
    EXPECT_FALSE(SGUID::StripExtendedGUID(inner, out, value));
    EXPECT_TRUE(out.IsNULL());
    EXPECT_EQ(value, 0u);

    AssertCapture asserts;
    EXPECT_TRUE(SGUID::ExtendGUID(extended, 1).IsNULL());  // an extended one is not extended again
    EXPECT_TRUE(asserts.reported("false"));
}

TEST(GuidTest, NameDigestsAreStableAndDifferBySource) {
    const SGUID third = SGUID::Make3rdPartyGUID(lib("Some Product"));
    EXPECT_EQ(third, SGUID::Make3rdPartyGUID(lib("Some Product")));
    // One letter in another case gives another identifier: the name is digested without folding
    // case.
    EXPECT_NE(third, SGUID::Make3rdPartyGUID(lib("Some product")));
    EXPECT_EQ(third.GetSource(), SGUID::Source_3rdParty);
    unsigned char digest[16];
    MD5::FromString("Some Product", digest);
    EXPECT_EQ(std::memcmp(third.GetData(), digest, 16), 0);

    const SGUID tazzle(SGUID::MakeTazzleCUID(lib("Some Product")));
    EXPECT_EQ(tazzle.GetSource(), SGUID::Source_TazzleCUID);
    EXPECT_EQ(std::memcmp(tazzle.GetData(), third.GetData(), 16), 0);
    EXPECT_NE(tazzle, third);  // the kind byte differs
}

TEST(GuidTest, OrderIsByKindThenData) {
    SGUID windows;
    windows.Create();
    SGUID local;
    {
        FailingSources sources(true);
        AssertCapture asserts;
        local.Create();
    }
    EXPECT_LT(windows, local);  // kind 1 before kind 5
    EXPECT_EQ(windows.compare(windows), 0);
    EXPECT_GT(local.compare(windows), 0);
    // As signed characters 0xF0 would be -16 and sort before 0x01, which would turn this order
    // round.
    EXPECT_LT(SGUID(encoded(1, 16, 0x01)), SGUID(encoded(1, 16, 0xF0)));  // bytes compare unsigned
}
