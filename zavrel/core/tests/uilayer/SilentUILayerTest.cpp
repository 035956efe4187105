// SilentUILayerTest.cpp — silent runs of new-style pages: every validator runs over the
// properties the run has, each failure of either severity is logged in order, and any failure
// cancels.
#include "uilayer/PageRoadTestSupport.h"

#include <zavrel/core/uilayer/UILayers.h>

namespace {

using pageroad::PageRoadMachine;

// Runs a page's validators on the silent layer, where no page is made and nobody can answer a
// message. The validator arguments are resolved from the machine's bank, a script decides each
// verdict, and the result is a code, 0 to go on or 2 to cancel, with the failures written to the
// log. One started layer serves all the calls in the test, and the log is read after the loop, so
// it holds the failures of every case together.
TEST(SilentUILayerTest, EveryValidatorRunsAndEachFailureIsLoggedInOrder) {
    PageRoadMachine machine(true);
    machine.declare(R"(<declarations>
      <dialogDeclaration2 id="Options">
        <source name="Frollin.dll" type="sharedlib"><execute entryPoint="LxDialog"/></source>
        <validatorRef id="Check"><arg name="Name" value="[Level]"/></validatorRef>
        <validatorRef id="Check"><arg name="Name" value="second"/></validatorRef>
        <validatorRef id="Soft"><arg name="Name" value="third"/></validatorRef>
        <output/>
      </dialogDeclaration2>
      <dialogDeclaration2 id="Plain">
        <source name="Frollin.dll" type="sharedlib"><execute entryPoint="LxDialog"/></source><output/>
      </dialogDeclaration2>
      <validatorDeclaration id="Check" severity="block" errormsg="Bad: [$validator.output]">
        <source name="Graxen.dll" type="sharedlib"><execute entryPoint="Validate"/></source>
        <param name="Name"/><param name="Output" default=""/>
      </validatorDeclaration>
      <validatorDeclaration id="Soft" severity="warn" errormsg="Odd\nvalue">
        <source name="Graxen.dll" type="sharedlib"><execute entryPoint="Validate"/></source>
        <param name="Name"/><param name="Output" default=""/>
      </validatorDeclaration>
    </declarations>)");
    // The first validator's [Level] resolves to this value, so "high" is its key in the script and
    // in the record.
    machine.bank()->setValue(L"_$Level", L"high");
    const auto layer = CreateSilentUILayer(machine.dialogDeclarations, machine.validatorDeclarations, machine.resolver());
    layer->Start();
    struct Case {
        const char* name;
        const char* validators;
        int code;
        std::vector<std::string> failures;
    } cases[] = {
        // The run does not stop at the blocking failure, and a warning cancels too.
        {"block, pass, warning", "high block too high\nsecond pass\nthird warning\n", 2,
         {"Validator failed:", "Bad: too high", "Validator failed:", "Odd"}},
        {"all pass", "high pass\nsecond pass\nthird pass\n", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.validators(c.validators);
        // The back flag is set here, yet the expected codes are 0 and 2, never 1: the direction
        // does not change a silent result.
        const auto result = layer->ShowDialogRef2(machine.context(), PageRoadMachine::Ref(R"(<dialogRef2 id="Options"/>)"),
                                                  true);
        EXPECT_EQ(result.code, c.code);
        // Values are null even when everything passes, since without a page nothing has been
        // written that could be handed on.
        EXPECT_EQ(result.values, nullptr);
        // Three calls in declared order are expected in both cases, so the block of the first
        // validator must not keep the other two from running.
        EXPECT_EQ(machine.validatorCalls(), (std::vector<std::string>{"Validate high", "Validate second", "Validate third"}));
    }
    std::vector<std::string> failures;
    for (const auto& line : machine.log().errors())
        if (line.find("uitext") == std::string::npos && line.find("UI Text") == std::string::npos) failures.push_back(line);
    // Comparing with the first case alone also proves that the passing case logged no failure. The
    // last expected line is just "Odd" because the message breaks there; the next check looks for
    // the full text.
    EXPECT_EQ(failures, cases[0].failures);
    EXPECT_TRUE(machine.log().contains("Odd\r\nvalue")) << "backslash-n is a line break";

    // Plain refers to no validator, so nothing can fail and the page is passed over with code 0.
    const auto plain = layer->ShowDialogRef2(machine.context(), PageRoadMachine::Ref(R"(<dialogRef2 id="Plain"/>)"), false);
    EXPECT_EQ(plain.code, 0);
    // The record has not been read before, so this covers the runs of Options as well as Plain.
    EXPECT_EQ(machine.entries(), std::vector<std::string>{}) << "no page is made";
    layer->Stop();
}

}  // namespace
