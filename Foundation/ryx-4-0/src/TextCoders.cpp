// TextCoders.cpp — the Base64 and Base32 coders: table loops over the standard alphabets.
//
// Each update first checks its input and its output room against the exact size query (which
// also refuses a finished coder), so the loops below never check room themselves. Sizes are
// computed in 64 bits: an input whose output would pass 4 GiB is refused rather than answered
// with a wrapped, too small size.
#include <ryx/TextCoders.h>

#include "AlgorithmInfo.h"

#include <ryx/Exception.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace RyxUtility400 {
namespace {

// Turns bytes into Base64 or Base32 characters and back, piece by piece, without '=' padding. Each
// update converts what it can and keeps the remainder in the object, as up to three bytes or
// characters for Base64 or a few loose bits for Base32, so the input may be split anywhere. finish
// then settles that remainder and marks the coder finished, after which it refuses work until init
// is called. The size queries depend on the held remainder, so an answer holds only until the next
// call that changes it.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
// Bit 7 lies above the largest value, 63, so it cannot be mistaken for one and survives an OR of
// several looked-up values.
constexpr unsigned char kInvalid = 0x80;

// Byte -> value, kInvalid for bytes outside the alphabet.
constexpr std::array<unsigned char, 256> makeDecodeTable(const char* alphabet, unsigned int size) {
    std::array<unsigned char, 256> table{};
    // Bytes start out invalid, so whatever the alphabet does not name, such as '=', a space or a
    // line break, is refused by the decoders.
    for (auto& v : table) v = kInvalid;
    // The index goes through unsigned char because plain char may be signed.
    for (unsigned int i = 0; i < size; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    return table;
}
constexpr std::array<unsigned char, 256> makeBase64Table() {
    auto table = makeDecodeTable(kBase64Alphabet, 64);
    table['_'] = 62;
    return table;
}
constexpr auto kBase64Values = makeBase64Table();
// Case is not folded: lower-case letters stay invalid, as do 0, 1, 8 and 9.
constexpr auto kBase32Values = makeDecodeTable(kBase32Alphabet, 32);

[[noreturn]] void invalidBase64() { throw Ryx400::UnexpectedData("Trying to decode invalid Base-64 encoded data."); }
[[noreturn]] void invalidBase32() { throw Ryx400::UnexpectedData("Trying to decode invalid Base-32 encoded data."); }

// Callers must do their arithmetic in 64 bits; a sum that had already wrapped in 32 bits would
// pass this test.
unsigned int checkedSize(std::uint64_t size) {
    if (size > 0xFFFFFFFFu) throw Ryx400::UsageError("Input too large: its output size exceeds 4 GiB.");
    return static_cast<unsigned int>(size);
}

// Two characters per 12 bits of input: one look-up per pair instead of one per character
// (measured: the per-character loop ran at three quarters of OpenSSL's EVP_EncodeBlock).
struct CharacterPairs {
    std::array<unsigned char, 4096 * 2> pairs{};
    constexpr CharacterPairs() {
        for (unsigned int v = 0; v < 4096; ++v) {
            // The upper six bits give the first character. For v = 0x4D6 the halves are 19 and 22,
            // so the pair is "TW".
            pairs[2 * v] = static_cast<unsigned char>(kBase64Alphabet[v >> 6]);
            pairs[2 * v + 1] = static_cast<unsigned char>(kBase64Alphabet[v & 63]);
        }
    }
};
constexpr CharacterPairs kBase64Pairs;

// Packs three bytes into 24 bits and copies two ready pairs: "Man" is 0x4D616E, where 0x4D6 looks
// up "TW" and 0x16E "Fu". It writes four characters every time, so out needs room for four even if
// fewer are wanted.
inline void encodeGroup(unsigned char* out, unsigned char b0, unsigned char b1, unsigned char b2) {
    const std::uint32_t v = (std::uint32_t{b0} << 16) | (std::uint32_t{b1} << 8) | b2;
    std::memcpy(out, &kBase64Pairs.pairs[2 * (v >> 12)], 2);
    std::memcpy(out + 2, &kBase64Pairs.pairs[2 * (v & 0xFFF)], 2);
}

// Decodes the group of 4 characters at `in` into 3 bytes; raises on a character outside the
// alphabet. The validity bits of the four values are folded into one test.
inline void decodeGroup(unsigned char* out, const unsigned char* in) {
    const unsigned int a = kBase64Values[in[0]], b = kBase64Values[in[1]], c = kBase64Values[in[2]],
                       d = kBase64Values[in[3]];
    // The test comes before the first write, so a bad group leaves its three output bytes
    // untouched.
    if (((a | b | c | d) & kInvalid) != 0) invalidBase64();
    // Six bits each, the values fill 24 bits without overlap: "TWFu" is 19, 22, 5, 46 and gives
    // 0x4D616E.
    const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
    out[0] = static_cast<unsigned char>(v >> 16);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v);
}

}  // namespace

