// PortValidator.cpp — ValidateDazzik: a port outside the reserved band that the port tool finds
// free. The tool lies in "$ui.binary.dir" and is started with the port text as its only argument.
#include <product/graxen/Graxen.h>

#include "ValidatorFrame.h"

#include <zavrel/runexternal/RunExternal.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>

namespace graxen {

/// The band of ports that the product's own services use; refused without asking the tool.
inline constexpr int kFirstReservedPort = 4520;
inline constexpr int kLastReservedPort = 4540;

/// Runs the port tool of `binaryFolder` on the port text; true when it answers 0 (free).
bool validate_Dazzik(const std::wstring& port, const std::wstring& binaryFolder) {
    std::wstring program = binaryFolder + L"\\Dazzik.exe";
    std::replace(program.begin(), program.end(), L'/', L'\\');
    program = L"\"" + program + L"\"";
    InstallLog::Debug(L"[validate_Dazzik]appname: " + program);
    InstallLog::Debug(L"[validate_Dazzik]wPort:   " + port);
    InstallLog::Debug(L"[validate_Dazzik]initDir: " + binaryFolder);
    return run_external_executable(program, port, binaryFolder, port, nullptr) == 0;
}

}  // namespace graxen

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
        if (*number >= kFirstReservedPort && *number <= kLastReservedPort) return Fail();
        return Verdict(validate_Dazzik(port, binaryFolder));
    });
}
