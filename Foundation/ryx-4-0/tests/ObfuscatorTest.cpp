// ObfuscatorTest.cpp — obfuscated values: the form of each kind of output, the body checked
// against the openssl tool under the documented key and IV, round trips of every form in every
// piece size (markers split across calls included), callbacks, states and malformed input.
#include "RyxTestSupport.h"

#include <ryx/Exception.h>
#include <ryx/Obfuscator.h>
#include <ryx/Random.h>
#include <ryx/TextCoders.h>
#include <ryx/TextUtility.h>

#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace ryxtest;
using namespace RyxUtility400;

// The built-in key and IV as the module's documentation records them.
constexpr const char* kKeyHex = "5279784f62667573636174654b657931";
// Both constants stay as hex text because the CFB test pastes them straight into the openssl
// command line; 32 digits make the 16 bytes that an AES-128 key and its block-sized IV need.
constexpr const char* kIVHex = "9d3a610ec427b8551f70e24b860da933";

// An empty string passes, so a caller that needs characters to be present has to check the length
// as well.
bool onlyBase32(const std::string& s) {
    for (char c : s)
        if (!Base32Decoder::IsBase32Char(static_cast<unsigned char>(c))) return false;
    return true;
}

// Runs a stream in queue mode over `input` in pieces of `piece` bytes (0: one call).
Bytes runStream(Ryx400::VariableStream& stream, const Bytes& input, std::size_t piece) {
    // Starting with init() lets one stream object be run again and again, even when the previous
    // message was never finished or read.
    stream.init();
    std::size_t at = 0;
    // The body runs before the test so that empty input still makes one addInput call, of length
    // zero.
    do {
        // For 8 bytes in pieces of 3 the calls carry 3, 3 and 2 bytes; with piece 0 the first call
        // takes everything and the loop ends.
        const std::size_t n = piece == 0 ? input.size() : std::min(piece, input.size() - at);
        stream.addInput(input.data() + at, static_cast<unsigned int>(n));
        at += n;
    } while (at < input.size());
    stream.finishInput();
    // The buffer is sized after finishInput, because finishing can still add output: the last few
    // bits of a Base32 or Base64 text are written only then.
    Bytes out(stream.getAvailableOutput());
    EXPECT_EQ(stream.getOutput(out.data(), static_cast<unsigned int>(out.size())), out.size());
    return out;
}

TEST(ObfuscatorTest, TextOfLettersAndDigitsStaysBase32) {
    std::string out;
    obfuscate(out, "Password1");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], 'B');
    // One lead character plus the Base32 length without padding: 9 bytes are 72 bits, and (72 + 4)
    // / 5 rounds 14.4 up to 15, so 16 characters in all.
    EXPECT_EQ(out.size(), 1 + (9 * 8 + 4) / 5);
    EXPECT_TRUE(onlyBase32(out.substr(1))) << out;

    obfuscate(out, "one-kind-of-special-only");  // a single special character: no marker
    EXPECT_TRUE(onlyBase32(out.substr(1))) << out;
    // 24 bytes are 192 bits, so 39 Base32 characters follow the lead. The hyphen occurs several
    // times, but repeats of one special character do not start a Base64 part.
    EXPECT_EQ(out.size(), 1 + (24 * 8 + 4) / 5);
}

