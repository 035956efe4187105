// PrerequisiteResults.h — the rows of the prerequisite pages, without their controls: the
// prerequisite ids, each prerequisite's result as the engine computed it, whether it blocks
// Next, and the list's columns from the UI texts.
//
// A prerequisite is critical when its type is "error" and passed when its result is "true",
// both in any letter case; it blocks Next when it is critical and its result is "false" in
// any letter case. So a row that shows a failed critical prerequisite with the engine's
// "false" always keeps Next disabled, however the package spells the type or the result.
#pragma once

#include "UITextLookup.h"

#include <functional>
#include <string>
#include <vector>

namespace PrerequisiteResults {

/// Reads a property's value as text (empty when it has none).
using PropertyReader = std::function<std::wstring(const std::wstring& name)>;

/// The property holding the ids, and the prefix of each prerequisite's result properties.
inline constexpr const wchar_t* kIdsProperty = L"$product$prereqids";
inline constexpr const wchar_t* kResultPrefix = L"$product$prereq$";
/// "true" labels the Back button Retry.
inline constexpr const wchar_t* kRetryProperty = L"CheckPreRequisiteRetry";

/// The status icons, in the order of the page's image list.
enum class StatusIcon : int { Error = 0, Info = 1, Warning = 2 };

/// The ids of the ";"-separated list, each trimmed of blanks: an empty piece between two
/// ";" counts as an id, a piece after the last ";" only when it is not empty.
std::vector<std::wstring> SplitIds(const std::wstring& ids);

/// One prerequisite as the engine computed it.
struct Result {
    std::wstring id;
    std::wstring description;  ///< its UI text, or the text as read without "#"
    std::wstring reason;       ///< the same; empty when it passed
    bool critical = false;
    bool passed = false;
    bool blocking = false;  ///< keeps Next disabled
};

/// Reads the four result properties of `id` ("$product$prereq$" + id + "$passed", "$type",
/// "$description", "$reason"). The description and the reason lose every "#" and are then
/// looked up as UI text ids; a text that is no known id stays as read.
Result Read(const std::wstring& id, const PropertyReader& property, const UITextLookup& lookUp);

/// One row of the list.
struct Row {
    std::wstring description;
    std::wstring type;    ///< "Column_Type_Critical" or "Column_Type_Optional"
    std::wstring status;  ///< "Column_Status_Succeeded" or "Column_Status_Missing"
    StatusIcon icon = StatusIcon::Info;
    std::wstring reason;  ///< empty for a passed row
};

/// The rows of a page and what they mean for Next.
struct Table {
    std::vector<Row> rows;
    int firstFailure = -1;     ///< the first row that did not pass; -1 none
    bool nextBlocked = false;  ///< a prerequisite blocks (listed or not)
};

/// The rows for the ids of `ids`, in order: every prerequisite, or with `blockingOnly` only
/// the blocking ones. Labels come from `lookUp` as the page shows them.
Table Fill(const std::wstring& ids, bool blockingOnly, const PropertyReader& property, const UITextLookup& lookUp);

/// One list column: its title and width in pixels.
struct Column {
    std::wstring title;
    int width = 0;
};

/// The columns of "Column_Total" (a decimal count; empty or not a number means none): for
/// each i from 1, the title from the UI text "Column_<i>_Name" and the width from the decimal
/// UI text "Column_<i>_Width" (0 when it is not a number). The ids are made from i as text;
/// no translation is ever used as a format.
std::vector<Column> Columns(const UITextLookup& lookUp);

/// The text under the list for a row's reason: "Failure_Reason", a blank and the reason;
/// empty for an empty reason.
std::wstring FailureText(const std::wstring& reason, const UITextLookup& lookUp);

/// Where a status icon comes from: the package's icon file, or the library's own icon.
struct IconSource {
    std::wstring file;    ///< the ".ico" file; empty: use the resource
    int resourceId = 0;   ///< the library's icon of the same status
};

/// The three status icons in image list order (error, info, warning): "<folder>\<name>.ico"
/// when that file exists, else the library's icons 5166, 5167 and 5165. The folder is
/// `resourcesDir` ("$ui.resources.dir"); when that is empty, the current folder's
/// "setup.ui.framework\resources\".
std::vector<IconSource> StatusIconSources(const std::wstring& resourcesDir);

/// The label key of the Retry/Back button for the value of `CheckPreRequisiteRetry`:
/// "Retry_Button" for exactly "true", else "Back_Button".
std::wstring BackButtonKey(const std::wstring& retryValue);

}  // namespace PrerequisiteResults