// ---- Base64 encoder ------------------------------------------------------------------------

void Base64Encoder::init() {
    pendingCount_ = 0;
    finished_ = false;
}

unsigned int Base64Encoder::getNextUpdateOutputSize(unsigned int inLen) {
    if (finished_) throw Ryx400::UsageError("Uninitialized Base-64 Encoder being updated.");
    // The division comes first because only whole groups count. With one byte held and four coming
    // in, 5 / 3 * 4 gives 4 characters, and two bytes stay held.
    return checkedSize((std::uint64_t{inLen} + pendingCount_) / 3 * 4);
}

unsigned int Base64Encoder::getFinalOutputSize() {
    if (finished_) throw Ryx400::UsageError("Uninitialized Base-64 Encoder being finalized.");
    // One held byte (8 bits) needs 2 characters and two held bytes (16 bits) need 3.
    return pendingCount_ == 0 ? 0 : pendingCount_ + 1;
}

unsigned int Base64Encoder::update(unsigned char* out, unsigned int outLen, const unsigned char* in,
                                   unsigned int inLen) {
    Ryx400::checkInputBuffer(in, inLen, "Base-64 encoder input");
    // Nothing has been consumed yet, so a call refused for lack of room can be repeated with a
    // larger buffer.
    Ryx400::checkOutputBuffer(out, outLen, getNextUpdateOutputSize(inLen), "Base-64 encoder output");
    unsigned char* const start = out;
    // Top the pending bytes up to a group first; with too few, they all stay pending below.
    if (pendingCount_ > 0 && pendingCount_ + inLen >= 3) {
        const unsigned int used = 3 - pendingCount_;
        // With two bytes held the group takes one from the input, with one held it takes two; the
        // condition above guarantees they are there.
        encodeGroup(out, pending_[0], pendingCount_ == 2 ? pending_[1] : in[0], pendingCount_ == 2 ? in[0] : in[1]);
        out += 4;
        in += used;
        inLen -= used;
        pendingCount_ = 0;
    }
    while (inLen >= 3) {
        encodeGroup(out, in[0], in[1], in[2]);
        in += 3;
        inLen -= 3;
        out += 4;
    }
    // Adds at most two bytes. If the top-up was skipped, they go behind those already held and the
    // total is still below three, so pending_ keeps the input order.
    for (unsigned int i = 0; i < inLen; ++i) pending_[pendingCount_++] = in[i];
    return static_cast<unsigned int>(out - start);
}

unsigned int Base64Encoder::finish(unsigned char* out, unsigned int outLen) {
    const unsigned int required = getFinalOutputSize();
    Ryx400::checkOutputBuffer(out, outLen, required, "Base-64 encoder output");
    if (pendingCount_ > 0) {
        // encodeGroup writes four characters, but the caller may have room for only two or three,
        // hence the local group. Bytes not held count as zero: a lone 'A' (0x41) becomes "QQ".
        unsigned char group[4];
        encodeGroup(group, pending_[0], pendingCount_ == 2 ? pending_[1] : 0, 0);
        for (unsigned int i = 0; i < required; ++i) out[i] = group[i];
    }
    pendingCount_ = 0;
    finished_ = true;
    return required;
}

// ---- Base64 decoder ------------------------------------------------------------------------

void Base64Decoder::init() {
    pendingCount_ = 0;
    finished_ = false;
}

