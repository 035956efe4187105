// PortTool.cpp — validate_Dazzik: one start of the port tool through the child-process runner.
#include <zavrel/runexternal/PortTool.h>

#include <zavrel/runexternal/RunExternal.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>

// Turns the port tool's exit code into a yes or no: a failed start comes back from the runner as
// -1 and so counts as not free.
bool validate_Dazzik(const std::wstring& port, const std::wstring& binaryFolder) {
    std::wstring program = binaryFolder + L"\\Dazzik.exe";
    std::replace(program.begin(), program.end(), L'/', L'\\');
    // Quoted after the slashes are turned, so that a folder with spaces stays one program path.
    program = L"\"" + program + L"\"";
    InstallLog::Debug(L"[validate_Dazzik]appname: " + program);
    InstallLog::Debug(L"[validate_Dazzik]wPort:   " + port);
    InstallLog::Debug(L"[validate_Dazzik]initDir: " + binaryFolder);
    return run_external_executable(program, port, binaryFolder, port, nullptr) == 0;
}
