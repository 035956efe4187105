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
#include <bit>
#include <cstring>
#include <cstdint>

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

/// The character with A to Z folded to a to z, as a number (branch-free).
constexpr std::uint32_t folded(wchar_t c) {
    const auto code = static_cast<std::uint32_t>(c);
    return code + ((code - static_cast<std::uint32_t>(L'A') < 26u) ? 32u : 0u);
}

/// Two neighbouring characters as one 64-bit word, each folded exactly as `folded` folds it.
/// With 32-bit characters both are folded at once: in each lane the character without its top
/// bit plus 0x7FFFFFBF reaches the top bit from 'A' on, plus 0x7FFFFFA5 from '[' on, and never
/// carries into the other lane; a lane that reaches the first but not the second and had no
/// top bit of its own is a capital, whose bit 5 is then set.
inline std::uint64_t foldedPair(const wchar_t* pair) {
    if constexpr (sizeof(wchar_t) == 4) {
        constexpr std::uint64_t kTopBits = 0x8000000080000000ULL;
        std::uint64_t word;
        std::memcpy(&word, pair, sizeof word);
        const std::uint64_t low = word & ~kTopBits;
        const std::uint64_t fromA = low + 0x7FFFFFBF7FFFFFBFULL;
        const std::uint64_t pastZ = low + 0x7FFFFFA57FFFFFA5ULL;
        const std::uint64_t capitals = fromA & ~pastZ & ~word & kTopBits;
        return word | (capitals >> 26);
    } else {
        return folded(pair[0]) | (std::uint64_t{folded(pair[1])} << 32);
    }
}

/// Appends the keys of `map` to `ids` in key order.
template <typename Map>
void appendSortedKeys(const Map& map, std::vector<std::wstring>& ids) {
    const auto first = ids.size();
    for (const auto& entry : map) ids.push_back(entry.first);
    std::sort(ids.begin() + static_cast<std::ptrdiff_t>(first), ids.end());
}

}  // namespace

std::size_t BasicPropertyBank::FoldedHash::of(std::wstring_view text) noexcept {
    // Two characters per multiplication and two interleaved lanes, so that neighbouring
    // multiplications overlap instead of waiting on each other; one final mix brings the high
    // bits down.
    constexpr std::uint64_t kPrime = 0x100000001b3ULL;
    std::uint64_t first = 0xcbf29ce484222325ULL;
    std::uint64_t second = 0x9e3779b97f4a7c15ULL;
    const wchar_t* at = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        first = (first ^ foldedPair(at + i)) * kPrime;
        second = (second ^ foldedPair(at + i + 2)) * kPrime;
    }
    for (; i < size; ++i) first = (first ^ folded(at[i])) * kPrime;
    std::uint64_t hash = first ^ std::rotl(second, 31) ^ size;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return static_cast<std::size_t>(hash);
}

bool BasicPropertyBank::FoldedEqual::same(std::wstring_view a, std::wstring_view b) noexcept {
    if (a.size() != b.size()) return false;
    // No early exit: the maps compare mostly texts that do match (same hash).
    std::uint64_t difference = 0;
    std::size_t i = 0;
    for (; i + 2 <= a.size(); i += 2) difference |= foldedPair(a.data() + i) ^ foldedPair(b.data() + i);
    if (i < a.size()) difference |= folded(a[i]) ^ folded(b[i]);
    return difference == 0;
}

BasicPropertyBank::PropertyMap& BasicPropertyBank::mapFor(const std::wstring& id) {
    return isQualified(id) ? qualifiedProperties_ : plainProperties_;
}

BasicPropertyBank::LookupKey BasicPropertyBank::makeKey(const std::wstring& id, std::wstring& lowered) {
    std::wstring_view text = id;
    if (!std::all_of(id.begin(), id.end(), [](wchar_t c) { return static_cast<std::uint32_t>(c) < 0x80; })) {
        lowered = PocoWrapper::toLower(id);
        text = lowered;
    }
    return LookupKey{text, FoldedHash::of(text), isQualified(id)};
}

const std::shared_ptr<Property>* BasicPropertyBank::find(const LookupKey& key) const {
    const PropertyMap& map = key.qualified ? qualifiedProperties_ : plainProperties_;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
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
    ids->reserve(plainProperties_.size() + qualifiedProperties_.size());
    appendSortedKeys(plainProperties_, *ids);
    appendSortedKeys(qualifiedProperties_, *ids);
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
    mapFor(id)[PocoWrapper::toLower(id)] = std::make_shared<Property>(prop);
}

void BasicPropertyBank::setValue(const std::wstring& id, const std::wstring& value) {
    INSTALL_ASSERT(!id.empty());
    reportUnusualId(id, false);
    PropertyMap& map = mapFor(id);
    const std::wstring key = PocoWrapper::toLower(id);
    if (const auto it = map.find(key); it != map.end()) {
        it->second->SetValue(value);
    } else {
        map.emplace(key, std::make_shared<Property>(id, value));
    }
}

void BasicPropertyBank::Clear() {
    plainProperties_.clear();
    qualifiedProperties_.clear();
}