unsigned int Base64Decoder::getNextUpdateOutputSize(unsigned int inLen) {
    if (finished_) throw Ryx400::UsageError("Uninitialized Base-64 Decoder being updated.");
    // With one character held and six coming in, 7 / 4 * 3 gives 3 bytes, and three characters
    // stay held.
    return checkedSize((std::uint64_t{inLen} + pendingCount_) / 4 * 3);
}

unsigned int Base64Decoder::getFinalOutputSize() {
    if (finished_) throw Ryx400::UsageError("Uninitialized Base-64 Decoder being finalized.");
    // Two held characters carry 12 bits, enough for one byte, and three carry 18, enough for two.
    // A lone one has only 6 bits and yields nothing.
    return pendingCount_ < 2 ? 0 : pendingCount_ - 1;
}

unsigned int Base64Decoder::update(unsigned char* out, unsigned int outLen, const unsigned char* in,
                                   unsigned int inLen) {
    Ryx400::checkInputBuffer(in, inLen, "Base-64 decoder input");
    Ryx400::checkOutputBuffer(out, outLen, getNextUpdateOutputSize(inLen), "Base-64 decoder output");
    unsigned char* const start = out;
    if (pendingCount_ > 0) {
        const unsigned int take = inLen < 4 - pendingCount_ ? inLen : 4 - pendingCount_;
        unsigned char group[4];
        // The group is assembled in a copy, so the pending characters and their count are
        // unchanged if decodeGroup raises.
        for (unsigned int i = 0; i < pendingCount_; ++i) group[i] = pending_[i];
        for (unsigned int i = 0; i < take; ++i) group[pendingCount_ + i] = in[i];
        // Still short of four characters: the new ones join the held ones, and nothing can be
        // decoded yet.
        if (pendingCount_ + take < 4) {
            for (unsigned int i = 0; i < take; ++i) pending_[pendingCount_ + i] = in[i];
            pendingCount_ += take;
            return 0;
        }
        decodeGroup(out, group);
        out += 3;
        in += take;
        inLen -= take;
        pendingCount_ = 0;
    }
    while (inLen >= 4) {
        decodeGroup(out, in);
        in += 4;
        inLen -= 4;
        out += 3;
    }
    // pendingCount_ is zero here, since an incomplete group returned early above, so at most three
    // characters end up held.
    for (unsigned int i = 0; i < inLen; ++i) pending_[pendingCount_++] = in[i];
    return static_cast<unsigned int>(out - start);
}

unsigned int Base64Decoder::finish(unsigned char* out, unsigned int outLen) {
    const unsigned int required = getFinalOutputSize();
    Ryx400::checkOutputBuffer(out, outLen, required, "Base-64 decoder output");
    // 'A' has the value zero, so it fills the unused places without disturbing the real
    // characters. With nothing held, the group is all 'A' and passes.
    unsigned char group[4] = {'A', 'A', 'A', 'A'};
    for (unsigned int i = 0; i < pendingCount_; ++i) group[i] = pending_[i];
    unsigned char bytes[3];
    decodeGroup(bytes, group);  // validates the pending characters, the lone one too
    for (unsigned int i = 0; i < required; ++i) out[i] = bytes[i];
    pendingCount_ = 0;
    finished_ = true;
    return required;
}

// ---- Base32 encoder ------------------------------------------------------------------------

void Base32Encoder::init() {
    bits_ = 0;
    bitCount_ = 0;
    finished_ = false;
}

unsigned int Base32Encoder::getNextUpdateOutputSize(unsigned int inLen) {
    if (finished_) throw Ryx400::UsageError("Uninitialized Base-32 Encoder being updated.");
    // Each byte adds eight bits to the zero to four held ones. Three held bits and two bytes make
    // 19 / 5 = 3 characters, with four bits left over.
    return checkedSize((bitCount_ + 8 * std::uint64_t{inLen}) / 5);
}

unsigned int Base32Encoder::getFinalOutputSize() {
    if (finished_) throw Ryx400::UsageError("Uninitialized Base-32 Encoder being finalized.");
    return bitCount_ > 0 ? 1 : 0;
}

