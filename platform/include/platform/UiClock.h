// UiClock.h — the clock behind the timers of the page model (PageModel.h): the system's
// steady clock in a run, a virtual clock that only a test moves.
//
// A window's timer is due every `interval` milliseconds of this clock; when it is due the
// model posts the timer message to the window's thread (one pending timer message per timer,
// as the system coalesces them). The clock is process-wide: set it before any timer is made
// (setUiClock); timers made under one clock never fire from another.
#pragma once

#include <platform/PlatformExport.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace platform::ui {

/// Milliseconds since an arbitrary start of the clock.
using UiTime = std::chrono::milliseconds;

class PLATFORM_API UiClock {
public:
    virtual ~UiClock() = default;
    /// The clock's current time.
    virtual UiTime now() const = 0;
    /// True for a clock that moves only when a test advances it.
    virtual bool isVirtual() const = 0;
};

/// A clock that stands still until advanced. Advancing walks the time forward to each due
/// timer in order of due time (ties in the order the timers were set) and, for each, posts its
/// timer message; called from a thread that is not the timer window's, it waits until that
/// window's thread has handled the message before going on, so a timer killed or set by a
/// handler counts for the rest of the walk. The time ends at now + step in every case.
class PLATFORM_API VirtualClock final : public UiClock {
public:
    VirtualClock();
    ~VirtualClock() override;
    UiTime now() const override;
    bool isVirtual() const override { return true; }
    /// Moves the time forward by `step` (negative steps count as 0), firing the due timers.
    void advance(UiTime step);

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// The system's steady clock; its timers fire from a timer thread of the model.
PLATFORM_API std::shared_ptr<UiClock> systemUiClock();

/// The clock of the page model's timers: the system clock unless a test set another.
PLATFORM_API std::shared_ptr<UiClock> uiClock();
/// Makes `clock` the timers' clock (null restores the system clock). Existing timers are
/// dropped, so a test starts from none.
PLATFORM_API void setUiClock(std::shared_ptr<UiClock> clock);

}  // namespace platform::ui
