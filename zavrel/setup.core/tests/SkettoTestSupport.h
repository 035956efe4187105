// SkettoTestSupport.h — the recording action context of the action library tests, by the names
// the Sketto tests use.
#pragma once

#include <RecordingActionContext.h>

namespace skettotest {

using actiontest::ActionEntry;
using actiontest::ActionRun;
using actiontest::RecordingContext;
using actiontest::runAction;
using actiontest::UserError;

}  // namespace skettotest
