// ConnectionPage.h — internal: what the pages that ask for a server connection share (remote
// CMS, Gryt and Pemdo pages): their field templates, the Next gate over required fields, the
// Back switch "EnableBackButton", the handling of passwords, and the page that asks one choice
// of two before them.
//
// Passwords: a page reads a password from its property and writes it back only through the
// context (SetProperty on an accepted Next); the engine keeps such properties hidden (masked in
// logs and response files, protected when cached). A page never logs, shows or stores a
// password anywhere else, and compares a confirmation with its password in memory only.
#pragma once

#include <zavrel/dialogs/DlgBase2.h>

#include <platform/PageModel.h>

#include <cstdint>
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

/// The base of the connection pages: fields bound to properties, and Next enabled exactly when
/// the required fields hold text (checked at every change of an edit's text, so also when a
/// field is filled from its property).
class ConnectionPage : public DlgBase2 {
protected:
    /// A field and the property it shows and stores.
    struct Field {
        int controlId;
        const wchar_t* property;
        bool password = false;
    };
    ConnectionPage(std::wstring dialogId, std::shared_ptr<IProductContext> context, std::uint32_t templateId,
                   std::vector<Field> fields, std::vector<int> required);

    /// Edit changes update Next; the rest goes to the base.
    bool onCommand(int id, int code) override;
    /// Each field from its property: trimmed, a password exactly as stored (never trimmed: a
    /// blank that belongs to a password must survive a showing that only presses Next); an
    /// empty value leaves the field as it is.
    void LoadValues() override;
    /// Each field's text as it stands to its property, in the fields' order.
    void StoreValues() override;

    /// Fills a password field with the property's value as stored (see LoadValues).
    void SetPasswordFromProperty(int controlId, const std::wstring& name);
    /// The property "EnableBackButton" read by IsBackButtonText.
    bool BackButtonRequested() const;

private:
    void UpdateNextButton();

    std::vector<Field> fields_;
    std::vector<int> required_;
};

/// A page with two radio buttons whose choice one property keeps as a keyword: the button whose
/// keyword equals the trimmed value (with case) is checked when the page opens, Next is disabled
/// until a button is checked, and Next writes the second keyword when the second button is
/// checked, the first otherwise.
class TwoChoicePage : public DlgBase2 {
protected:
    struct Choice {
        int buttonId;
        const wchar_t* keyword;
    };
    TwoChoicePage(std::wstring dialogId, std::shared_ptr<IProductContext> context, std::uint32_t templateId,
                  const wchar_t* property, Choice first, Choice second);

    /// The base's, then Next disabled when neither button is checked. Pages set their texts after.
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void LoadValues() override;
    void StoreValues() override;

private:
    const wchar_t* property_;
    Choice first_;
    Choice second_;
};

}  // namespace frollin
