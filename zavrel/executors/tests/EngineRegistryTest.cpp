// EngineRegistryTest.cpp — the engine's executor registry binds "GetKelvash" from "Kelvash.dll"
// in the engine folder and runs "sharedlib" actions through it, in and out of process.
#include "ExecutorTestSupport.h"

#include <zavrel/core/sequence/ActionExecution.h>

#include <gtest/gtest.h>

using executortest::EngineFolder;

namespace {

TEST(EngineRegistry, RunsNativeActionsThroughTheKelvashLibrary) {
    EngineFolder engine;
    std::filesystem::create_symlink(testprograms::buildFolder() / "libKelvash.so", engine.root() / "drives/c/Zavrel/libKelvash.so");
    for (const bool inProcess : {true, false}) {
        SCOPED_TRACE(inProcess ? "in process" : "in the agent");
        auto context = engine.context(inProcess);
        context->arguments[L"Result"] = L"2";
        EXPECT_EQ(ExecuteAction(context, executortest::actionData(EngineFolder::kTestActions, L"RecordExecute")), 2);
        EXPECT_EQ(context->property(L"ActionMode"), L"execute");
    }
}

}  // namespace
