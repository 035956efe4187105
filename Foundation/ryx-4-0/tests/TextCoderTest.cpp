// TextCoderTest.cpp — the Base64 and Base32 coders: the standard's test vectors with their "="
// removed, every way of cutting the input, exact size queries, refused characters, states and
// buffer checks; and the one-call Base64 functions and their sizes.
#include "RyxTestSupport.h"

#include <ryx/Exception.h>
#include <ryx/Random.h>
#include <ryx/TextCoders.h>
#include <ryx/TextUtility.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace ryxtest;
using namespace RyxUtility400;

// One row drives four checks: plain text to each encoding and each encoding back to plain text, so
// a row must hold matching unpadded forms of the same bytes.
struct CoderVector {
    const char* plain;
    const char* base64;
    const char* base32;
};
// The standard's vectors for "", "f", ... "foobar", without their padding characters.
const CoderVector kVectors[] = {
    {"", "", ""},
    {"f", "Zg", "MY"},
    {"fo", "Zm8", "MZXQ"},
    {"foo", "Zm9v", "MZXW6"},
    {"foob", "Zm9vYg", "MZXW6YQ"},
    {"fooba", "Zm9vYmE", "MZXW6YTB"},
    {"foobar", "Zm9vYmFy", "MZXW6YTBOI"},
};

// Runs a coder over `input` in pieces of `piece` bytes (0: one call), sizing each output from
// the coder's own queries and checking that every call writes exactly that.
Bytes runInPieces(Ryx400::BlockStream& coder, const Bytes& input, std::size_t piece) {
    Bytes out;
    std::size_t at = 0;
    // The loop tests at its end so that empty input still makes one update call, of zero bytes,
    // before finish. With piece 0 the first pass takes the whole input and ends the loop.
    do {
        const std::size_t n = piece == 0 ? input.size() : std::min(piece, input.size() - at);
        // The size has to be asked before each update because it depends on what the coder still
        // holds. Fed "foo" one byte at a time, the Base64 encoder answers 0, 0 and then 4.
        const unsigned int room = coder.getNextUpdateOutputSize(static_cast<unsigned int>(n));
        // The spare byte keeps data() a real pointer when room is 0. It is not offered to the
        // coder, which is told room as its capacity.
        Bytes chunk(room + 1);
        const unsigned int written =
            coder.update(chunk.data(), room, input.data() + at, static_cast<unsigned int>(n));
        EXPECT_EQ(written, room);
        out.insert(out.end(), chunk.begin(), chunk.begin() + written);
        at += n;
    } while (at < input.size());
    // What finish writes depends on the input left over from the last incomplete group. After
    // "foob" the Base64 encoder still holds one byte, which becomes the two characters "Yg".
    const unsigned int last = coder.getFinalOutputSize();
    Bytes tail(last + 1);
    EXPECT_EQ(coder.finish(tail.data(), last), last);
    out.insert(out.end(), tail.begin(), tail.begin() + last);
    return out;
}

std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

template <typename Coder>
std::string run(const std::string& input, std::size_t piece = 0) {
    // A new coder for each call keeps one run's leftover state out of the next. It is used without
    // init(), so this also relies on a constructed coder being ready.
    Coder coder;
    return textOf(runInPieces(coder, bytesOf(input), piece));
}

TEST(TextCoderTest, StandardVectorsInEveryPieceSize) {
    for (const auto& v : kVectors) {
        // These sizes cut below, at and above the Base64 groups of 3 bytes and 4 characters, so
        // the coders must carry partial groups between updates.
        for (std::size_t piece : {0, 1, 2, 3, 4, 5}) {
            SCOPED_TRACE(std::string(v.plain) + " piece " + std::to_string(piece));
            EXPECT_EQ(run<Base64Encoder>(v.plain, piece), v.base64);
            EXPECT_EQ(run<Base64Decoder>(v.base64, piece), v.plain);
            EXPECT_EQ(run<Base32Encoder>(v.plain, piece), v.base32);
            EXPECT_EQ(run<Base32Decoder>(v.base32, piece), v.plain);
        }
    }
}