// The marker is a pair of special characters that ends the Base32 part and also supplies the two
// non-alphanumeric digits of the Base64 part after it. It appears once the value has shown two
// different special characters.
TEST(ObfuscatorTest, MarkerAndBase64PartUseTheValuesOwnCharacters) {
    struct Case {
        const char* value;
        const char* marker;
        const char* extra;  // characters besides letters and digits allowed after the marker
    };
    const Case cases[] = {
        {"abc+def/ghi+jkl/mno-pqr stuvwxyz0123456789", "+/", "+/"},
        {"abc/def+ghi", "+/", "+/"},  // "+" and "/" in either order give "+/"
        {"path-to.some-file.txt with more text after it", "-.", "-."},
        {"a:b;c", ":;", ":;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string out;
        obfuscate(out, c.value);
        // The first match is the real marker: the Base32 part before it has no special characters,
        // while the Base64 part after it may contain the same pair again by chance.
        const std::size_t marker = out.find(c.marker);
        // This has to be an ASSERT, since the position is used for the substr calls below and npos
        // would make them meaningless.
        ASSERT_NE(marker, std::string::npos) << out;
        // The count is marker - 1 because the part starts at index 1, behind the lead character.
        EXPECT_TRUE(onlyBase32(out.substr(1, marker - 1))) << out;
        // The = sign is in none of the allowed sets, so a padded Base64 part would fail here.
        for (char ch : out.substr(marker + 2))
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || std::string(c.extra).find(ch) != std::string::npos)
                << out;
        std::string back;
        deobfuscate(back, out);
        EXPECT_EQ(back, c.value);
    }
    // Binary input with two different non-alphanumeric bytes: "_" and "." instead.
    const Bytes binary = {'x', 0x00, 'y', 0xFF, 'z', 0x00, 0x10, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8};
    std::string out;
    // The bytes 0x00 and 0xFF are the two different special values here. They cannot be printed as
    // a marker, so a fixed pair takes their place.
    obfuscateBinaryToText(out, binary.data(), static_cast<unsigned int>(binary.size()));
    const std::size_t marker = out.find("_.");
    ASSERT_NE(marker, std::string::npos) << out;
    for (char ch : out.substr(1)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.') << out;
    Bytes back;
    deobfuscateTextToBinary(back, out);
    EXPECT_EQ(back, binary);
}

TEST(ObfuscatorTest, BodyIsAes128CfbUnderTheDocumentedKey) {
    testsupport::TempSystemRoot root;
    const Bytes value = bytesOf("The body is the AES-128-CFB ciphertext of this value.");
    Bytes out;
    obfuscate(out, value.data(), static_cast<unsigned int>(value.size()));
    // CFB works as a stream mode and adds no padding, so the body is as long as the value and the
    // lead byte is the one extra.
    ASSERT_EQ(out.size(), value.size() + 1);
    EXPECT_EQ(out[0], 'A');
    const auto file = root.path() / "value.bin";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before openssl opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(value.data()),
                                                static_cast<std::streamsize>(value.size()));
    // Given -K and -iv, openssl derives nothing from a password and writes no salt header, so its
    // output is the bare ciphertext. The -v keeps od from folding repeated lines into an asterisk,
    // and tr joins the hex into one string.
    const std::string expected = runCommand("openssl enc -aes-128-cfb -K " + std::string(kKeyHex) + " -iv " + kIVHex +
                                            " -in " + file.string() + " | od -An -v -tx1 | tr -d ' \\n'");
    EXPECT_EQ(toHex(Bytes(out.begin() + 1, out.end())), expected);

    // The text form is the same ciphertext in Base32; after a marker the rest is encrypted
    // afresh from the same key and IV.
    std::string text;
    obfuscate(text, "abc-def.ghi");
    Bytes firstPart;
    Base32Decoder d32;
    // The marker stands at index 13, so 12 Base32 characters lie between it and the lead. They
    // carry 60 bits: 7 whole bytes and 4 bits of filling, which is why update alone is enough and
    // no finish is called.
    firstPart.resize(d32.getNextUpdateOutputSize(static_cast<unsigned int>(text.find("-.") - 1)));
    d32.update(firstPart.data(), static_cast<unsigned int>(firstPart.size()),
               reinterpret_cast<const unsigned char*>(text.data() + 1), static_cast<unsigned int>(text.find("-.") - 1));
    EXPECT_EQ(firstPart.size(), 7u);  // "abc-def"
    Bytes secondPart;
    std::string base64 = text.substr(text.find("-.") + 2);
    // The marker's first character stands for + and its second for /, so they are put back before
    // the standard Base64 decoder sees the text.
    for (char& ch : base64) ch = ch == '-' ? '+' : ch == '.' ? '/' : ch;
    base64decode(secondPart, base64.data(), static_cast<unsigned int>(base64.size()));
    EXPECT_EQ(secondPart.size(), 4u);  // ".ghi"
    // Both parts start from the same key stream: XOR of ciphertext and value is the same.
    const std::string v = "abc-def.ghi";
    // In CFB the first ciphertext block is the plaintext XORed with the encrypted IV, so XORing
    // the value back in exposes that block. Equal results for "abc-" and ".ghi" show that the
    // cipher restarts at the marker. Four bytes are compared because the second part has no more.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(firstPart[i] ^ static_cast<unsigned char>(v[i]), secondPart[i] ^ static_cast<unsigned char>(v[7 + i]));
}

