// RtfWords.cpp — the tables of hidden RTF destinations and of control words that stand for a
// character, kept sorted so each look-up is a binary search over constant data.
#include <platform/RtfWords.h>

#include <algorithm>
#include <array>

namespace platform {
namespace {

using namespace std::string_view_literals;

// Sorted (checked at compile time below).
constexpr std::array kHiddenDestinations{
    "annotation"sv, "atnid"sv, "author"sv, "bkmkend"sv, "bkmkstart"sv, "colorschememapping"sv, "colortbl"sv,
    "comment"sv, "datastore"sv, "doccomm"sv, "filetbl"sv, "fldinst"sv, "fonttbl"sv, "footer"sv, "footerf"sv,
    "footerl"sv, "footerr"sv, "footnote"sv, "generator"sv, "header"sv, "headerf"sv, "headerl"sv, "headerr"sv,
    "info"sv, "keywords"sv, "latentstyles"sv, "listoverridetable"sv, "listtable"sv, "nonshppict"sv, "object"sv,
    "operator"sv, "pgdsctbl"sv, "pict"sv, "revtbl"sv, "rsidtbl"sv, "stylesheet"sv, "subject"sv, "themedata"sv,
    "title"sv, "xmlnstbl"sv,
};

struct CharacterWord {
    std::string_view word;
    wchar_t character;
};

// Line ends are '\n', one character each, as the renderer shows them and the text limit counts
// them. Sorted by word (checked at compile time below).
constexpr std::array kCharacterWords{
    CharacterWord{"bullet"sv, L'\u2022'},    CharacterWord{"cell"sv, L'\t'},
    CharacterWord{"column"sv, L'\n'},        CharacterWord{"emdash"sv, L'\u2014'},
    CharacterWord{"emspace"sv, L'\u2003'},   CharacterWord{"endash"sv, L'\u2013'},
    CharacterWord{"enspace"sv, L'\u2002'},   CharacterWord{"ldblquote"sv, L'\u201C'},
    CharacterWord{"line"sv, L'\n'},          CharacterWord{"lquote"sv, L'\u2018'},
    CharacterWord{"ltrmark"sv, L'\u200E'},   CharacterWord{"nestcell"sv, L'\t'},
    CharacterWord{"nestrow"sv, L'\n'},       CharacterWord{"page"sv, L'\n'},
    CharacterWord{"par"sv, L'\n'},           CharacterWord{"qmspace"sv, L'\u2005'},
    CharacterWord{"rdblquote"sv, L'\u201D'}, CharacterWord{"row"sv, L'\n'},
    CharacterWord{"rquote"sv, L'\u2019'},    CharacterWord{"rtlmark"sv, L'\u200F'},
    CharacterWord{"sect"sv, L'\n'},          CharacterWord{"tab"sv, L'\t'},
    CharacterWord{"zwbo"sv, L'\u200B'},      CharacterWord{"zwj"sv, L'\u200D'},
    CharacterWord{"zwnbo"sv, L'\u2060'},     CharacterWord{"zwnj"sv, L'\u200C'},
};

constexpr auto byWord = [](const CharacterWord& a, const CharacterWord& b) { return a.word < b.word; };
static_assert(std::is_sorted(kHiddenDestinations.begin(), kHiddenDestinations.end()));
static_assert(std::is_sorted(kCharacterWords.begin(), kCharacterWords.end(), byWord));

}  // namespace

bool isHiddenRtfDestination(std::string_view word) noexcept {
    return std::binary_search(kHiddenDestinations.begin(), kHiddenDestinations.end(), word);
}

std::optional<wchar_t> rtfCharacterWord(std::string_view word) noexcept {
    const auto found = std::lower_bound(kCharacterWords.begin(), kCharacterWords.end(), word,
                                        [](const CharacterWord& entry, std::string_view w) { return entry.word < w; });
    if (found == kCharacterWords.end() || found->word != word) return std::nullopt;
    return found->character;
}

}  // namespace platform