TEST(TextCoderTest, RandomBytesRoundTripAtEveryLengthAndCut) {
    for (unsigned int length = 0; length <= 70; ++length) {
        Bytes data;
        Ryx400::random(data, length);
        // 7 and 13 share no factor with the group sizes 3, 4, 5 and 8, so on longer inputs the
        // cuts fall at changing places inside the groups.
        for (std::size_t piece : {0, 1, 2, 7, 13}) {
            SCOPED_TRACE("length " + std::to_string(length) + " piece " + std::to_string(piece));
            Base64Encoder e64;
            Base64Decoder d64;
            const Bytes text64 = runInPieces(e64, data, piece);
            EXPECT_EQ(text64.size(), getBase64EncodedSize(length));
            EXPECT_EQ(runInPieces(d64, text64, piece), data);
            Base32Encoder e32;
            Base32Decoder d32;
            const Bytes text32 = runInPieces(e32, data, piece);
            // Base32 carries 5 bits per character, and adding 4 rounds a partial character up.
            // Three bytes are 24 bits, and 28 / 5 gives 5 characters.
            EXPECT_EQ(text32.size(), (length * 8 + 4) / 5);
            EXPECT_EQ(runInPieces(d32, text32, piece), data);
        }
    }
}

TEST(TextCoderTest, OutputArrivesAsGroupsComplete) {
    Base64Encoder encoder;
    unsigned char out[8];
    const unsigned char abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(encoder.getNextUpdateOutputSize(1), 0u);
    // A null output of size 0 is accepted as long as the call completes no group. The encoder
    // holds this byte and the next one, and the third releases all four characters.
    EXPECT_EQ(encoder.update(nullptr, 0, abc, 1), 0u);
    EXPECT_EQ(encoder.getNextUpdateOutputSize(1), 0u);
    EXPECT_EQ(encoder.update(nullptr, 0, abc + 1, 1), 0u);
    EXPECT_EQ(encoder.getNextUpdateOutputSize(1), 4u);
    EXPECT_EQ(encoder.update(out, 4, abc + 2, 1), 4u);
    EXPECT_EQ(encoder.getFinalOutputSize(), 0u);
    EXPECT_EQ(encoder.finish(nullptr, 0), 0u);

    // Three characters: nothing at update, two bytes at finish; one character: nothing at all.
    Base64Decoder decoder;
    // The three characters carry 18 bits: two whole bytes and two spare bits. The Base64 decoder
    // holds them because its update writes complete groups of four characters.
    EXPECT_EQ(decoder.update(nullptr, 0, reinterpret_cast<const unsigned char*>("Zm8"), 3), 0u);
    EXPECT_EQ(decoder.getFinalOutputSize(), 2u);
    EXPECT_EQ(decoder.finish(out, 2), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "fo");
    // The decoder has been finished, so it must be restarted before it takes input again. The lone
    // character that follows carries 6 bits, too few for a byte.
    decoder.init();
    EXPECT_EQ(decoder.update(nullptr, 0, reinterpret_cast<const unsigned char*>("Z"), 1), 0u);
    EXPECT_EQ(decoder.getFinalOutputSize(), 0u);
    EXPECT_EQ(decoder.finish(nullptr, 0), 0u);

    // Base32 of 3 bytes: 4 characters at update, the fifth at finish; decoding drops the bit left.
    Base32Encoder e32;
    // The 24 bits of "abc" fill four characters with 20 bits. The remaining 4 bits wait for
    // finish, which writes its character at out + 4, straight after the others.
    EXPECT_EQ(e32.update(out, 4, abc, 3), 4u);
    EXPECT_EQ(e32.getFinalOutputSize(), 1u);
    EXPECT_EQ(e32.finish(out + 4, 1), 1u);
    Base32Decoder d32;
    unsigned char back[3];
    EXPECT_EQ(d32.getNextUpdateOutputSize(5), 3u);
    // Unlike the Base64 decoder, this one releases each byte once its 8 bits are there, so 5
    // characters, or 25 bits, give all 3 bytes at update and leave nothing for finish.
    EXPECT_EQ(d32.update(back, 3, out, 5), 3u);
    EXPECT_EQ(d32.getFinalOutputSize(), 0u);
    EXPECT_EQ(Bytes(back, back + 3), Bytes(abc, abc + 3));
}

