// ScramblerTest.cpp — scrambled passwords: the stored text of the current form (pinned, since
// stored passwords depend on the table), round trips in both character builds, the two older
// forms, the raw forms' room protocol, and the hexadecimal form of 16-bit text.
#include "CorvakTestSupport.h"

#include <corvak/SCrypt.h>
#include <corvak/SScrambler.h>

#include <string>
#include <vector>

using namespace corvaktest;

namespace {

// The raw forms are protected: the suite reaches them as a derived class would.
struct RawScrambler : SScrambler {
    using SScrambler::DecryptPassword;
    using SScrambler::DecryptPasswordDB;
    using SScrambler::EncryptPassword;
    using SScrambler::EncryptPasswordDB;
};

std::string decryptRaw(const std::string& stored, bool& ok) {
    std::vector<char> out(stored.size() + 8, 0);
    unsigned room = static_cast<unsigned>(out.size());
    ok = RawScrambler::DecryptPasswordDB(stored.data(), static_cast<unsigned>(stored.size()), out.data(), &room);
    return ok ? std::string(out.data(), room) : std::string();
}

SLibString sixBitOf(const std::string& bytes) {
    SIArray<unsigned char> data;
    for (char c : bytes)
        data.Add(static_cast<unsigned char>(c));
    return SCrypt::toText(data);
}

} // namespace

TEST(ScramblerTest, CurrentFormIsPinnedAndRoundTrips) {
    // Stored texts of earlier installations must stay readable: these are the table's answer.
    EXPECT_EQ(show(SScrambler::EncryptPasswordDB(SAnsiString("secret"))), "z0006@\\IHWk4l");
    EXPECT_EQ(show(SScrambler::EncryptPasswordDB(SAnsiString("a"))), "z00012P00");
    EXPECT_EQ(show(SScrambler::EncryptPasswordDB(SAnsiString(""))), "");

    std::string every;
    for (int c = 1; c < 256; ++c)
        every += static_cast<char>(c);
    for (std::size_t n : {1u, 2u, 3u, 36u, 37u, 38u, 200u, 255u}) {
        SCOPED_TRACE(n);
        const std::string password = every.substr(0, n);
        const SAnsiString stored = SScrambler::EncryptPasswordDB(SAnsiString(password.c_str()));
        EXPECT_EQ(show(stored).size(), 1 + (n + 2) / 3 * 4 + 4);
        EXPECT_EQ(show(stored)[0], 'z');
        SAnsiString back;
        ASSERT_TRUE(SScrambler::DecryptPasswordDB(stored, back));
        EXPECT_EQ(show(back), password);
    }
    SAnsiString empty("not yet");
    EXPECT_TRUE(SScrambler::DecryptPasswordDB(SAnsiString(""), empty));
    EXPECT_TRUE(empty.isEmpty());

#if defined(CORVAK_WIDE_UNITS)
    // 16-bit passwords are scrambled as UTF-8: the same stored text as their 8-bit UTF-8 form.
    const SWCharString password(u"p\u00e4ss \u20ac\U0001F511");
    const SWCharString stored = SScrambler::EncryptPasswordDB(password);
    EXPECT_EQ(show(stored), show(SScrambler::EncryptPasswordDB(SAnsiString("p\xc3\xa4ss \xe2\x82\xac\xf0\x9f\x94\x91"))));
    SWCharString back;
    ASSERT_TRUE(SScrambler::DecryptPasswordDB(stored, back));
    EXPECT_TRUE(back == password);
    SWCharString emptyWide(u"x");
    EXPECT_TRUE(SScrambler::DecryptPasswordDB(SWCharString(), emptyWide));
    EXPECT_TRUE(emptyWide.isEmpty());
    EXPECT_TRUE(SScrambler::EncryptPasswordDB(SWCharString()).isEmpty());
#endif
}

