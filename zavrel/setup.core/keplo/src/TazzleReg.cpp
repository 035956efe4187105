// TazzleReg.cpp — TazzleRegasm and TazzleUnRegasm over the platform's .NET registration services.
//
// A failed load or registration answers 1: the assembly is then not (un)registered, and a
// sequence that went on as if it were would leave COM clients without their classes.
#include <zavrel/keplo/Keplo.h>

#include "TazzleReg.h"

#include <zavrel/windows/Logging.h>

#include <platform/DotNetRegistration.h>

#include <exception>

namespace TazzleReg {

namespace {

/// "TazzleRegasm Deferred -- {1} caught: '{0}'" with {0} the message and {1} the type's full name.
CString CaughtLine(const std::wstring& message, const std::wstring& typeName) {
    return CString(L"TazzleRegasm Deferred -- " + typeName + L" caught: '" + message + L"'");
}

}  // namespace

std::int32_t TazzleRegasmHelper(const std::shared_ptr<IActionContext>& context, bool registerFlag) {
    try {
        const CString file = GetCStringArg(context, Args::File);
        const CString attribute = GetCStringArg(context, Args::Attribute);
        LogMessage(context, L"TazzleRegasm -- attempting to load from: " + file);
        const platform::dotnet::Assembly assembly = platform::dotnet::loadAssemblyFrom(file.GetString());
        if (registerFlag) {
            LogMessage(context, L"TazzleRegasm -- Registering an assembly: " + file);
            const auto flags = attribute == L"1" ? platform::dotnet::RegistrationFlags::SetCodeBase
                                                             : platform::dotnet::RegistrationFlags::None;
            (void)platform::dotnet::registerAssembly(assembly, flags);  // false only means: no COM types
        } else {
            LogMessage(context, L"TazzleRegasm -- Unregistering an assembly: " + file);
            (void)platform::dotnet::unregisterAssembly(assembly);
        }
        return 0;
    } catch (const platform::dotnet::ManagedException& e) {
        LogMessage(context, CaughtLine(e.message(), e.typeName()));
    } catch (...) {
        LogMessage(context, L"TazzleRegasm Deferred -- unmanaged exception caught");
    }
    return 1;
}

}  // namespace TazzleReg

namespace {

std::int32_t RunAction(std::shared_ptr<IActionContext> context, const wchar_t* name, bool registerFlag) noexcept {
    try {
        LogMessage(context, name);
        const std::int32_t result = TazzleReg::TazzleRegasmHelper(context, registerFlag);
        context.reset();
        return result;
    } catch (...) {
        // Only the logger itself can fail here; the action's step did not run to its end.
        return 1;
    }
}

}  // namespace

std::int32_t TazzleRegasm(std::shared_ptr<IActionContext> context) { return RunAction(std::move(context), L"TazzleRegasm", true); }

std::int32_t TazzleUnRegasm(std::shared_ptr<IActionContext> context) {
    return RunAction(std::move(context), L"TazzleUnRegasm", false);
}
