// SiltorSetupTest.cpp — setting up the Java executor: a missing JRE, class or method leaves no
// executor, and a later call succeeds on the virtual machine an earlier failure started.
//
// The steps share one process (a process can start only one virtual machine), so they are one
// test; CTest runs this suite in a process of its own.
#include "SiltorTestSupport.h"

#include "LogCapture.h"

#include <zavrel/executors/siltor/Siltor.h>

#include <gtest/gtest.h>

namespace {

using namespace siltortest;

TEST(SiltorSetup, FailuresLeaveNoExecutorAndARetryReusesTheVirtualMachine) {
    JavaMachine& machine = JavaMachine::instance();
    if (machine.executorSetUp) GTEST_SKIP() << "needs a process in which no executor was set up yet";
    testsupport::LogCapture log(machine.root());

    {
        SCOPED_TRACE("no JRE DU beside the engine folder");
        machine.layOutEngine(L"C:\\NoJre\\zavrel\\", {.runtime = false});
        EXPECT_EQ(GetSiltor(L"C:\\NoJre\\zavrel\\"), nullptr);
        EXPECT_TRUE(log.contains("jvmlib root is:C:\\NoJre\\zavrel\\../dunit/tp.sun.jre.dudir.rt-1.6.0-core-64/jre/"));
        EXPECT_TRUE(log.contains("Error: Couldn't load library 'C:\\NoJre\\zavrel\\../dunit/"
                                 "tp.sun.jre.dudir.rt-1.6.0-core-64/jre/lib/server/libjvm.so'.  Error code: 126"));
    }
    {
        SCOPED_TRACE("no archives: the virtual machine starts, the class is missing");
        machine.layOutEngine(L"C:\\NoClass\\zavrel\\", {.archives = false});
        EXPECT_EQ(GetSiltor(L"C:\\NoClass\\zavrel\\"), nullptr);
        EXPECT_TRUE(log.contains("Error: Could not find class: com/quenex/setup/actionexecutor/Siltor"));
    }
    {
        SCOPED_TRACE("the class lacks executeAction");
        machine.layOutEngine(L"C:\\NoMethod\\zavrel\\", {.missingMethod = true});
        EXPECT_EQ(GetSiltor(L"C:\\NoMethod\\zavrel\\"), nullptr);
        EXPECT_TRUE(log.contains("Error: Could not find method: executeAction"));
    }
    {
        SCOPED_TRACE("a complete engine folder, on the machine started above");
        const auto executor = GetSiltor(kEngineFolder);
        ASSERT_NE(executor, nullptr);
        EXPECT_EQ(log.count("Siltor - create. "), 1);
        const auto context = duContext({{L"answer", L"Rollback"}});
        EXPECT_EQ(executor->ExecuteAction(context, testAction(L"answer")), 2);
        EXPECT_TRUE(context->lines.empty());

        // Every later call returns the same executor, whatever its folder.
        EXPECT_EQ(GetSiltor(L"C:\\NoJre\\zavrel\\"), executor);
        EXPECT_EQ(GetSiltor(L""), executor);
    }
    EXPECT_FALSE(log.contains("Can't create Java VM"));  // never a second virtual machine
    EXPECT_EQ(log.count("Error: "), 3);
}

}  // namespace
