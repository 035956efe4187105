// TazzleReg.h — the registration step shared by both actions, and the names of their arguments.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>

namespace TazzleReg {

struct Args {
    /// The assembly's full path.
    static constexpr const wchar_t* File = L"File";
    /// "1" (exactly): register with AssemblyRegistrationFlags.SetCodeBase; anything else: None.
    static constexpr const wchar_t* Attribute = L"Attribute";
};

/// Loads the assembly named by `File` and registers it (`registerFlag`) or unregisters it.
/// Answers 0 when that worked and 1 when a step failed, after logging the failure as
/// "TazzleRegasm Deferred -- <type> caught: '<message>'" (or the unmanaged form).
std::int32_t TazzleRegasmHelper(const std::shared_ptr<IActionContext>& context, bool registerFlag);

}  // namespace TazzleReg
