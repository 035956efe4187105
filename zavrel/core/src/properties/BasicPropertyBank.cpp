// BasicPropertyBank.cpp — the plain in-memory property bank.
#include <zavrel/core/properties/BasicPropertyBank.h>

#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/PropertyId.h>
#include <zavrel/core/util/Format.h>
#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>

// With SSE2 and 32-bit characters a read handles four characters per vector step; elsewhere
// the same bytes and comparisons come one character at a time.
#if defined(__SSE2__) && WCHAR_MAX > 0xFFFF
#include <emmintrin.h>
#define ZAVREL_BANK_SSE2 1
#else
#define ZAVREL_BANK_SSE2 0
#endif

namespace {

bool isQualified(const std::wstring& id) {
    const auto type = PropertyId::GetIdType(id);
    return type == PropertyIdType::Scoped || type == PropertyIdType::Special;
}

// A DU scope must be a reference id; an object model right before the '$' means a resolved
// id slipped in.
bool hasResolvedIdQualifier(const std::wstring& key) {
    return key.find(L"-32$") != std::wstring::npos || key.find(L"-64$") != std::wstring::npos ||
           key.find(L"-nu$") != std::wstring::npos;
}

/// The character with A to Z folded to a to z.
constexpr std::uint32_t folded(wchar_t c) {
    const auto code = static_cast<std::uint32_t>(c);
    return code | ((code - static_cast<std::uint32_t>(L'A') < 26u) ? 0x20u : 0u);
}

#if ZAVREL_BANK_SSE2
/// The four characters at `at` with A to Z folded, in one vector.
inline __m128i foldedBlock(const wchar_t* at) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // A capital is a character whose distance from 'A' is below 26 as an unsigned number: a
    // signed comparison once both sides are moved by 2^31.
    const __m128i fromA = _mm_xor_si128(_mm_sub_epi32(text, _mm_set1_epi32('A')), _mm_set1_epi32(INT_MIN));
    const __m128i capital = _mm_cmplt_epi32(fromA, _mm_set1_epi32(INT_MIN + 26));
    return _mm_or_si128(text, _mm_and_si128(capital, _mm_set1_epi32(0x20)));
}
#endif

/// Whether the four characters at `query`, folded, are the four at `stored`.
inline bool sameFoldedBlock(const wchar_t* query, const wchar_t* stored) {
#if ZAVREL_BANK_SSE2
    const __m128i equal = _mm_cmpeq_epi32(foldedBlock(query), _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored)));
    return _mm_movemask_epi8(equal) == 0xFFFF;
#else
    for (int k = 0; k < 4; ++k) {
        if (folded(query[k]) != static_cast<std::uint32_t>(stored[k])) return false;
    }
    return true;
#endif
}

/// The two halves of the 128-bit product, folded into one word.
inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// The hash reads each character as one byte: its value clamped to 0..255 with bit 5 cleared.
// A capital and its small letter differ in bit 5 alone, so texts equal once A to Z are folded
// give equal bytes; so do a few other pairs ('@' and '`', characters past 0xFF, ...), which
// costs no more than a comparison, since a read always compares the whole key. An ASCII byte
// is the character itself, so ids differing anywhere but in letter case hash apart.
constexpr std::uint8_t kCaseBit = 0x20;
constexpr std::uint64_t kCaseBits = 0x2020202020202020ULL;

/// One character as the hash reads it.
constexpr std::uint64_t hashByte(wchar_t c) {
    const std::int64_t code = static_cast<std::int64_t>(c);
    return static_cast<std::uint64_t>(code < 0 ? 0 : code > 0xFF ? 0xFF : code) & ~std::uint64_t{kCaseBit};
}

