// CheckBoxChoices.h — internal: the follow-up choices of the completion page with several
// check boxes, as the product describes them in properties ("|"-separated labels and names,
// and the names selected), and where the page puts their boxes.
#pragma once

#include <platform/PageResources.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace frollin {

/// Control id of the first check box; box i gets kFirstChoiceBoxId + i.
inline constexpr int kFirstChoiceBoxId = 7123;
/// Height of one box and the distance between the tops of two boxes, in pixels.
inline constexpr int kChoiceBoxPitch = 35;
/// Gap between the description and the first box, in pixels.
inline constexpr int kChoiceBoxGap = 10;
/// Boxes beyond this many are still made, after a warning.
inline constexpr std::size_t kMostChoiceBoxes = 4;

/// The non-empty pieces of a "|"-separated text, in order.
std::vector<std::wstring> SplitChoiceList(std::wstring_view text);

/// Whether the selection text ("|"-separated names) holds `name` as one whole name. A name
/// that is only a part of a selected name is not selected.
bool SelectionHolds(std::wstring_view selection, std::wstring_view name);

/// The names whose box is checked, joined with "|" (no separator before the first); empty
/// when none is checked. `checked` has one entry per name.
std::wstring JoinCheckedNames(const std::vector<std::wstring>& names, const std::vector<bool>& checked);

/// A label longer than two characters that starts with "#" is a text reference: it is
/// looked up as written (it carries its own closing "#").
bool IsLabelTextReference(std::wstring_view label);

/// Where box `index` goes, in the units of the description's rectangle: the left and right edges of the description, its top 10 pixels
/// below the description plus 35 pixels per box before it, 35 pixels high.
platform::ui::Rect ChoiceBoxRect(const platform::ui::Rect& description, std::size_t index);

}  // namespace frollin
