// RtfWords.cpp — the tables of hidden RTF destinations and of control words that stand for a
// character, as hash tables without collisions laid out at compile time. Formatting words (\f0,
// \fs20, \pard, ...) are most of a document's words and in neither table, so a miss must cost as
// little as a hit: a sorted table's binary search took several string comparisons for each.
#include <platform/RtfWords.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace platform {
namespace {

using namespace std::string_view_literals;

struct Word {
    std::string_view word;
    wchar_t character = 0;  // what a character word stands for
};

constexpr std::array kHiddenDestinations{
    Word{"annotation"sv}, Word{"atnid"sv},     Word{"author"sv},     Word{"bkmkend"sv},
    Word{"bkmkstart"sv},  Word{"colorschememapping"sv},              Word{"colortbl"sv},
    Word{"comment"sv},    Word{"datastore"sv}, Word{"doccomm"sv},    Word{"filetbl"sv},
    Word{"fldinst"sv},    Word{"fonttbl"sv},   Word{"footer"sv},     Word{"footerf"sv},
    Word{"footerl"sv},    Word{"footerr"sv},   Word{"footnote"sv},   Word{"generator"sv},
    Word{"header"sv},     Word{"headerf"sv},   Word{"headerl"sv},    Word{"headerr"sv},
    Word{"info"sv},       Word{"keywords"sv},  Word{"latentstyles"sv}, Word{"listoverridetable"sv},
    Word{"listtable"sv},  Word{"nonshppict"sv}, Word{"object"sv},    Word{"operator"sv},
    Word{"pgdsctbl"sv},   Word{"pict"sv},      Word{"revtbl"sv},     Word{"rsidtbl"sv},
    Word{"stylesheet"sv}, Word{"subject"sv},   Word{"themedata"sv},  Word{"title"sv},
    Word{"xmlnstbl"sv},
};

// Line ends are '\n', one character each, as the renderer shows them and the text limit counts
// them.
constexpr std::array kCharacterWords{
    Word{"par"sv, L'\n'},         Word{"line"sv, L'\n'},        Word{"row"sv, L'\n'},
    Word{"nestrow"sv, L'\n'},     Word{"sect"sv, L'\n'},        Word{"page"sv, L'\n'},
    Word{"column"sv, L'\n'},      Word{"tab"sv, L'\t'},         Word{"cell"sv, L'\t'},
    Word{"nestcell"sv, L'\t'},    Word{"emdash"sv, L'\u2014'},  Word{"endash"sv, L'\u2013'},
    Word{"bullet"sv, L'\u2022'},  Word{"lquote"sv, L'\u2018'},  Word{"rquote"sv, L'\u2019'},
    Word{"ldblquote"sv, L'\u201C'}, Word{"rdblquote"sv, L'\u201D'}, Word{"emspace"sv, L'\u2003'},
    Word{"enspace"sv, L'\u2002'}, Word{"qmspace"sv, L'\u2005'}, Word{"ltrmark"sv, L'\u200E'},
    Word{"rtlmark"sv, L'\u200F'}, Word{"zwj"sv, L'\u200D'},     Word{"zwnj"sv, L'\u200C'},
    Word{"zwbo"sv, L'\u200B'},    Word{"zwnbo"sv, L'\u2060'},
};

// A word's key: its length and its first two and last two letters ("emdash" and "endash" differ
// only in the second, "fonttbl" and "footerl" in the second to last). Never 0, which marks a free
// slot.
constexpr std::uint64_t wordKey(std::string_view word) {
    const std::size_t last = word.size() - 1;
    const auto letter = [&](std::size_t at) { return static_cast<std::uint64_t>(static_cast<unsigned char>(word[at])); };
    return (static_cast<std::uint64_t>(word.size()) << 32) | (letter(0) << 24) | (letter(last > 0 ? 1 : 0) << 16) |
           (letter(last > 0 ? last - 1 : 0) << 8) | letter(last);
}

// SplitMix64: the candidate multipliers, spread over all bits.
constexpr std::uint64_t nextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// A table without collisions: 2^Bits slots, each word's key at the slot its key hashes to, with
// a multiplier found at compile time such that no two words share a slot. A look-up is then one
// hash, one key comparison (which most words not in the table fail), and for a match one word
// comparison. Two words with one key, or no multiplier within the tries, stop the build.
template <unsigned Bits>
struct WordTable {
    static constexpr std::size_t kSlots = std::size_t{1} << Bits;
    std::uint64_t multiplier = 0;
    std::array<std::uint64_t, kSlots> keys{};
    std::array<std::uint8_t, kSlots> entries{};  // index of the word whose key is in the slot

    constexpr std::size_t slotOf(std::uint64_t key) const {
        return static_cast<std::size_t>((key * multiplier) >> (64 - Bits));
    }

    template <std::size_t Count>
    static constexpr WordTable make(const std::array<Word, Count>& words) {
        static_assert(Count < 256 && kSlots >= 2 * Count);
        for (std::size_t i = 0; i < Count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (wordKey(words[j].word) == wordKey(words[i].word)) {
                    throw std::logic_error("two RTF words share a key");
                }
            }
        }
        std::uint64_t state = 0;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            WordTable table;
            table.multiplier = nextRandom(state) | 1;
            bool collision = false;
            for (std::size_t i = 0; i < Count && !collision; ++i) {
                const std::uint64_t key = wordKey(words[i].word);
                const std::size_t slot = table.slotOf(key);
                collision = table.keys[slot] != 0;
                table.keys[slot] = key;
                table.entries[slot] = static_cast<std::uint8_t>(i);
            }
            if (!collision) return table;
        }
        throw std::logic_error("no collision-free multiplier for the RTF words");
    }

    // The index of `word` among the words the table was made of, or -1.
    template <std::size_t Count>
    int find(const std::array<Word, Count>& words, std::string_view word) const noexcept {
        if (word.empty()) return -1;
        const std::uint64_t key = wordKey(word);
        const std::size_t slot = slotOf(key);
        if (keys[slot] != key || words[entries[slot]].word != word) return -1;
        return entries[slot];
    }
};

constexpr auto kHiddenTable = WordTable<8>::make(kHiddenDestinations);    // 40 words, 256 slots
constexpr auto kCharacterTable = WordTable<7>::make(kCharacterWords);     // 26 words, 128 slots

}  // namespace

bool isHiddenRtfDestination(std::string_view word) noexcept {
    return kHiddenTable.find(kHiddenDestinations, word) >= 0;
}

std::optional<wchar_t> rtfCharacterWord(std::string_view word) noexcept {
    const int found = kCharacterTable.find(kCharacterWords, word);
    if (found < 0) return std::nullopt;
    return kCharacterWords[static_cast<std::size_t>(found)].character;
}

}  // namespace platform