/// Reads characters as the hash's bytes and remembers whether every one was ASCII. With SSE2
/// and 32-bit characters, sixteen characters become sixteen bytes in two packing steps (whose
/// saturation is the clamping); otherwise character by character. Both give the same bytes.
class HashBytes {
public:
    /// The sixteen characters at `at` as sixteen bytes, the first in the low byte of `low`.
    void sixteen(const wchar_t* at, std::uint64_t& low, std::uint64_t& high) {
#if ZAVREL_BANK_SSE2
        const __m128i a = load(at), b = load(at + 4), c = load(at + 8), d = load(at + 12);
        bits_ = _mm_or_si128(bits_, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
        const __m128i bytes = _mm_andnot_si128(_mm_set1_epi8(static_cast<char>(kCaseBit)),
                                               _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
        low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
        high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
#else
        low = bytes(at, 8);
        high = bytes(at + 8, 8);
#endif
    }

    /// The four characters at `at` as four bytes.
    std::uint64_t four(const wchar_t* at) {
#if ZAVREL_BANK_SSE2
        const __m128i a = load(at);
        bits_ = _mm_or_si128(bits_, a);
        const __m128i words = _mm_packs_epi32(a, a);
        const auto packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
        return packed & ~static_cast<std::uint32_t>(kCaseBits);
#else
        return bytes(at, 4);
#endif
    }

    /// The `count` (at most 8) characters at `at` as bytes, read one by one.
    std::uint64_t bytes(const wchar_t* at, std::size_t count) {
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < count; ++k) {
            scalarBits_ |= static_cast<std::uint32_t>(at[k]);
            word |= hashByte(at[k]) << (8 * k);
        }
        return word;
    }

    /// Whether every character read so far was below 0x80.
    bool ascii() const {
#if ZAVREL_BANK_SSE2
        const __m128i beyondAscii = _mm_and_si128(bits_, _mm_set1_epi32(~0x7F));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(beyondAscii, _mm_setzero_si128())) != 0xFFFF) return false;
#endif
        return scalarBits_ < 0x80;
    }

private:
#if ZAVREL_BANK_SSE2
    static __m128i load(const wchar_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
    __m128i bits_ = _mm_setzero_si128();
#endif
    std::uint32_t scalarBits_ = 0;
};

constexpr std::uint64_t kBlockKey = 0xa0761d6478bd642fULL;
constexpr std::uint64_t kBlockStep = 0xe7037ed1a0b428dbULL;
constexpr std::uint64_t kHighKey = 0x8ebc6af09c88c6e3ULL;
constexpr std::uint64_t kLastKey = 0x589965cc75374cc3ULL;
constexpr std::uint64_t kLengthKey = 0x1d8e4e27c47d124fULL;
// Each key word has bit 5 set in one of its bytes (a block key gets it in its lowest), which no
// byte of the text has: a key word xor-ed with text is never 0, which would zero the product
// whatever the other word holds.

/// The hash of `text`, the same for every text that is equal once A to Z are folded; `ascii`
/// tells whether the text was all ASCII.
///
/// Each block of sixteen characters is multiplied with a key of its position, independently of
/// the others, so the multiplications overlap instead of waiting on each other; the last
/// sixteen characters are one more block (overlapping the one before when the length is no
/// multiple of sixteen). A shorter text is one block of its four-character groups (the last
/// group overlapping the one before). The length and a final multiplication bring every bit
/// into the low ones, which pick the slot.
std::uint64_t foldedHash(std::wstring_view text, bool& ascii) {
    HashBytes reader;
    const wchar_t* at = text.data();
    const std::size_t size = text.size();
    std::uint64_t sum = size * kLengthKey;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    if (size >= 16) {
        std::uint64_t key = kBlockKey;
        for (std::size_t i = 0; i + 16 < size; i += 16, key += kBlockStep) {
            reader.sixteen(at + i, low, high);
            sum += mix(low ^ (key | kCaseBit), high ^ kHighKey);
        }
        reader.sixteen(at + size - 16, low, high);
    } else if (size >= 4) {
        low = reader.four(at) | (reader.four(at + size - 4) << 32);
        if (size >= 8) high = reader.four(at + 4);
        if (size >= 12) high |= reader.four(at + 8) << 32;
    } else {
        low = reader.bytes(at, size);
    }
    sum += mix(low ^ kLastKey, high ^ kHighKey);
    ascii = reader.ascii();
    return mix(sum ^ kLengthKey, kBlockKey);
}

/// Whether `query` with A to Z folded is `stored` (a lower-cased key, which holds no capital).
bool sameFolded(std::wstring_view query, std::wstring_view stored) {
    const std::size_t size = query.size();
    if (size != stored.size()) return false;
    if (size >= 4) {
        for (std::size_t i = 0; i + 4 < size; i += 4) {
            if (!sameFoldedBlock(query.data() + i, stored.data() + i)) return false;
        }
        return sameFoldedBlock(query.data() + size - 4, stored.data() + size - 4);
    }
    for (std::size_t k = 0; k < size; ++k) {
        if (folded(query[k]) != static_cast<std::uint32_t>(stored[k])) return false;
    }
    return true;
}

constexpr std::size_t kFirstSlotCount = 16;

}  // namespace

BasicPropertyBank::LookupKey BasicPropertyBank::makeKey(const std::wstring& id, std::wstring& lowered) {
    bool ascii = true;
    const std::uint64_t hash = foldedHash(id, ascii);
    if (ascii) return LookupKey{id, hash};
    lowered = PocoWrapper::toLower(id);
    return LookupKey{lowered, foldedHash(lowered, ascii)};
}

