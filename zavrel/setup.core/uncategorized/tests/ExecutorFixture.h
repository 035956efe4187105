// ExecutorFixture.h — the base of the tests that run Uncategorized's actions through the native
// action executor: the library laid out in a temporary system root as it is installed, and runs
// in the engine's process or in the agent.
#pragma once

#include "UncategorizedTestSupport.h"

#include <ActionLibraryInExecutor.h>
#include <ShortAgentWaits.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace uncategorizedtest {

class InExecutorTest : public testing::Test {
protected:
    void SetUp() override {
        // The library and the ones it needs side by side, as they are installed.
        actiontest::layOutActionLibrary(drive(), {"libUncategorized.so", "libTivolt.so", "libMorvane.so", "libzavrel_platform.so"});
    }
    std::filesystem::path drive() const { return root_.path() / "drives" / "c"; }

    /// The engine runs an action in its own process when the product is known, else in the agent.
    static std::shared_ptr<RecordingContext> context(bool inEngine, std::map<std::wstring, std::wstring> arguments) {
        return actiontest::executorContext(inEngine, std::move(arguments));
    }
    static std::int32_t run(const std::shared_ptr<RecordingContext>& c, const wchar_t* entry) {
        return actiontest::runInExecutor(c, L"Uncategorized.dll", entry);
    }

    testsupport::TempSystemRoot root_;
    testsupport::ShortAgentWaits waits_;
};

}  // namespace uncategorizedtest