TEST(TextCoderTest, DecodersAcceptOnlyTheirAlphabets) {
    // This is not the URL-safe alphabet, where "-" is 62 and "_" is 63. Here "_" is an alias of
    // "+", and "-" is refused in the table below.
    EXPECT_EQ(run<Base64Decoder>("+/+/"), run<Base64Decoder>("_/_/"));  // "_" is 62 as well
    struct Bad {
        const char* name;
        bool base64;
        const char* text;
    };
    const Bad bad[] = {
        {"padding after three characters", true, "Zm8="},
        {"full padding", true, "Zg=="},
        {"minus", true, "ab-d"},
        {"white space", true, "Zm9v Zm9v"},
        {"line feed", true, "Zm9v\nZm9v"},
        {"invalid lone last character", true, "Zm9v*"},
        {"high byte", true, "Zm9\xc3"},
        {"lower-case Base32", false, "mzxw6"},
        {"Base32 digit 1", false, "MZ1W"},
        {"Base32 padding", false, "MY======"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        try {
            // Each run goes through both update and finish, so the test does not fix which of them
            // refuses. A bad last character must be refused even where a valid one in its place
            // would yield no byte, as in "Zm9v*".
            b.base64 ? run<Base64Decoder>(b.text) : run<Base32Decoder>(b.text);
            ADD_FAILURE() << "accepted";
        } catch (const Ryx400::UnexpectedData& e) {
            EXPECT_STREQ(e.what(), b.base64 ? "Trying to decode invalid Base-64 encoded data."
                                            : "Trying to decode invalid Base-32 encoded data.");
        }
    }
    for (unsigned char c : {'A', 'Z', '2', '7'}) EXPECT_TRUE(Base32Decoder::IsBase32Char(c)) << c;
    // Where char is signed, '\xC1' is a negative int, and the cast restores the byte 0xC1. With
    // its top bit dropped it would be 0x41, an accepted 'A', so the check must look at all eight
    // bits.
    for (int c : {'a', '1', '8', '=', '\0', '\xC1'})
        EXPECT_FALSE(Base32Decoder::IsBase32Char(static_cast<unsigned char>(c))) << c;
}

TEST(TextCoderTest, FinishedCoderRefusesUntilInit) {
    struct Coder {
        const char* name;
        std::unique_ptr<Ryx400::BlockStream> coder;
        const char* updated;
        const char* finalized;
        // "AB" is valid in both alphabets, so one input serves all four coders. The Base64 encoder
        // needs 3 bytes and the decoder 4 characters, hence 0. Base32 encoding turns 16 bits into
        // 3 characters, and decoding turns 10 bits into 1 byte.
        unsigned int afterInit;  // output of "AB" after init
    };
    Coder coders[] = {
        {"Base64Encoder", std::make_unique<Base64Encoder>(), "Uninitialized Base-64 Encoder being updated.",
         "Uninitialized Base-64 Encoder being finalized.", 0},
        {"Base64Decoder", std::make_unique<Base64Decoder>(), "Uninitialized Base-64 Decoder being updated.",
         "Uninitialized Base-64 Decoder being finalized.", 0},
        {"Base32Encoder", std::make_unique<Base32Encoder>(), "Uninitialized Base-32 Encoder being updated.",
         "Uninitialized Base-32 Encoder being finalized.", 3},
        {"Base32Decoder", std::make_unique<Base32Decoder>(), "Uninitialized Base-32 Decoder being updated.",
         "Uninitialized Base-32 Decoder being finalized.", 1},
    };
    unsigned char out[8];
    const unsigned char in[] = {'A', 'B'};
    for (auto& c : coders) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.coder->update(nullptr, 0, nullptr, 0), 0u);  // no input needs no output buffer
        c.coder->finish(out, sizeof out);
        // After finish the size queries are refused just as the calls they serve are, with the
        // same messages, so a caller cannot size a buffer for a coder that needs init() first.
        expectUsageErrors({
            {"update", [&] { c.coder->update(out, sizeof out, in, 2); }, c.updated},
            {"size query", [&] { c.coder->getNextUpdateOutputSize(1); }, c.updated},
            {"second finish", [&] { c.coder->finish(out, sizeof out); }, c.finalized},
            {"final size", [&] { c.coder->getFinalOutputSize(); }, c.finalized},
        });
        c.coder->init();
        EXPECT_EQ(c.coder->update(out, sizeof out, in, 2), c.afterInit);
    }
}

TEST(TextCoderTest, BufferChecksNameTheCoder) {
    Base64Encoder e64;
    Base32Decoder d32;
    unsigned char out[8];
    const unsigned char in[] = {'f', 'o', 'o', 'b'};
    // A refused call must not keep its bytes. If e64 held three from an earlier refusal, three
    // more would need 8 characters, not the 4 named here. The decoder needs 2 because "MZXW"
    // carries 20 bits.
    expectUsageErrors({
        {"no input", [&] { e64.update(out, 8, nullptr, 3); },
         "Non-null input buffer required for non-zero buffer length: Base-64 encoder input"},
        {"no output", [&] { e64.update(nullptr, 0, in, 3); }, "Non-null buffer required: Base-64 encoder output"},
        {"short output", [&] { e64.update(out, 3, in, 3); },
         "Buffer too small. Buffer:Base-64 encoder output Required: 4 Actual: 3"},
        {"short decoder output", [&] { d32.update(out, 1, reinterpret_cast<const unsigned char*>("MZXW"), 4); },
         "Buffer too small. Buffer:Base-32 decoder output Required: 2 Actual: 1"},
    });
}

