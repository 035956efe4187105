// Cobrix.cpp — the action library "cobrix" of the engine folder. The engine runs its one
// action in the agent program before anything else, to prove that the agent starts and
// reaches the engine over its loopback connection; the action itself has nothing to do.
#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>

/// Succeeds at once; reaching it is the whole test.
extern "C" __attribute__((visibility("default"))) std::int32_t Cobrix(std::shared_ptr<IActionContext>) noexcept {
    return ActionResult::Success;
}