unsigned int Base32Encoder::update(unsigned char* out, unsigned int outLen, const unsigned char* in,
                                   unsigned int inLen) {
    Ryx400::checkInputBuffer(in, inLen, "Base-32 encoder input");
    Ryx400::checkOutputBuffer(out, outLen, getNextUpdateOutputSize(inLen), "Base-32 encoder output");
    unsigned char* const start = out;
    std::uint32_t bits = bits_;
    unsigned int count = bitCount_;
    for (unsigned int i = 0; i < inLen; ++i) {
        bits = (bits << 8) | in[i];
        count += 8;
        // Between 8 and 12 bits are waiting here, so one byte yields one or two characters.
        while (count >= 5) {
            count -= 5;
            *out++ = static_cast<unsigned char>(kBase32Alphabet[(bits >> count) & 31]);
        }
        // Clears the bits already written, so that bits holds just the count left over; finish
        // relies on this.
        bits &= (1u << count) - 1;
    }
    bits_ = bits;
    bitCount_ = count;
    return static_cast<unsigned int>(out - start);
}

unsigned int Base32Encoder::finish(unsigned char* out, unsigned int outLen) {
    const unsigned int required = getFinalOutputSize();
    Ryx400::checkOutputBuffer(out, outLen, required, "Base-32 encoder output");
    // Moves the leftover bits to the top of a five-bit value and fills up with zeros. The byte 'f'
    // (0x66) gives 'M' in update and leaves 110; here that becomes 11000, which is 'Y'.
    if (required > 0) out[0] = static_cast<unsigned char>(kBase32Alphabet[(bits_ << (5 - bitCount_)) & 31]);
    bits_ = 0;
    bitCount_ = 0;
    finished_ = true;
    return required;
}

// ---- Base32 decoder ------------------------------------------------------------------------

bool Base32Decoder::IsBase32Char(unsigned char c) { return kBase32Values[c] != kInvalid; }

void Base32Decoder::init() {
    bits_ = 0;
    bitCount_ = 0;
    finished_ = false;
}

unsigned int Base32Decoder::getNextUpdateOutputSize(unsigned int inLen) {
    if (finished_) throw Ryx400::UsageError("Uninitialized Base-32 Decoder being updated.");
    return checkedSize((bitCount_ + 5 * std::uint64_t{inLen}) / 8);
}

unsigned int Base32Decoder::getFinalOutputSize() {
    if (finished_) throw Ryx400::UsageError("Uninitialized Base-32 Decoder being finalized.");
    // Fewer than eight bits can be left at the end, never a whole byte, so finish writes nothing.
    return 0;
}

unsigned int Base32Decoder::update(unsigned char* out, unsigned int outLen, const unsigned char* in,
                                   unsigned int inLen) {
    Ryx400::checkInputBuffer(in, inLen, "Base-32 decoder input");
    Ryx400::checkOutputBuffer(out, outLen, getNextUpdateOutputSize(inLen), "Base-32 decoder output");
    unsigned char* const start = out;
    for (unsigned int i = 0; i < inLen; ++i) {
        const unsigned int value = kBase32Values[in[i]];
        if (value == kInvalid) invalidBase32();  // the state stays as it was at this character
        // The members are updated per character, not through local copies as in the encoder, so
        // the state is exact when a later character raises.
        bits_ = (bits_ << 5) | value;
        bitCount_ += 5;
        // At most seven bits were held, so there are at most twelve now, and one byte is all that
        // can come out. "MY" makes 10 bits: 0x66 comes out and two bits stay.
        if (bitCount_ >= 8) {
            bitCount_ -= 8;
            *out++ = static_cast<unsigned char>(bits_ >> bitCount_);
            bits_ &= (1u << bitCount_) - 1;
        }
    }
    return static_cast<unsigned int>(out - start);
}

unsigned int Base32Decoder::finish(unsigned char* out, unsigned int outLen) {
    // The size query also serves as the check that raises when the decoder is already finished.
    Ryx400::checkOutputBuffer(out, outLen, getFinalOutputSize(), "Base-32 decoder output");
    bits_ = 0;
    bitCount_ = 0;
    finished_ = true;
    return 0;
}

}  // namespace RyxUtility400
