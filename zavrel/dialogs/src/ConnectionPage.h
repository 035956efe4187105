// ConnectionPage.h — internal: what the pages that ask for a server connection share (remote
// CMS, Gryt and Pemdo pages): their field templates, the Next gate over required fields, the
// Back switch "EnableBackButton", and the handling of passwords.
//
// Passwords: a page reads a password from its property and writes it back only through the
// context (SetProperty on an accepted Next); the engine keeps such properties hidden (masked in
// logs and response files, protected when cached). A page never logs, shows or stores a
// password anywhere else, and compares a confirmation with its password in memory only.
#pragma once

#include <zavrel/dialogs/DlgBase2.h>

#include <platform/PageModel.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace frollin {

/// An edit field at `rect` (tab stop); `extraStyle` adds kEditNumber, kEditPassword or
/// kStyleDisabled.
platform::ui::ControlTemplate EditField(int id, platform::ui::Rect rect, std::uint32_t extraStyle = 0);
/// A group box at `rect`.
platform::ui::ControlTemplate GroupBox(int id, platform::ui::Rect rect);
/// The wizard page template `id` with `pageControls`, its Next button starting disabled.
platform::ui::DialogTemplate WizardPageTemplateNextDisabled(std::uint32_t id,
                                                            std::vector<platform::ui::ControlTemplate> pageControls);

/// True for "yes", "1" and "true" in any letter case, as the value stands (not trimmed).
bool IsBackButtonText(const std::wstring& value);

/// The base of the connection pages: a DlgBase2 with the helpers above.
class ConnectionPage : public DlgBase2 {
protected:
    using DlgBase2::DlgBase2;

    /// The property "EnableBackButton" read by IsBackButtonText.
    bool BackButtonRequested() const;
    /// Fills a password field with the property's value exactly as stored (never trimmed: a
    /// blank that belongs to a password must survive a showing that only presses Next); an
    /// empty value leaves the field as it is.
    void SetPasswordFromProperty(int controlId, const std::wstring& name);
    /// Enables Next exactly when every one of `required` holds text.
    void EnableNextWhenFilled(std::initializer_list<int> required);
};

}  // namespace frollin
