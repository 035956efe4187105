// UserInput.cpp — a renderer's input carried out on the page's thread through the same entry
// points the scripted user uses (ModelAccess::user*).
#include "pages/ModelInternal.h"

#include <platform/UserInput.h>

#include <utility>

namespace platform::ui {
namespace {

// Expects to run on the page's own thread, which postUserInput arranges. The result and any reason
// in why come straight from the ModelAccess call chosen by kind.
bool carryOut(Dialog& page, const UserInput& input, std::wstring& why) {
    using Tree = ModelAccess::TreeInput;
    const Accepted none;
    switch (input.kind) {
        case UserInput::Kind::Click: return ModelAccess::userClick(page, input.controlId, none, why);
        case UserInput::Kind::Check: return ModelAccess::userCheck(page, input.controlId, input.value, none, why);
        case UserInput::Kind::Type: return ModelAccess::userType(page, input.controlId, input.text, none, why);
        case UserInput::Kind::Select:
            return ModelAccess::userSelect(page, input.controlId, input.value, nullptr, none, why);
        case UserInput::Kind::CheckItem:
            return ModelAccess::userCheckItem(page, input.controlId, input.value, input.check != 0, none, why);
        case UserInput::Kind::TreeStateIcon:
            return ModelAccess::userTree(page, input.controlId, input.text, Tree::StateIcon, 0, none, why);
        case UserInput::Kind::TreeSelect:
            return ModelAccess::userTree(page, input.controlId, input.text, Tree::Select, 0, none, why);
        // The one tree input that uses value: it is passed on as an unsigned number, where the
        // other two tree kinds pass 0.
        case UserInput::Kind::TreeKey:
            return ModelAccess::userTree(page, input.controlId, input.text, Tree::Key,
                                         static_cast<std::uint32_t>(input.value), none, why);
        case UserInput::Kind::Row: return ModelAccess::userRow(page, input.controlId, input.value, none, why);
        case UserInput::Kind::Close: return ModelAccess::userSysCommand(page, kSysCommandClose, none, why);
        // Here value and check are two plain numbers and controlId is ignored, while CheckItem
        // above reduces check to zero or nonzero.
        case UserInput::Kind::Move: return ModelAccess::userMove(page, input.value, input.check, none, why);
    }
    why = L"unknown input";
    return false;
}

}  // namespace

// True means only that the work was queued; the outcome reaches done later, on the page's thread.
// If the handle has no window state, the result is false and done is never called.
bool postUserInput(WindowHandle page, UserInput input, UserInputDone done) {
    const std::optional<WindowState> state = windowState(page);
    if (!state) return false;
    return postWork(state->threadId, [page, input = std::move(input), done = std::move(done)] {
        // The page may end between posting and running, so the closure carries the handle and
        // looks the page up here. When that finds nothing, carryOut is skipped and the preset
        // reason is reported.
        Dialog* target = ModelAccess::page(page);
        std::wstring why = L"the page is gone";
        const bool carried = target != nullptr && carryOut(*target, input, why);
        if (done) done(carried, carried ? std::wstring() : why);
    });
}

// The handle serves only to find the thread; the posted key message does not name the page, and no
// outcome is reported back.
bool postUserKey(WindowHandle page, std::uint32_t virtualKey) {
    const std::optional<WindowState> state = windowState(page);
    if (!state) return false;
    return postThreadMessage(state->threadId, kMessageKeyDown, virtualKey, 0);
}

}  // namespace platform::ui
