// GraxenOstriq.h — the validator of the library `GraxenOstriq`: a logon to the central
// management server (CMS) with what the user entered, checked by the product's Java logon tool.
// The engine finds it by its export name in "GraxenOstriq.dll" of "$ui.binary.dir".
//
// Contract as for every validator of Graxen: arguments read by name (a missing one reads as the
// empty text), code 0 (accepted) or 1 (rejected), severity and message left to the declaration.
// No exception leaves it. The password reaches the logon tool on its standard input only: it
// stands on no command line and in no log line.
#pragma once

#include <product/graxenostriq/GraxenOstriqExport.h>
#include <zavrel/core/validation/ValidatorResult.h>

#include <memory>

/// The logon tool "quorlin.jar" of "$du.actionsdir", run by "<JavaPath>\jre\bin\java.exe" as
/// `-jar <archive> <CMSName>:<CMSPort> <CMSUsername> - <CMSAuth>`, the password on its standard
/// input ("native" in any case becomes "secNative"), ends with 0.
extern "C" GRAXENOSTRIQ_API ValidatorResult ValidateQuorlinCheck(std::shared_ptr<IValidatorContext> context);
