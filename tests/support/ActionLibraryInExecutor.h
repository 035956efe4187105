// ActionLibraryInExecutor.h — test support for action libraries run by the native action executor
// (Kelvash): the library laid out in a temporary system root as it is installed, the context of
// a run in the engine's process or in the agent, and the run itself. Header only.
#pragma once

#include <zavrel/executors/Kelvash.h>

#include <RecordingActionContext.h>
#include <TestPrograms.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

namespace actiontest {

/// Below drive C: of a system root: the agent program as "C:\Zavrel\Wendra" (with its "plat64"
/// folder) and, in "C:\acts\", links to the built `libraries` (the action library and the ones
/// it loads, side by side as they are installed).
inline void layOutActionLibrary(const std::filesystem::path& driveC, std::initializer_list<const char*> libraries) {
    const std::filesystem::path build = testprograms::buildFolder();
    std::filesystem::create_directories(driveC / "Zavrel" / "plat64");
    std::filesystem::create_directories(driveC / "acts");
    std::filesystem::create_symlink(build / "Wendra", driveC / "Zavrel" / "Wendra");
    for (const char* file : libraries) std::filesystem::create_symlink(build / file, driveC / "acts" / file);
}

/// A recording context for a run through the executor: the engine and log folders, and a product
/// short name when the action is to run in the engine's process (without one the executor runs it
/// in the agent).
inline std::shared_ptr<RecordingContext> executorContext(bool inEngine, std::map<std::wstring, std::wstring> arguments) {
    arguments[L"$zavrel$folder"] = L"C:\\Zavrel\\";
    arguments[L"$logs.folder"] = L"C:\\logs\\";
    if (inEngine) arguments[L"$product.shortname"] = L"TestProduct";
    return std::make_shared<RecordingContext>(std::move(arguments));
}

/// Runs the action `entry` of the library "C:\acts\<library>" through the executor.
inline std::int32_t runInExecutor(const std::shared_ptr<RecordingContext>& context, const std::wstring& library,
                                  const wchar_t* entry) {
    return GetKelvash(L"")->ExecuteAction(context, std::make_shared<ExecuteData>(L"C:\\acts\\" + library, entry));
}

}  // namespace actiontest