TEST(ObfuscatorTest, EveryFormRoundTripsInEveryPieceSize) {
    // The value "-.-.-." consists of nothing but marker characters, so special characters meet the
    // switch to Base64 from the first byte on.
    std::vector<Bytes> values = {bytesOf(""), bytesOf("x"), bytesOf("plain123"), bytesOf("a+b/c"), bytesOf("-.-.-."),
                                 bytesOf("user@example.com:secret-ish value/with+many.kinds_of!chars")};
    // 15, 16 and 17 lie around the AES block size, and the larger sizes run over many blocks.
    for (unsigned int n : {1u, 15u, 16u, 17u, 300u, 2500u}) {
        Bytes random;
        Ryx400::random(random, n);
        values.push_back(random);
    }
    struct Form {
        const char* name;
        bool textInput, textOutput;
    };
    const Form forms[] = {{"text to text", true, true}, {"binary to text", false, true}, {"binary", false, false}};
    for (const auto& value : values) {
        for (const auto& form : forms) {
            Obfuscator obfuscator(form.textInput, form.textOutput);
            // The result of a single call is the reference for all piece sizes. Comparing against
            // it works because key and IV are fixed, so equal input gives equal output.
            const Bytes whole = runStream(obfuscator, value, 0);
            // Reading the first byte is valid for the empty value too, since the stream form
            // writes its lead byte even then.
            EXPECT_EQ(whole[0], form.textOutput ? 'B' : 'A');
            for (std::size_t piece : {0, 1, 2, 3, 7, 64}) {
                SCOPED_TRACE(std::string(form.name) + ", " + std::to_string(value.size()) + " bytes, piece " +
                             std::to_string(piece));
                EXPECT_EQ(runStream(obfuscator, value, piece), whole);  // the form does not depend on the cut
                Deobfuscator deobfuscator;
                EXPECT_EQ(runStream(deobfuscator, whole, piece), value);
            }
        }
    }
}

TEST(ObfuscatorTest, EmptyValues) {
    // The old content shows that the output is replaced and not left alone when there is nothing
    // to write.
    std::string text = "old";
    obfuscate(text, "");
    EXPECT_EQ(text, "");  // no input at all: no lead byte either
    deobfuscate(text, "");
    EXPECT_EQ(text, "");
    Bytes bytes;
    obfuscate(bytes, nullptr, 0);
    EXPECT_EQ(bytes, bytesOf("A"));
    obfuscateBinaryToText(text, nullptr, 0);
    EXPECT_EQ(text, "B");
    for (const char* lead : {"A", "B"}) {
        deobfuscate(text, lead);
        EXPECT_EQ(text, "");
        deobfuscate(bytes, reinterpret_cast<const unsigned char*>(lead), 1);
        EXPECT_TRUE(bytes.empty());
    }
}

