// UserInput.h — a person's input to a page of the page model (PageModel.h), handed over by a
// renderer that draws the pages: each input is queued to the page's thread and carried out there
// exactly as the scripted user (ScriptedUser.h) carries out the same action, so page code and
// validators cannot tell a person from a script.
//
// Contract: postUserInput and postUserKey return at once, never waiting for the page's thread
// (a renderer's own thread must never block on a page that is busy). They answer false, and
// nothing is queued, when the page has no window or its thread has no queue. The outcome of an
// input the page could not take (a control greyed meanwhile, a page under a modal one) reaches
// `done` on the page's thread, with the reason; such an input changes nothing.
#pragma once

#include <platform/PageModel.h>
#include <platform/PlatformExport.h>

#include <cstdint>
#include <functional>
#include <string>

namespace platform::ui {

/// One action of a person on a page.
struct UserInput {
    enum class Kind {
        Click,          ///< a button, link or notifying static (controlId)
        Check,          ///< a check box or radio button clicked until its check is `value`
        Type,           ///< an edit's (or combo box's edit part's) whole text becomes `text`
        Select,         ///< a list or combo box item `value` selected
        CheckItem,      ///< a check list item `value`'s box clicked until its check is `check`
        TreeStateIcon,  ///< a click on the state icon of the tree item at `text` (path of texts joined by "\")
        TreeSelect,     ///< a click on the label of the tree item at `text`
        TreeKey,        ///< key `value` (virtual key) pressed on the tree item at `text`
        Row,            ///< a click on list view row `value`
        Close,          ///< the system menu's Close (the window's close box)
        Move,           ///< the window dragged to the screen position `value`, `check` (left, top)
    };
    Kind kind = Kind::Click;
    int controlId = -1;
    int value = 0;
    int check = 1;
    std::wstring text;
};

/// Called on the page's thread once the input was carried out (true) or refused (false, why).
using UserInputDone = std::function<void(bool done, const std::wstring& why)>;

/// Queues the input to the page's thread (see the file's head).
[[nodiscard]] PLATFORM_API bool postUserInput(WindowHandle page, UserInput input, UserInputDone done = {});

/// A key pressed while the page is in front (Return, Escape, ...): posted to the page's thread as
/// the system posts key input, so the page's preTranslateMessage sees it as it sees a script's.
[[nodiscard]] PLATFORM_API bool postUserKey(WindowHandle page, std::uint32_t virtualKey);

}  // namespace platform::ui
