// Wow64Redirection.cpp — Linux: the per-thread redirection switch over the machine facts.
#include <platform/Wow64Redirection.h>

#include <platform/MachineFacts.h>

namespace platform {
namespace {

thread_local bool redirectionDisabled = false;

}  // namespace

bool wow64RedirectionAvailable() { return queryWow64() != Wow64Answer::FunctionMissing; }

bool wow64DisableFsRedirection(Wow64RedirectionState& saved) {
    if (queryWow64() != Wow64Answer::Yes)
        return false;
    // The old value is kept so that calls can nest: the first saves false, a second saves true,
    // and reverting in reverse order ends at false again.
    saved.wasDisabled = redirectionDisabled;
    redirectionDisabled = true;
    return true;
}

bool wow64RevertFsRedirection(const Wow64RedirectionState& saved) {
    if (!wow64RedirectionAvailable())
        return false;
    // Restores what the matching disable call saved on this same thread; other threads have their
    // own switch.
    redirectionDisabled = saved.wasDisabled;
    return true;
}

bool wow64RedirectionDisabled() { return redirectionDisabled; }

}  // namespace platform
