// DiskAndCommandValidators.cpp — ValidateTenvarkDiskSpace (the install folder's drive has more
// free space than the product needs) and ValidateRunCmdLine (a command line from the seed whose
// exit code decides, its output handed to the rejection message).
#include <product/graxen/Graxen.h>

#include "ValidatorFrame.h"

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/runexternal/RunExternal.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/Volume.h>

namespace graxen {

/// How ValidateRunCmdLine starts its command: the program (without quotes), its arguments and
/// the working folder.
struct CommandParts {
    std::wstring program;
    std::wstring arguments;
    std::wstring workingFolder;
};

/// Splits a command line as ValidateRunCmdLine reads it: a quoted program ends at its closing
/// quote, an unquoted one at the first blank; without an end the whole rest is the program, with
/// no arguments and no working folder. A program whose text holds "64" runs in its own folder
/// (when it names one), any other in `binaryFolder`.
CommandParts SplitCommandLine(const std::wstring& commandLine, const std::wstring& binaryFolder) {
    CommandParts parts;
    const bool quoted = !commandLine.empty() && commandLine[0] == L'"';
    const std::size_t start = quoted ? 1 : 0;
    const std::size_t end = commandLine.find(quoted ? L'"' : L' ', start);
    if (end == std::wstring::npos) {
        parts.program = commandLine.substr(start);
        return parts;
    }
    parts.program = commandLine.substr(start, end - start);
    parts.arguments = commandLine.substr(end + 1);
    parts.workingFolder = binaryFolder;
    if (parts.program.find(L"64") != std::wstring::npos) {
        const std::size_t lastSeparator = parts.program.find_last_of(L"\\/");
        if (lastSeparator != std::wstring::npos) parts.workingFolder = parts.program.substr(0, lastSeparator + 1);
    }
    return parts;
}

}  // namespace graxen

using namespace graxen;

ValidatorResult ValidateTenvarkDiskSpace(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateTenvarkDiskSpace", std::move(context), [](IValidatorContext& c) {
        const std::wstring installDir = Argument(c, L"InstallDir");
        const auto required = ParseInt64(PocoWrapper::trim(Argument(c, L"RequiredSpace")));
        if (!required) {
            InstallLog::Error("Unable to parse integer out of RequiredSpace");
            return Fail();
        }
        InstallLog::Info("Checking TenvarkDiskSpace ....");
        const std::wstring root = installDir.substr(0, 2) + L"\\";
        if (platform::driveType(root) != platform::DriveType::Fixed) {
            InstallLog::Error(
                "CheckDiskCost failed to get valid drive type.DiskType cannot be remote or removable");
            return Fail();
        }
        platform::DiskSpace space;
        if (platform::diskSpace(root, space) != 0) {
            InstallLog::Error("CheckDiskCost failed to get free disk space");
            return Fail();
        }
        const std::uint64_t freeKilobytes = space.availableToUser / 1024;
        return Verdict(*required < 0 || static_cast<std::uint64_t>(*required) < freeKilobytes);
    });
}

ValidatorResult ValidateRunCmdLine(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateRunCmdLine", std::move(context), [](IValidatorContext& c) {
        const std::wstring commandLine = Argument(c, L"CmdLine");
        // Nothing to run is no reason to let the page through.
        if (commandLine.empty()) {
            InstallLog::Error("ValidateRunCmdLine: the command line is empty");
            return Fail();
        }
        const CommandParts parts = SplitCommandLine(commandLine, Argument(c, L"$ui.binary.dir"));
        const std::string logFolder = PocoWrapper::toNarrow(Argument(c, L"$logs.folder"));

        // The trace folder is the child's only: the scope changes the environment that this
        // thread's children get, never the engine's own.
        ScopedEnvironmentVariable traceFolder("Qo_TRACE_LOGDIR", logFolder, true);
        std::wstring output;
        // The program goes on the command line between quotes, so a path with blanks runs that
        // path, never a program named by its first word.
        const int exitCode =
            run_external_executable(L"\"" + parts.program + L"\"", parts.arguments, parts.workingFolder, L"", &output);
        traceFolder.Restore();

        ValidatorResult result = exitCode == 0 ? Pass() : Fail();
        result.messageArguments.push_back(output);
        return result;
    });
}
