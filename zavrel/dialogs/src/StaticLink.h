// StaticLink.h — a static text of a page that behaves as a hyperlink: a click (or the space
// key) opens its target with the shell's default action.
//
// What is opened, in order, each only when its text is not empty, until one opens: the
// target; the library's string resource whose id is the control's id; the control's own text.
// The text that opened becomes the target, and the link turns from blue to purple. A text that
// is not a web address or a document (LinkTargets.h) is never handed to the shell: it is logged
// and refused like a text the shell could not open. When nothing opens, the system beep sounds
// and nothing else changes.
//
// The link runs on its page's thread; it must outlive its control's subclassing, so a page
// keeps it as a member and the link lets go of the control when either goes first.
#pragma once

#include <platform/PageModel.h>

#include <cstdint>
#include <string>

class CStaticLink final : public platform::ui::ControlHandler {
public:
    /// Link colours (COLORREF: red in the low byte): before and after a link was opened.
    static constexpr std::uint32_t kUnvisitedColour = 0x00FF0000u;  // red 0, green 0, blue 255
    static constexpr std::uint32_t kVisitedColour = 0x00800080u;    // red 128, green 0, blue 128

    CStaticLink() = default;
    /// Lets go of its control when the control's window still exists.
    ~CStaticLink() override;
    CStaticLink(const CStaticLink&) = delete;
    CStaticLink& operator=(const CStaticLink&) = delete;

    /// Takes over the control `controlId` of `page` (a window that exists): its clicks and keys
    /// come here first, and the model shows it as a link with the current target. False when the
    /// page has no such control.
    [[nodiscard]] bool SubclassDlgItem(int controlId, platform::ui::Dialog& page);

    /// What a click opens first; empty at construction (the control's text is opened then).
    void SetTarget(std::wstring target);
    const std::wstring& Target() const { return target_; }
    /// kUnvisitedColour until a link was opened, kVisitedColour after.
    std::uint32_t Colour() const { return colour_; }

    /// Opens the link as a click does; true when one text opened.
    bool OpenLink();

    bool onControlMessage(platform::ui::Control& control, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam) override;

private:
    /// The control while its window exists, else null.
    platform::ui::Control* control() const;
    /// Hands one text to the shell when the link rules let it; true when it opened.
    static bool TryOpen(const std::wstring& text);

    std::wstring target_;
    std::uint32_t colour_ = kUnvisitedColour;
    platform::ui::Dialog* page_ = nullptr;
    int controlId_ = -1;
    platform::ui::WindowHandle controlHandle_ = 0;
};
