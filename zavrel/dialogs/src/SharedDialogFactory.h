// SharedDialogFactory.h — the page factory behind GetSharedDialog, over any id table, so the
// tests can hand it rows of their own.
#pragma once

#include "DialogTable.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace frollin {

/// The Unicode lower-case form of a text (through its UTF-8 form).
std::wstring LowerCased(const std::wstring& text);

/// An id table ready for lookups: its rows with their ids lower-cased once.
class DialogIdTable {
public:
    explicit DialogIdTable(std::span<const DialogTableRow> rows);
    /// The first row matching `dialogId`: the first row with case, the others after Unicode
    /// lower-casing of both texts; null when none matches.
    const DialogTableRow* find(const std::wstring& dialogId) const;

private:
    std::span<const DialogTableRow> rows_;
    std::vector<std::wstring> lowered_;
};

/// The page of the row matching `dialogId`, made for `context`. No match, or a row whose page
/// is not built: the box "Unable to find the dialog <id> in Frollin.dll" (caption "Error", OK)
/// and null. Exceptions of the page's maker pass to the caller.
std::shared_ptr<IMFCDialog> MakeSharedDialog(const DialogIdTable& table, const std::wstring& dialogId,
                                             const std::shared_ptr<IProductContext>& context);

}  // namespace frollin
