// Keplo.h — the .NET assembly registration actions of "Keplo.dll": register an assembly's types
// for use from COM, or remove that registration, through the runtime's registration services.
//
// Both take the action context by value, release it before returning and answer 0 (success) or
// 1 (the load or the registration step failed; the failure is logged with the runtime's
// exception type and message). Arguments: `File` (the assembly's path) and `Attribute` ("1":
// register with its code base). Every line goes through the helper library's LogMessage (Info,
// with the date and time in front). No exception leaves an action.
#pragma once

#include <zavrel/keplo/KeploExport.h>

#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>

extern "C" KEPLO_API std::int32_t TazzleRegasm(std::shared_ptr<IActionContext> context);
extern "C" KEPLO_API std::int32_t TazzleUnRegasm(std::shared_ptr<IActionContext> context);
