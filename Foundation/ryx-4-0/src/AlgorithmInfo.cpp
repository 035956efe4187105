// AlgorithmInfo.cpp — the id tables of the module (the values are stored in packaged data and
// never change) and the buffer checks.
#include "AlgorithmInfo.h"

#include "Kit.h"
#include "KitAlgorithms.h"

#include <ryx/Exception.h>

#include <iterator>
#include <string>

namespace Ryx400 {
namespace {

// Answers questions about cipher, key-derivation, digest and signature ids from constant tables in
// which a row's position is its id. The info queries take a kind that picks one fact from the row;
// an unknown id raises UsageError and an unknown kind UnexpectedError, while the validity kinds
// answer 0 or 1. The lookup and kit-mapping functions report an unknown id by null or -1 instead
// of throwing. The two buffer checks at the end use no table. Nothing here changes at run time, so
// calls need no order.
constexpr const char* kUnit = ".\\common";

using CipherRow = CipherFacts;
// Indexed by cipher id; row 0 repeats row 3 (the default).
constexpr CipherRow kCipherRows[] = {
    {1, 16, 16, false, kit::kAes128Cfb},  // 0
    {16, 16, 0, true, kit::kAes128Ecb},   {16, 16, 16, true, kit::kAes128Cbc},  {1, 16, 16, false, kit::kAes128Cfb},
    {1, 16, 16, false, kit::kAes128Ofb},  {16, 24, 0, true, kit::kAes192Ecb},   {16, 24, 16, true, kit::kAes192Cbc},
    {1, 24, 16, false, kit::kAes192Cfb},  {1, 24, 16, false, kit::kAes192Ofb},  {16, 32, 0, true, kit::kAes256Ecb},
    {16, 32, 16, true, kit::kAes256Cbc},  {1, 32, 16, false, kit::kAes256Cfb},  {1, 32, 16, false, kit::kAes256Ofb},
    {8, 24, 0, true, kit::kDes3Ecb},      {8, 24, 8, true, kit::kDes3Cbc},      {1, 24, 8, false, kit::kDes3Cfb},
    {1, 24, 8, false, kit::kDes3Ofb},     {16, 16, 0, false, kit::kAes128Ecb},  {16, 16, 16, false, kit::kAes128Cbc},
    {16, 24, 0, false, kit::kAes192Ecb},  {16, 24, 16, false, kit::kAes192Cbc}, {16, 32, 0, false, kit::kAes256Ecb},
    {16, 32, 16, false, kit::kAes256Cbc}, {8, 24, 0, false, kit::kDes3Ecb},     {8, 24, 8, false, kit::kDes3Cbc},
};
// Ties the table to cipher ids 0 to 24: a missing or extra row stops the build, but two swapped
// rows would still pass.
static_assert(std::size(kCipherRows) == 25);

struct PBERow {
    unsigned int salt;
    unsigned int digest;  // 0: none
    int kit;
};
// Indexed by derivation id. Row 0 repeats row 3, and row 1 stands for no derivation: no salt, no
// digest and -1 as its kit number.
constexpr PBERow kPBERows[] = {
    {8, RyxAlg400::DIGEST_SHA256, kit::kPbkdf2Sha256},
    {0, 0, -1},
    {8, RyxAlg400::DIGEST_SHA1, kit::kPbkdf2Sha1},
    {8, RyxAlg400::DIGEST_SHA256, kit::kPbkdf2Sha256},
};

struct DigestRow {
    unsigned int size, block;
    int kit, hmac;
};
// Indexed by digest id, so rows must keep their places; row 0 repeats row 3, SHA-256.
constexpr DigestRow kDigestRows[] = {
    {32, 64, kit::kSha256, kit::kHmacSha256}, {20, 64, kit::kSha1, kit::kHmacSha1},
    {28, 64, kit::kSha224, kit::kHmacSha224}, {32, 64, kit::kSha256, kit::kHmacSha256},
    {48, 128, kit::kSha384, kit::kHmacSha384}, {64, 128, kit::kSha512, kit::kHmacSha512},
};

struct SignatureRow {
    unsigned int bytes, bits;
};
// A signature is as long as the modulus, so bytes is bits / 8: 2048 bits give 256 bytes.
constexpr SignatureRow kSignatureRows[] = {{128, 1024}, {128, 1024}, {128, 1024}, {256, 2048},
                                           {256, 2048}, {512, 4096}, {512, 4096}};

// Never returns, which lets the default branches of the queries end without a value.
[[noreturn]] void invalidInfo(kit::Location where) {
    throw UnexpectedError("Invalid 'info' parameter." + kit::locationText(where));
}

const CipherRow& cipherRow(unsigned int cipher) {
    if (cipher >= std::size(kCipherRows)) throw UsageError("Invalid cipher algorithm.");
    return kCipherRows[cipher];
}

const PBERow& pbeRow(unsigned int pbe) {
    if (pbe >= std::size(kPBERows)) throw UsageError("Invalid PBE algorithm.");
    return kPBERows[pbe];
}

const DigestRow& digestRow(unsigned int digest) {
    if (digest >= std::size(kDigestRows)) throw UsageError("Invalid digest algorithm.");
    return kDigestRows[digest];
}

// Sizes are 32-bit counts; an input so large that its output would not fit one is refused
// rather than answered with a wrapped (too small) size.
unsigned int checkedSize(std::uint64_t size) {
    // 0xFFFFFFFF itself still fits and passes.
    if (size > 0xFFFFFFFFu) throw UsageError("Input too large: its output size exceeds 4 GiB.");
    return static_cast<unsigned int>(size);
}

unsigned int roundUp(unsigned int n, unsigned int block) {
    // Widened to 64 bits before the block is added: with block 16, 17 gives 17 - 1 + 16 = 32, and
    // 0xFFFFFFFF gives 0x100000000, which is refused instead of wrapping to 0. Multiples of the
    // block, 0 included, stay as they are.
    return n % block == 0 ? n : checkedSize(std::uint64_t{n} - n % block + block);
}

}  // namespace

const CipherFacts* findCipher(unsigned int cipher) {
    return cipher < std::size(kCipherRows) ? &kCipherRows[cipher] : nullptr;
}

// Only the maximum-encrypted and maximum-decrypted kinds read n.
unsigned int getCipherInfo(unsigned int cipher, int kind, unsigned int n) {
    // Answered before the row is fetched, because cipherRow would throw for the very ids this kind
    // must report as 0.
    if (kind == kCipherValid) return cipher < std::size(kCipherRows) ? 1 : 0;
    const CipherRow& row = cipherRow(cipher);
    switch (kind) {
    case kCipherBlockSize: return row.block;
    case kCipherKeySize: return row.key;
    case kCipherIVSize: return row.iv;
    case kCipherMaxEncrypted:
        // Automatic padding adds at least one byte, so a full block grows by another: with block
        // 16, 0 gives 16, 16 gives 32 and 17 gives 32.
        if (row.autoPadded) return checkedSize(std::uint64_t{n} - n % row.block + row.block);
        return roundUp(n, row.block);
    // An upper bound: removing padding can only make the plaintext shorter.
    case kCipherMaxDecrypted: return n;
    case kCipherAutoPadded: return row.autoPadded ? 1 : 0;
    default: invalidInfo(RYX_HERE(kUnit));
    }
}

unsigned int getPBEInfo(unsigned int pbe, int kind) {
    if (kind == kPBEValid) return pbe < std::size(kPBERows) ? 1 : 0;
    const PBERow& row = pbeRow(pbe);
    switch (kind) {
    case kPBESaltSize: return row.salt;
    case kPBEDigest:
        // Row 1 is a valid id, yet has no digest to return.
        if (row.digest == 0) throw UsageError("Trying to retrieve associated digest algorithm for PBE_NONE.");
        return row.digest;
    default: invalidInfo(RYX_HERE(kUnit));
    }
}

unsigned int getDigestInfo(unsigned int digest, int kind) {
    const DigestRow& row = digestRow(digest);
    switch (kind) {
    case kDigestSize: return row.size;
    case kDigestBlockSize: return row.block;
    default: invalidInfo(RYX_HERE(kUnit));
    }
}

unsigned int getSignatureInfo(unsigned int signature, int kind) {
    // Checked ahead of the kind, so a bad id raises UsageError even for the reserved kind.
    if (signature >= std::size(kSignatureRows)) throw UsageError("Invalid signature algorithm.");
    switch (kind) {
    case kSignatureSize: return kSignatureRows[signature].bytes;
    case kSignatureKeyBits: return kSignatureRows[signature].bits;
    case kSignatureReserved: return 0;
    default: invalidInfo(RYX_HERE(kUnit));
    }
}

RyxAlg400::Cipher getDefaultCipher() { return RyxAlg400::CIPHER_AES_128_CFB; }
RyxAlg400::PBE getDefaultPBE() { return RyxAlg400::PBE_SHA256; }

int toKitCipher(unsigned int cipher) { return cipher < std::size(kCipherRows) ? kCipherRows[cipher].kit : -1; }
// -1 means either an unknown id or id 1, no derivation; kPBEValid tells them apart.
int toKitDerivation(unsigned int pbe) { return pbe < std::size(kPBERows) ? kPBERows[pbe].kit : -1; }
int toKitDigest(unsigned int digest) { return digest < std::size(kDigestRows) ? kDigestRows[digest].kit : -1; }
int toKitHmac(unsigned int digest) { return digest < std::size(kDigestRows) ? kDigestRows[digest].hmac : -1; }

void checkInputBuffer(const void* buffer, std::uint64_t length, const char* name) {
    // Null with length 0 is accepted as empty input.
    if (buffer == nullptr && length != 0)
        throw UsageError(std::string("Non-null input buffer required for non-zero buffer length: ") + name);
}

void checkOutputBuffer(const void* buffer, std::uint64_t capacity, std::uint64_t required, const char* name) {
    if (buffer != nullptr) {
        // Capacity counts only for a non-null buffer; a null one passes when nothing is required,
        // whatever capacity is claimed.
        if (capacity < required)
            throw UsageError(std::string("Buffer too small. Buffer:") + name + " Required: " + std::to_string(required) +
                             " Actual: " + std::to_string(capacity));
    } else if (required > 0) {
        throw UsageError(std::string("Non-null buffer required: ") + name);
    }
}

// Exported size queries.
unsigned int getCipherBlockSize(RyxAlg400::Cipher cipher) { return getCipherInfo(cipher, kCipherBlockSize); }
// These wrappers pass fixed kinds, so a bad id is the only error they can raise.
unsigned int getCipherKeySize(RyxAlg400::Cipher cipher) { return getCipherInfo(cipher, kCipherKeySize); }
unsigned int getCipherIVSize(RyxAlg400::Cipher cipher) { return getCipherInfo(cipher, kCipherIVSize); }
bool isCipherAutoPadded(RyxAlg400::Cipher cipher) { return getCipherInfo(cipher, kCipherAutoPadded) == 1; }
unsigned int getPBESaltSize(RyxAlg400::PBE pbe) { return getPBEInfo(pbe, kPBESaltSize); }

}  // namespace Ryx400
