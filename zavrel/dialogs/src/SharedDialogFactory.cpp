// SharedDialogFactory.cpp — GetSharedDialog: the dialog id looked up in the id table, the page
// made for the context, or the unknown-id box.
#include "SharedDialogFactory.h"

#include "EntryGuard.h"
#include "FrollinModule.h"

#include <zavrel/dialogs/Frollin.h>

#include <platform/MessageBox.h>
#include <platform/Utf8.h>

#include <Poco/UTF8String.h>

#include <algorithm>

namespace frollin {

std::wstring LowerCased(const std::wstring& text) {
    // An ASCII text lower-cases to A-Z made a-z under the Unicode rules as well; the dialog ids
    // nearly always are ASCII, so only the others go through UTF-8.
    if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; })) {
        std::wstring lowered = text;
        for (wchar_t& c : lowered)
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        return lowered;
    }
    return platform::fromUtf8(Poco::UTF8::toLower(platform::toUtf8(text)));
}

DialogIdTable::DialogIdTable(std::span<const DialogTableRow> rows) : rows_(rows) {
    lowered_.reserve(rows.size());
    for (const auto& row : rows) lowered_.push_back(LowerCased(row.dialogId));
}

const DialogTableRow* DialogIdTable::find(const std::wstring& dialogId) const {
    if (rows_.empty()) return nullptr;
    if (dialogId == rows_[0].dialogId) return &rows_[0];
    const std::wstring lowered = LowerCased(dialogId);
    for (std::size_t row = 1; row < rows_.size(); ++row)
        if (lowered == lowered_[row]) return &rows_[row];
    return nullptr;
}

std::shared_ptr<IMFCDialog> MakeSharedDialog(const DialogIdTable& table, const std::wstring& dialogId,
                                             const std::shared_ptr<IProductContext>& context) {
    // A row whose page this build does not hold answers like an unknown id.
    if (const DialogTableRow* row = table.find(dialogId); row != nullptr && row->make != nullptr)
        return row->make(dialogId, context);
    platform::showMessageBox("Error", "Unable to find the dialog " + platform::toUtf8(dialogId) + " in Frollin.dll",
                             platform::MessageBoxIcon::None);
    return nullptr;
}

}  // namespace frollin

extern "C" std::shared_ptr<IMFCDialog> GetSharedDialog(std::shared_ptr<std::wstring> dialogId,
                                                       std::shared_ptr<IProductContext> context,
                                                       std::int32_t /*parentWindow*/) noexcept {
    const std::wstring id = dialogId ? *dialogId : std::wstring();
    return frollin::GuardedEntry(L"GetSharedDialog", L"the dialog " + id, [&] {
        const frollin::ModuleScope module;
        static const frollin::DialogIdTable table(SharedDialogTable());
        return frollin::MakeSharedDialog(table, id, context);
    });
}
