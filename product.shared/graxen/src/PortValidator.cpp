// PortValidator.cpp — ValidateDazzik: a port outside the reserved band that the port tool finds
// free. The tool lies in "$ui.binary.dir" and is started with the port text as its only argument.
#include <product/graxen/Graxen.h>

#include "ValidatorFrame.h"

#include <zavrel/runexternal/PortTool.h>
#include <zavrel/shared/InstallLog.h>

using namespace graxen;

ValidatorResult ValidateDazzik(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateDazzik", std::move(context), [](IValidatorContext& c) {
        const std::wstring port = Argument(c, L"PortToCheck");
        InstallLog::Debug(L"checkPort " + port);
        const std::wstring binaryFolder = Argument(c, L"$ui.binary.dir");
        InstallLog::Debug(L"binaryDir " + binaryFolder);
        // Only a whole number reaches the tool's command line (no blanks, no other words).
        const auto number = ParseInt32(port);
        if (!number) return Fail();
        if (IsReservedPort(*number)) return Fail();
        return Verdict(validate_Dazzik(port, binaryFolder));
    });
}
