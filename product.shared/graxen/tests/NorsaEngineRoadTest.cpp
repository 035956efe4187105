// NorsaEngineRoadTest.cpp — the CMS agent-name check as the engine runs it: loaded by name from
// "Graxen.dll" through the validator runner. A taken name takes the declaration's message and
// severity; a lookup that cannot answer keeps its own warning, which the runner must not turn
// into a blocking rejection.
#include "ValidatorRoad.h"

#include <platform/HostPath.h>

#include <JavaTool.h>
#include <TestPrograms.h>

namespace {

using namespace prodseqtest;

const std::wstring kUIBinaryFolder = L"C:\\Program Files\\Zavrel\\ui\\";

class GraxenNorsaEngineRoad : public graxentest::ValidatorRoad {
protected:
    GraxenNorsaEngineRoad() {
        const auto folder = platform::toHostPath(kUIBinaryFolder);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(testprograms::buildFolder() / "libGraxen.so", folder / "libGraxen.so");
        testsupport::InstallJavaRuntime(L"C:\\Java");
        testsupport::PlaceRecordingJar(L"C:\\Product\\actions\\Pextra.jar");
        declarations = graxentest::ValidatorDeclarations(R"(<validatorDeclaration id="Agent" severity="block" errormsg="#Norsa.Taken#">
            <source name="Graxen.dll" type="sharedlib"><execute entryPoint="ValidateNorsaInCMS"/></source>
            <param name="NorsaName"/><param name="CMSName" default="cms.example"/><param name="JavaPath" default="C:\Java"/>
          </validatorDeclaration>)");
        bank->setValue(L"$ui.binary.dir", kUIBinaryFolder);
        bank->setValue(L"$du.actionsdir", L"C:\\Product\\actions\\");
        bank->setValue(L"$file.separator", L"\\");
    }

    std::filesystem::path report = root.path() / "jar-report.txt";
};

TEST_F(GraxenNorsaEngineRoad, ATakenNameBlocksAndAnUnansweredLookupWarns) {
    const char* reference = R"(<validatorRef id="Agent"><arg name="NorsaName" value="NodeB"/></validatorRef>)";
    {
        testsupport::JarAnswer answer(report, "Returned: NodeA;NodeB\\r\\n");
        const ValidatorResult taken = Run(reference);
        EXPECT_EQ(taken.code, 1);
        EXPECT_EQ(taken.severity, L"block");
        EXPECT_EQ(taken.message, L"#Norsa.Taken#");
    }
    {
        testsupport::JarAnswer answer(report, "Returned: NodeA\\n");
        EXPECT_EQ(Run(reference).code, 0);
    }
    testsupport::JarAnswer answer(report, "cannot reach cms.example\\n", 1);
    const ValidatorResult unanswered = Run(reference);
    EXPECT_EQ(unanswered.code, 1);
    EXPECT_EQ(unanswered.severity, L"warn");
    EXPECT_NE(unanswered.message, L"#Norsa.Taken#");
}

}  // namespace
