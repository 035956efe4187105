// PlenkoOstriq.h — the action of the library `PlenkoOstriq` ("PlenkoOstriq.dll"): a logon token
// of the central management server (CMS), fetched by the product's Java logon tool.
//
// Contract: the action reads its arguments by name through the context (a missing one reads as
// the empty text), leaves the token in the property that `SetProperty` names and returns 0
// (success) or 1 (failed). No exception leaves it: an unexpected failure is logged at Error as
// "GetQuorlinToken crashed" and answers 1. Neither the password nor the token reaches a log line,
// a command line or the environment: the password goes to the tool on its standard input, the
// token comes back on its standard output.
#pragma once

#include <product/plenkoostriq/PlenkoOstriqExport.h>

#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>

/// Runs `JavaExe -jar JarFile CMSName:CMSPort CMSUser - CMSAuthentication ExpireInMinute
/// NumberOfLogon` with the password on the tool's standard input; the tool's standard output,
/// one trailing line end removed, is the token (empty when the tool ends with a non-zero code).
extern "C" PLENKOOSTRIQ_API std::int32_t GetQuorlinToken(std::shared_ptr<IActionContext> context);