std::size_t BasicPropertyBank::findEntry(const LookupKey& key) const {
    if (slots_.empty()) return 0;
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(key.hash >> 32);
    for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
        const Slot slot = slots_[i];
        if (slot.entry == 0) return 0;
        if (slot.tag == tag && sameFolded(key.text, entries_[slot.entry - 1].key)) return slot.entry;
    }
}

const std::shared_ptr<Property>* BasicPropertyBank::find(const LookupKey& key) const {
    const std::size_t entry = findEntry(key);
    return entry == 0 ? nullptr : &entries_[entry - 1].property;
}

void BasicPropertyBank::placeInSlot(std::vector<Slot>& slots, std::uint64_t hash, std::size_t entry) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (slots[i].entry != 0) i = (i + 1) & mask;
    slots[i] = Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(entry)};
}

void BasicPropertyBank::insert(const std::wstring& id, std::uint64_t hash, std::wstring lowered,
                               std::shared_ptr<Property> property) {
    if ((entries_.size() + 1) * 2 > slots_.size()) {
        std::vector<Slot> slots(slots_.empty() ? kFirstSlotCount : slots_.size() * 2);
        for (std::size_t index = 0; index < entries_.size(); ++index) placeInSlot(slots, entries_[index].hash, index + 1);
        slots_.swap(slots);
    }
    Entry entry;
    entry.key = lowered.empty() ? PocoWrapper::toLower(id) : std::move(lowered);
    entry.property = std::move(property);
    entry.hash = hash;
    entry.qualified = isQualified(id);
    entries_.push_back(std::move(entry));
    placeInSlot(slots_, hash, entries_.size());
}

std::shared_ptr<Property> BasicPropertyBank::getProperty(const std::wstring& id) {
    INSTALL_ASSERT(!id.empty());
    std::wstring lowered;
    const auto* found = find(makeKey(id, lowered));
    return found == nullptr ? nullptr : std::make_shared<Property>(*found);
}

std::wstring BasicPropertyBank::getValue(const std::wstring& id) {
    INSTALL_ASSERT(!id.empty());
    std::wstring lowered;
    const auto* found = find(makeKey(id, lowered));
    return found == nullptr ? std::wstring() : (*found)->GetValue();
}

std::shared_ptr<std::vector<std::wstring>> BasicPropertyBank::getPropertyIds() {
    auto ids = std::make_shared<std::vector<std::wstring>>();
    ids->reserve(entries_.size());
    for (const bool qualified : {false, true}) {
        const auto first = ids->size();
        for (const auto& entry : entries_) {
            if (entry.qualified == qualified) ids->push_back(entry.key);
        }
        std::sort(ids->begin() + static_cast<std::ptrdiff_t>(first), ids->end());
    }
    return ids;
}

void BasicPropertyBank::reportUnusualId(const std::wstring& id, bool fromSetProperty) const {
    if (PropertyId::GetIdType(id) == PropertyIdType::Special) {
        const std::string line = "PBank(" + PointerToText(this) + ")::setValue(): special property " +
                                 PocoWrapper::toNarrow(id) + " found";
        if (fromSetProperty) InstallLog::Warn(line); else InstallLog::Info(line);
    }
    if (isQualified(id) && hasResolvedIdQualifier(PocoWrapper::toLower(id))) {
        InstallLog::Error(L"Qualified id detected with resolved id qualifier (should be ref id).  Id: " + id);
    }
}

void BasicPropertyBank::setProperty(const std::shared_ptr<Property>& prop) {
    INSTALL_ASSERT(prop);
    const std::wstring id = prop->GetId();
    INSTALL_ASSERT(!id.empty());
    reportUnusualId(id, true);
    auto copy = std::make_shared<Property>(prop);
    std::wstring lowered;
    const LookupKey key = makeKey(id, lowered);
    if (const std::size_t entry = findEntry(key)) {
        entries_[entry - 1].property = std::move(copy);
    } else {
        insert(id, key.hash, std::move(lowered), std::move(copy));
    }
}

void BasicPropertyBank::setValue(const std::wstring& id, const std::wstring& value) {
    INSTALL_ASSERT(!id.empty());
    reportUnusualId(id, false);
    std::wstring lowered;
    const LookupKey key = makeKey(id, lowered);
    if (const std::size_t entry = findEntry(key)) {
        entries_[entry - 1].property->SetValue(value);
    } else {
        insert(id, key.hash, std::move(lowered), std::make_shared<Property>(id, value));
    }
}

void BasicPropertyBank::Clear() {
    slots_.clear();
    entries_.clear();
}
