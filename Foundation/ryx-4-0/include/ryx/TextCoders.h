// TextCoders.h — streaming Base64 and Base32 coders over the standard alphabets, without padding.
//
// The coders are block streams like the ciphers: each is ready after construction, takes input
// in chunks of any size and writes exact amounts, so the size queries tell a caller the room to
// give. No "=" is written, and none is read: a decoder refuses "=" and white space like any other
// byte outside its alphabet (Ryx400::UnexpectedData, "Trying to decode invalid Base-64 encoded
// data." / "... Base-32 ..."). The Base64 decoder also reads "_" as value 62; Base32 is
// upper-case only. After finish, a coder refuses update, finish and the size queries
// (Ryx400::UsageError) until init. After a decoding error the coder must be started again with
// init; bytes already written by the failing call are not counted. Coders allocate nothing.
#pragma once

#include <ryx/BlockStream.h>
#include <ryx/RyxExport.h>

namespace RyxUtility400 {

class RYX_API Base64Encoder : public Ryx400::BlockStream {
public:
    Base64Encoder() = default;
    void init() override;
    unsigned int update(unsigned char* out, unsigned int outLen, const unsigned char* in, unsigned int inLen) override;
    unsigned int finish(unsigned char* out, unsigned int outLen) override;
    /// ((inLen + pending) / 3) * 4.
    unsigned int getNextUpdateOutputSize(unsigned int inLen) override;
    /// 2 with one byte pending, 3 with two, else 0.
    unsigned int getFinalOutputSize() override;

private:
    unsigned char pending_[2] = {};
    unsigned int pendingCount_ = 0;
    bool finished_ = false;
};

class RYX_API Base64Decoder : public Ryx400::BlockStream {
public:
    Base64Decoder() = default;
    void init() override;
    unsigned int update(unsigned char* out, unsigned int outLen, const unsigned char* in, unsigned int inLen) override;
    /// Decodes 2 pending characters to 1 byte and 3 to 2; a single one yields nothing (but must
    /// still be a Base64 character).
    unsigned int finish(unsigned char* out, unsigned int outLen) override;
    /// ((inLen + pending) / 4) * 3.
    unsigned int getNextUpdateOutputSize(unsigned int inLen) override;
    /// 1 with two characters pending, 2 with three, else 0.
    unsigned int getFinalOutputSize() override;

private:
    unsigned char pending_[3] = {};
    unsigned int pendingCount_ = 0;
    bool finished_ = false;
};

class RYX_API Base32Encoder : public Ryx400::BlockStream {
public:
    Base32Encoder() = default;
    void init() override;
    unsigned int update(unsigned char* out, unsigned int outLen, const unsigned char* in, unsigned int inLen) override;
    /// Writes the remaining bits, zero-filled, as one more character.
    unsigned int finish(unsigned char* out, unsigned int outLen) override;
    /// (pendingBits + 8 * inLen) / 5.
    unsigned int getNextUpdateOutputSize(unsigned int inLen) override;
    /// 1 when bits are pending, else 0.
    unsigned int getFinalOutputSize() override;

private:
    unsigned int bits_ = 0;       // pending bits, right-aligned
    unsigned int bitCount_ = 0;   // 0 to 4 between calls
    bool finished_ = false;
};

class RYX_API Base32Decoder : public Ryx400::BlockStream {
public:
    Base32Decoder() = default;
    void init() override;
    unsigned int update(unsigned char* out, unsigned int outLen, const unsigned char* in, unsigned int inLen) override;
    /// Drops the fewer than 8 bits left; writes nothing.
    unsigned int finish(unsigned char* out, unsigned int outLen) override;
    /// (pendingBits + 5 * inLen) / 8.
    unsigned int getNextUpdateOutputSize(unsigned int inLen) override;
    /// Always 0.
    unsigned int getFinalOutputSize() override;

    /// True for "A" to "Z" and "2" to "7".
    static bool IsBase32Char(unsigned char c);

private:
    unsigned int bits_ = 0;      // pending bits, right-aligned
    unsigned int bitCount_ = 0;  // 0 to 7 between calls
    bool finished_ = false;
};

}  // namespace RyxUtility400