TEST(ScramblerTest, OlderFormsAreRead) {
    // The oldest form is the masked bytes themselves (mode 1); reading bytes of 0x01 shows the
    // mode 1 mask, with which the middle form (six-bit text, no "z") is made.
    const std::string password = "Older pass 42";
    bool ok = false;
    const std::string ones(password.size(), '\x01');
    const std::string mask1 = decryptRaw(ones, ok);
    ASSERT_TRUE(ok);
    std::string masked;
    for (std::size_t i = 0; i < password.size(); ++i)
        masked += static_cast<char>(password[i] ^ mask1[i] ^ 0x01);
    const SLibString middle = sixBitOf(masked);
    SAnsiString restored;
    ASSERT_TRUE(SScrambler::DecryptPasswordDB(SAnsiString(narrow(middle).c_str()), restored));
    EXPECT_EQ(show(restored), password);
    // The same masked bytes stored as they are (when they hold no zero byte).
    if (masked.find('\0') == std::string::npos) {
        EXPECT_EQ(decryptRaw(masked, ok), password);
        EXPECT_TRUE(ok);
    }
    // Mode 0 (current) and mode 1 (older) use different masks.
    std::vector<char> mode0(password.size());
    RawScrambler::EncryptPassword(ones.data(), mode0.data(), static_cast<int>(ones.size()));
    EXPECT_NE(std::string(mode0.data(), mode0.size()), mask1);
    // Masking is its own inverse.
    RawScrambler::DecryptPassword(mode0.data(), mode0.data(), static_cast<int>(mode0.size()));
    EXPECT_EQ(std::string(mode0.data(), mode0.size()), ones);

    // "z" whose rest is no six-bit form: the whole text, "z" included, is masked bytes.
    const std::string notSixBit = "zzz!";
    const std::string asBytes = decryptRaw(notSixBit, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(asBytes.size(), 4u);
    EXPECT_EQ(asBytes[0] ^ mask1[0] ^ 0x01, 'z');
}

TEST(ScramblerTest, RawFormsReportTheRoomTheyNeed) {
    const char password[] = "abcd";
    unsigned room = 0;
    char out[64] = {};
    EXPECT_FALSE(RawScrambler::EncryptPasswordDB(password, 4, out, &room));
    EXPECT_EQ(room, (4u + 2) / 3 * 4 + 8);
    ASSERT_TRUE(RawScrambler::EncryptPasswordDB(password, 4, out, &room));
    EXPECT_EQ(room, 13u);  // "z", 4 characters of length, 8 of data
    const std::string stored(out, room);

    unsigned short_ = 3;
    char back[64] = {};
    EXPECT_FALSE(RawScrambler::DecryptPasswordDB(stored.data(), room, back, &short_));
    EXPECT_EQ(short_, 4u + 3);
    unsigned enough = sizeof back;
    ASSERT_TRUE(RawScrambler::DecryptPasswordDB(stored.data(), room, back, &enough));
    EXPECT_EQ(std::string(back, enough), "abcd");

    unsigned zero = sizeof out;
    EXPECT_TRUE(RawScrambler::EncryptPasswordDB(password, 0, out, &zero));
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(out[0], '\0');
}

TEST(ScramblerTest, UnicodeEncodeWritesFourDigitsPerUnit) {
#if defined(CORVAK_WIDE_UNITS)
    EXPECT_EQ(show(SScrambler::UnicodeEncode(SWCharString(u"A\u00e9\u20ac"))), "004100e920ac");
    EXPECT_EQ(show(SScrambler::UnicodeEncode(SWCharString(u"\U0001F511"))), "d83ddd11");
    EXPECT_TRUE(SScrambler::UnicodeEncode(SWCharString()).isEmpty());
#else
    EXPECT_EQ(show(SScrambler::UnicodeEncode(SAnsiString("A\xc3\xa9\xe2\x82\xac"))), "004100e920ac");
    EXPECT_TRUE(SScrambler::UnicodeEncode(SAnsiString()).isEmpty());
#endif
}
