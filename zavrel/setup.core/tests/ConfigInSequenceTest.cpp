// ConfigInSequenceTest.cpp — the user configuration actions in a DU's install sequence, run by
// the engine's DU sequence executor inside a registered transaction: a later step fails, so the
// executor rolls the copy back from the record in the invocation data folder; the same after
// the engine's process was killed right after the copy; and a user's own file survives the
// rollback of a run whose copy was skipped.
#include "sequence/TransactionMachine.h"

#include <zavrel/core/util/PathUtil.h>

#include <platform/HostPath.h>

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace txmachine;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The DU's install sequence: the copy (with its rollback), then a journal step told to fail
// with result 2, which makes the executor roll back.
const char* kSeed = R"(<?xml version="1.0" encoding="utf-8"?>
<duseed>
  <deploymentUnit id="test.journal-1.0-core-64" revision="1" schemaVersion="4" sizeInCache="1"/>
  <properties><propertyDeclaration id="Mark" defaultValue=""/></properties>
  <actionDeclaration id="CopyConfig">
    <source name="Sketto.dll" type="sharedlib">
      <execute entryPoint="CopyUserConfigFile"/>
      <rollback entryPoint="RollbackCopyUserConfigFile"/>
    </source>
    <param name="SrcFileName"/>
    <param name="DestDirName"/>
    <param name="DestFileName"/>
  </actionDeclaration>
  <actionDeclaration id="Journal">
    <source name="ZavrelTestActions.dll" type="sharedlib">
      <execute entryPoint="JournalExecute"/>
      <rollback entryPoint="JournalRollback"/>
    </source>
    <param name="Name"/>
    <param name="Result" default=""/>
  </actionDeclaration>
  <install>
    <action id="CopyConfig">
      <arg name="SrcFileName" value="app.cfg"/>
      <arg name="DestDirName" value="C:\Users\u\cfg"/>
      <arg name="DestFileName" value="app.cfg"/>
    </action>
    <action id="Journal"><arg name="Name" value="fails"/><arg name="Result" value="2"/></action>
  </install>
  <uninstall/>
</duseed>
)";

class SkettoConfigInSequence : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path build = testprograms::buildFolder();
        WritePackage(build);
        fs::create_symlink(build / "libSketto.so", platform::toHostPath(kEngineFolder) / "libSketto.so");
        for (const fs::path& du : {platform::toHostPath(kDUFolder + kJournalDU), platform::toHostPath(kCache) / kJournalDU / "1"}) {
            writeFile(du / "seed.xml", kSeed);
            writeFile(du / "userconfigfiles" / "app.cfg", "shipped");
        }
    }
    static fs::path target() { return platform::toHostPath(L"C:\\Users\\u\\cfg\\app.cfg"); }
    static fs::path invocationFolder() { return platform::toHostPath(L"C:\\Root\\InstallData\\InvocationData\\0"); }
    static RunOutcome run(bool resumeOnly, int killAfterWrite = 0) {
        Machine machine;
        return RunTransaction(machine, resumeOnly, [&](int write) {
            if (write == killAfterWrite) std::raise(SIGKILL);
        });
    }

    testsupport::TempSystemRoot root_;
    testsupport::ScopedEnvironmentVariable journal_{"ZAVREL_TEST_JOURNAL", ""};
};

}  // namespace

TEST_F(SkettoConfigInSequence, AFailedStepRollsTheCopyBack) {
    EXPECT_EQ(run(false), Abandoned);
    EXPECT_FALSE(fs::exists(target()));
    EXPECT_TRUE(fs::exists(invocationFolder() / "0-0" / "DoRollback"))
        << "the record was written in the step's invocation data folder";

    // The user's own file is there before the run: the copy is skipped, and its rollback keeps
    // the file although the folder still holds the earlier run's record.
    writeFile(target(), "user's own");
    EXPECT_EQ(run(false), Abandoned);
    EXPECT_EQ(readFile(target()), "user's own");
}

// Writes of the run: 1 registration, 2 and 3 the copy's start and end. The engine dies after
// the copy is recorded done; the next engine resumes, the following step fails, and the
// rollback finds the record the killed process left.
TEST_F(SkettoConfigInSequence, RollbackAfterTheEngineWasKilled) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        (void)run(false, 3);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(readFile(target()), "shipped");
    EXPECT_EQ(run(true), Abandoned);
    EXPECT_FALSE(fs::exists(target()));
}
