// CheckBoxChoices.cpp — "|"-separated choice lists, whole-name selection and box placement.
#include "CheckBoxChoices.h"

namespace frollin {

namespace {

constexpr wchar_t kSeparator = L'|';

// Calls `piece` for every piece between separators, empty ones included.
template <class Visit>
void forEachPiece(std::wstring_view text, Visit&& piece) {
    // "a||b" yields "a", "" and "b"; empty text yields one empty piece. After a trailing bar
    // `start` equals the length, which `substr` still accepts, giving a last empty piece.
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find(kSeparator, start);
        if (bar == std::wstring_view::npos) {
            piece(text.substr(start));
            return;
        }
        piece(text.substr(start, bar - start));
        start = bar + 1;
    }
}

}  // namespace

// Empty pieces are dropped, so "|a||b|" gives "a" and "b". The pieces are copied, so the result
// does not depend on `text` staying alive.
std::vector<std::wstring> SplitChoiceList(std::wstring_view text) {
    std::vector<std::wstring> pieces;
    forEachPiece(text, [&](std::wstring_view piece) {
        if (!piece.empty()) pieces.emplace_back(piece);
    });
    return pieces;
}

// Compares whole pieces with letter case: "ab|c" does not hold "a". The empty name is refused
// first, since an empty piece would otherwise match it.
bool SelectionHolds(std::wstring_view selection, std::wstring_view name) {
    if (name.empty()) return false;
    bool found = false;
    forEachPiece(selection, [&](std::wstring_view piece) { found = found || piece == name; });
    return found;
}

// Stops at the shorter of the two lists.
std::wstring JoinCheckedNames(const std::vector<std::wstring>& names, const std::vector<bool>& checked) {
    std::wstring joined;
    // A flag is needed because `joined` can still be empty after an empty first name.
    bool first = true;
    for (std::size_t i = 0; i < names.size() && i < checked.size(); ++i) {
        if (!checked[i]) continue;
        if (!first) joined += kSeparator;
        joined += names[i];
        first = false;
    }
    return joined;
}

bool IsLabelTextReference(std::wstring_view label) { return label.size() > 2 && label.front() == L'#'; }

platform::ui::Rect ChoiceBoxRect(const platform::ui::Rect& description, std::size_t index) {
    // Box 0 sits one gap below the description. Each box is exactly one pitch high, so neighbours
    // touch without overlapping.
    const int top = description.top + description.height + kChoiceBoxGap + kChoiceBoxPitch * static_cast<int>(index);
    return {description.left, top, description.width, kChoiceBoxPitch};
}

}  // namespace frollin
