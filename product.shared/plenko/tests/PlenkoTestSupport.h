// PlenkoTestSupport.h — the executor's view of the Plenko library, and the recording contexts the
// Plenko tests run its actions with.
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>
#include <RecordingActionContext.h>

#include <TestPrograms.h>

#include <filesystem>
#include <memory>
#include <string>

namespace plenkotest {

/// The declaration of one Plenko action as the executor reads it.
inline std::shared_ptr<IActionExecuteData> PlenkoAction(const std::wstring& entry) {
    return std::make_shared<actiontest::ExecuteData>(L"C:\\acts\\Plenko.dll", entry);
}

/// Lays the built library and the libraries it loads into `<drive>/acts`, where the executor
/// finds "C:\acts\Plenko.dll" when `drive` is the system root's drive C.
inline void LinkActionLibrary(const std::filesystem::path& drive) {
    std::filesystem::create_directories(drive / "acts");
    for (const char* file : {"libPlenko.so", "libTivolt.so", "libNembra.so", "libMorvane.so", "libzavrel_platform.so"})
        std::filesystem::create_symlink(testprograms::buildFolder() / file, drive / "acts" / file);
}

}  // namespace plenkotest
