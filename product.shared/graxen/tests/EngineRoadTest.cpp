// EngineRoadTest.cpp — the validators as the engine runs them: declarations that name
// "Graxen.dll" in "$ui.binary.dir", bound, loaded by name and called through the engine's
// validator runner, which fills severity and message from the declaration.
#include "ValidatorRoad.h"

#include <platform/HostPath.h>

#include <TestPrograms.h>

namespace {

using namespace prodseqtest;

const char* const kDeclarations = R"(<declarations>
  <validatorDeclaration id="Folder" severity="block" errormsg="#Folder.Declared#">
    <source name="Graxen.dll" type="sharedlib"><execute entryPoint="ValidateInstallDir"/></source>
    <param name="InstallDir" default="[InstallDir]"/><param name="IsRootDirFinalized" default="false"/>
  </validatorDeclaration>
  <validatorDeclaration id="Port" severity="block" errormsg="#Port.InUse#">
    <source name="Graxen.dll" type="sharedlib"><execute entryPoint="ValidateDazzik"/></source>
    <param name="PortToCheck"/>
  </validatorDeclaration>
  <validatorDeclaration id="Command" severity="warn" errormsg="Check said: [$validator.output]">
    <source name="Graxen.dll" type="sharedlib"><execute entryPoint="ValidateRunCmdLine"/></source>
    <param name="CmdLine"/>
  </validatorDeclaration>
</declarations>)";

const std::wstring kUIBinaryFolder = L"C:\\Program Files\\Zavrel\\ui\\";

class GraxenEngineRoad : public graxentest::ValidatorRoad {
protected:
    GraxenEngineRoad() {
        const auto folder = platform::toHostPath(kUIBinaryFolder);
        std::filesystem::create_directories(folder);
        for (const char* file : {"libGraxen.so", "Dazzik"})
            std::filesystem::copy_file(testprograms::buildFolder() / file, folder / file);
        std::filesystem::copy_file(testprograms::childProgram(), folder / "zavrel_test_child");
        declarations = graxentest::ValidatorDeclarations(kDeclarations);
        bank->setValue(L"$ui.binary.dir", kUIBinaryFolder);
    }
};

TEST_F(GraxenEngineRoad, ValidatorsLoadedByNameAnswerThroughTheRunner) {
    // The validator's own message stands; the declaration gives the severity.
    bank->setValue(Product(L"InstallDir"), L"Temp\\App\\");
    ValidatorResult folder = Run(R"(<validatorRef id="Folder"/>)");
    EXPECT_EQ(folder.code, 1);
    EXPECT_EQ(folder.message, L"#DirAbsolutePathError#");
    EXPECT_EQ(folder.severity, L"block");

    bank->setValue(Product(L"InstallDir"), L"C:\\Program Files\\App\\");
    std::filesystem::create_directories(root.path() / "drives" / "c");
    EXPECT_EQ(Run(R"(<validatorRef id="Folder"/>)").code, 0);

    // A rejection without a message of its own takes the declaration's.
    const ValidatorResult port = Run(R"(<validatorRef id="Port"><arg name="PortToCheck" value="4530"/></validatorRef>)");
    EXPECT_EQ(port.code, 1);
    EXPECT_EQ(port.message, L"#Port.InUse#");

    // The command's output reaches the message through "[$validator.output]".
    const ValidatorResult command =
        Run(R"(<validatorRef id="Command"><arg name="CmdLine" value="zavrel_test_child.exe --out=no-licence --exit=2"/></validatorRef>)");
    EXPECT_EQ(command.code, 1);
    EXPECT_EQ(command.severity, L"warn");
    EXPECT_EQ(FormatValidationMessage(command.message, command), L"Check said: no-licence");
    EXPECT_TRUE(dialogs->messages.empty());
}

}  // namespace