// A callback that hands out small buffers and collects what is written into them.
class Collector : public Ryx400::VariableStream::VariableStreamCallback {
public:
    // A room of 0 makes getOutputBuffer offer a null pointer with length 0, which the tests use to
    // provoke the missing-buffer error.
    explicit Collector(unsigned int room) : buffer_(room) {}
    void getOutputBuffer(unsigned char*& buffer, unsigned int& length) override {
        buffer = buffer_.empty() ? nullptr : buffer_.data();
        length = static_cast<unsigned int>(buffer_.size());
    }
    // The bytes are copied at once because the same buffer is handed out again for the next piece.
    void outputWritten(unsigned char* buffer, unsigned int n) override { collected.insert(collected.end(), buffer, buffer + n); }
    void outputFinished() override { ++finished; }
    Bytes collected;
    // A counter rather than a flag, so that a second notification would show up as 2.
    int finished = 0;

private:
    Bytes buffer_;
};

TEST(ObfuscatorTest, CallbackReceivesTheSameOutput) {
    const Bytes value = bytesOf("callback value with a-few.special+characters/in it");
    Obfuscator queued(true, true);
    const Bytes expected = runStream(queued, value, 0);
    Obfuscator obfuscator(true, true);
    // Three bytes are far less than the whole output, so the stream has to ask for a buffer many
    // times.
    Collector collector(3);
    obfuscator.init(&collector);
    EXPECT_TRUE(obfuscator.addInput(value.data(), 20));
    obfuscator.addInput(value.data() + 20, static_cast<unsigned int>(value.size() - 20));
    // With a callback set nothing is queued: the available count stays 0 and getOutput returns 0
    // instead of throwing.
    EXPECT_EQ(obfuscator.getAvailableOutput(), 0u);
    unsigned char sink[4];
    EXPECT_EQ(obfuscator.getOutput(sink, sizeof sink), 0u);
    obfuscator.finishInput();
    EXPECT_EQ(collector.finished, 1);
    EXPECT_EQ(collector.collected, expected);

    Deobfuscator deobfuscator;
    Collector back(1);
    deobfuscator.init(&back);
    deobfuscator.addInput(expected.data(), static_cast<unsigned int>(expected.size()));
    deobfuscator.finishInput();
    EXPECT_EQ(back.collected, value);

    Collector none(0);
    obfuscator.init(&none);
    expectUsageErrors({{"no room", [&] { obfuscator.addInput(value.data(), 4); },
                        "Insufficient output buffer size to hold obfuscation output."}});
    deobfuscator.init(&none);
    // Eight characters are the lead and 7 of Base32, or 35 bits, so four whole bytes are ready and
    // need a place to go.
    expectUsageErrors({{"no room", [&] { deobfuscator.addInput(expected.data(), 8); },
                        "Insufficient output buffer size to hold deobfuscation output."}});
}

TEST(ObfuscatorTest, StagesRefuseCallsOutOfTurn) {
    // The entries below share these two streams and build on each other: each one begins in the
    // state the previous one left, so their order matters.
    Obfuscator obfuscator(true, true);
    Deobfuscator deobfuscator;
    unsigned char buffer[64];
    const unsigned char value[] = {'a', 'b'};
    expectUsageErrors({
        {"add before init", [&] { obfuscator.addInput(value, 2); }, "Obfuscation input being added at unexpected time."},
        {"finish before init", [&] { deobfuscator.finishInput(); },
         "Deobfuscation input marked as finished at unexpected time."},
        {"output before input", [&] { obfuscator.init(); obfuscator.getOutput(buffer, 1); },
         "Obfuscation output being requested without valid input."},
        {"null input", [&] { obfuscator.addInput(nullptr, 2); },
         "Non-null input buffer required for non-zero buffer length: Obfuscator input"},
        {"null output buffer", [&] { obfuscator.addInput(value, 2); obfuscator.getOutput(nullptr, 3); },
         "Null output buffer pointer passed to obfuscator."},
        {"add after finish", [&] { obfuscator.finishInput(); obfuscator.addInput(value, 2); },
         "Obfuscation input being added at unexpected time."},
        {"output after the queue was drained",
         [&] {
             // The first call empties the queue, as the two letters gave just 5 characters: the
             // lead and four of Base32. The second call is the one that must throw.
             obfuscator.getOutput(buffer, sizeof buffer);
             obfuscator.getOutput(buffer, sizeof buffer);
         },
         "Obfuscation output being requested without valid input."},
        {"deobfuscator finish twice", [&] { deobfuscator.init(); deobfuscator.finishInput(); deobfuscator.finishInput(); },
         "Deobfuscation input marked as finished at unexpected time."},
        {"deobfuscator add after finish", [&] { deobfuscator.addInput(value, 2); },
         "Deobfuscation input being added at unexpected time."},
    });
    // An empty call before the lead byte reads nothing and leaves the stream waiting for it.
    deobfuscator.init();
    deobfuscator.addInput(nullptr, 0);
    std::string good;
    obfuscate(good, "value");
    deobfuscator.addInput(reinterpret_cast<const unsigned char*>(good.data()), static_cast<unsigned int>(good.size()));
    deobfuscator.finishInput();
    Bytes out(deobfuscator.getAvailableOutput());
    deobfuscator.getOutput(out.data(), static_cast<unsigned int>(out.size()));
    EXPECT_EQ(out, bytesOf("value"));
}