// ---- One-call Base64 ----------------------------------------------------------------------

TEST(Base64OneShotTest, SizesAndBinaryToText) {
    // Each pair is input length and unpadded size. For 1000 bytes, 333 full groups give 1332
    // characters and the last byte adds 2, making 1334.
    const unsigned int encoded[][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {1000, 1334}};
    for (const auto& c : encoded) EXPECT_EQ(getBase64EncodedSize(c[0]), c[1]) << c[0];
    const unsigned int decoded[][2] = {{2, 1}, {3, 2}, {4, 3}, {6, 4}, {1, 0}};
    for (const auto& c : decoded) EXPECT_EQ(getBase64DecodedSize(c[0]), c[1]) << c[0];
    // This input is 3,221,225,466 bytes and its encoded size 4,294,967,288, which just fits 32
    // bits, so the calculation must not overflow on the way. 0xF0000000 bytes would need
    // 5,368,709,120 characters and is refused.
    EXPECT_EQ(getBase64EncodedSize(0xFFFFFFFFu / 8 * 6), 0xFFFFFFFFu / 8 * 8);
    expectUsageErrors({{"size beyond 32 bits", [] { getBase64EncodedSize(0xF0000000u); },
                        "Input too large: its output size exceeds 4 GiB."}});

    const unsigned char foo[] = {'f', 'o', 'o'};
    // The filler shows that the call writes the closing zero itself. That zero counts in both the
    // required size and the result: 4 characters and the zero make 5.
    char text[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(base64encodeBinaryToText(text, 5, foo, 3), 5u);
    EXPECT_STREQ(text, "Zm9v");
    expectUsageErrors({
        {"no room for the zero", [&] { base64encodeBinaryToText(text, 4, foo, 3); },
         "Buffer too small. Buffer:Encoder output Required: 5 Actual: 4"},
        {"no input", [&] { base64encodeBinaryToText(text, 5, nullptr, 3); },
         "Non-null input buffer required for non-zero buffer length: Encoder input"},
    });
    // The string form replaces earlier content instead of appending to it, and empty input, even
    // with a null pointer, leaves an empty string.
    std::string s = "old";
    base64encodeBinaryToText(s, foo, 3);
    EXPECT_EQ(s, "Zm9v");
    base64encodeBinaryToText(s, nullptr, 0);
    EXPECT_EQ(s, "");
}

TEST(Base64OneShotTest, VectorAndTextForms) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.plain);
        const Bytes plain = bytesOf(v.plain);
        // The stale bytes must be gone afterwards, also for the empty vector, where the result has
        // to shrink to nothing.
        Bytes encoded{9, 9, 9};
        base64encode(encoded, plain.data(), static_cast<unsigned int>(plain.size()));
        EXPECT_EQ(textOf(encoded), v.base64);
        Bytes decoded{9};
        base64decode(decoded, encoded.data(), static_cast<unsigned int>(encoded.size()));
        EXPECT_EQ(decoded, plain);
        // The char pointer selects the text form, while the call above passes unsigned char bytes.
        // Both must give the same result.
        base64decode(decoded, v.base64, static_cast<unsigned int>(std::string(v.base64).size()));
        EXPECT_EQ(decoded, plain);
        unsigned char out[8];
        EXPECT_EQ(base64encode(out, sizeof out, plain.data(), static_cast<unsigned int>(plain.size())),
                  std::string(v.base64).size());
    }
    // A zero character inside the given length ends the text: the pointer form decodes what
    // comes before it, the vector form (sized from the given length) reports the short count.
    const char withZero[] = "Zm9v\0Zm9v";
    unsigned char out[8];
    EXPECT_EQ(base64decode(out, sizeof out, withZero, 8), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "foo");
    Bytes v;
    try {
        // The vector is sized for 8 characters, which is 6 bytes, but decoding stops at the zero
        // after 3, and that mismatch raises the error.
        base64decode(v, withZero, 8);
        ADD_FAILURE() << "no exception";
    } catch (const Ryx400::UnexpectedError& e) {
        // Comparing just the start leaves the number after the comma free to change.
        EXPECT_TRUE(std::string(e.what()).starts_with("Generated unexpected amount of output (.\\ryxutility,"))
            << e.what();
    }
    expectUsageErrors({{"null text", [&] { base64decode(out, sizeof out, static_cast<const char*>(nullptr), 4); },
                        "Non-null input buffer required for non-zero buffer length: Decoder input"}});
    EXPECT_THROW(base64decode(v, reinterpret_cast<const unsigned char*>("Zm9="), 4), Ryx400::UnexpectedData);
}

}  // namespace
