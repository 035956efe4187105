// CharClassTable.cpp — the classes of 16-bit units: the C library below 128, the generated
// Unicode table above (sorted by unit; a unit not in it is in no class).
#include <corvak/CodeSets.h>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace CORVAK_NAMESPACE {
namespace {

struct ClassEntry {
    uint16_t unit;
    uint16_t flags;
};

constexpr ClassEntry kClasses[] = {
#include "CharClassTable.inc"
};

bool hasClass(uint16_t c, uint16_t flag) {
    const auto* end = std::end(kClasses);
    const auto* it = std::lower_bound(std::begin(kClasses), end, c,
                                      [](const ClassEntry& e, uint16_t unit) { return e.unit < unit; });
    return it != end && it->unit == c && (it->flags & flag) != 0;
}

} // namespace

bool is_upper(uint16_t c) { return c < 128 ? std::isupper(c) != 0 : hasClass(c, 4); }
bool is_lower(uint16_t c) { return c < 128 ? std::islower(c) != 0 : hasClass(c, 2); }
bool is_alpha(uint16_t c) { return c < 128 ? std::isalpha(c) != 0 : hasClass(c, 1); }
bool is_space(uint16_t c) { return c < 128 ? std::isspace(c) != 0 : hasClass(c, 8); }
bool is_punct(uint16_t c) { return c < 128 ? std::ispunct(c) != 0 : hasClass(c, 0x10); }
bool is_digit(uint16_t c) { return c < 128 ? std::isdigit(c) != 0 : hasClass(c, 0x20); }

} // namespace CORVAK_NAMESPACE