TEST(ObfuscatorTest, InitDropsOutputNotTaken) {
    // Enough output to fill several queue chunks, left in the queue; the next message must
    // hold only its own output.
    Obfuscator obfuscator(false, false);
    Bytes big;
    Ryx400::random(big, 3000);
    obfuscator.init();
    obfuscator.addInput(big.data(), static_cast<unsigned int>(big.size()));
    obfuscator.finishInput();
    // 3000 bytes of ciphertext and the lead byte, all left in the queue for the next init to
    // discard.
    EXPECT_EQ(obfuscator.getAvailableOutput(), 3001u);
    const Bytes small = bytesOf("xy");
    EXPECT_EQ(runStream(obfuscator, small, 0).size(), 3u);
    Bytes expected;
    obfuscate(expected, small.data(), 2);
    obfuscator.init();
    // This message is abandoned without finishInput, so init has to reset the cipher state as well
    // as the queue. A size check would miss a leftover cipher state, hence the comparison of
    // contents.
    obfuscator.addInput(big.data(), 1000);
    obfuscator.init();
    EXPECT_EQ(runStream(obfuscator, small, 0), expected);
}

TEST(ObfuscatorTest, MalformedBodiesAreRefused) {
    std::string marked;
    obfuscate(marked, "abc-def.ghi");
    // Index 13 in the text. The cases below cut or alter the text at this point to damage the
    // marker and nothing before it.
    const std::size_t m = marked.find("-.");
    const char* uninterpretable =
        "Could not interpret the format of the obfuscated input during deobfuscation. Check for data corruption.";
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"non-Base32 byte followed by Base32", "BMZXW6-A", uninterpretable},
        {"lower-case letter as marker", "BMZXW6a-", uninterpretable},
        {"digit as marker", "BMZXW61-", uninterpretable},
        {"marker's second character a letter", marked.substr(0, m + 1) + "Q" + marked.substr(m + 2), uninterpretable},
        {"text ends inside the marker", marked.substr(0, m + 1), uninterpretable},
        {"invalid Base64 after the marker", marked.substr(0, m + 2) + "@@@@", "Trying to decode invalid Base-64 encoded data."},
        {"invalid Base32 at finish", "BMZXW6Y=", uninterpretable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One call, then byte by byte, so that a damaged marker is also detected when its two
        // characters arrive in separate calls.
        for (std::size_t piece : {0, 1}) {
            Deobfuscator deobfuscator;
            try {
                runStream(deobfuscator, bytesOf(c.text), piece);
                ADD_FAILURE() << "accepted";
            } catch (const Ryx400::UnexpectedData& e) {
                // The message is compared too, because bad Base64 and a bad format throw the same
                // exception type.
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
}

}  // namespace
