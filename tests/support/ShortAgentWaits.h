// ShortAgentWaits.h — test support: the waits of an out-of-process action shortened for the
// scope (docs/platform.md), so a test of a failing agent ends in seconds.
#pragma once

#include "ScopedEnvironmentVariable.h"

namespace testsupport {

class ShortAgentWaits {
private:
    ScopedEnvironmentVariable connectTimeout_{"ZAVREL_AGENT_CONNECT_TIMEOUT_MS", "5000"};
    ScopedEnvironmentVariable retryPause_{"ZAVREL_AGENT_RETRY_PAUSE_MS", "50"};
    ScopedEnvironmentVariable handshake_{"ZAVREL_AGENT_HANDSHAKE_TIMEOUT_MS", "2000"};
    ScopedEnvironmentVariable grace_{"ZAVREL_AGENT_EXIT_GRACE_MS", "500"};
};

}  // namespace testsupport
