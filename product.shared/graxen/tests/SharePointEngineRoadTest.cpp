// SharePointEngineRoadTest.cpp — ValidateSelectedSharePointSites as the engine runs it: declared
// in "Graxen.dll" of "$ui.binary.dir", its arguments bound from the page's properties, loaded by
// name and called through the engine's validator runner.
#include "ValidatorRoad.h"

#include <platform/HostPath.h>

#include <TestPrograms.h>

namespace {

using namespace prodseqtest;

const char* const kDeclaration = R"(<declarations>
  <validatorDeclaration id="Sites" severity="block" errormsg="#Sites.Declared#">
    <source name="Graxen.dll" type="sharedlib"><execute entryPoint="ValidateSelectedSharePointSites"/></source>
    <param name="SelectedSharePointSites" default="[Picked]"/>
    <param name="SharePointServerVersion" default="2013"/>
    <param name="AvailableYoldraVServer" default="[AvailableYoldraVServer]"/>
    <param name="AvailableYoldraVServerMetaNum" default="[AvailableYoldraVServerMetaNum]"/>
  </validatorDeclaration>
</declarations>)";

const std::wstring kUIBinaryFolder = L"C:\\Program Files\\Zavrel\\ui\\";

class GraxenSharePointRoad : public graxentest::ValidatorRoad {
protected:
    GraxenSharePointRoad() {
        const auto folder = platform::toHostPath(kUIBinaryFolder);
        std::filesystem::create_directories(folder);
        for (const char* file : {"libGraxen.so", "Dazzik"}) std::filesystem::copy_file(testprograms::buildFolder() / file, folder / file);
        declarations = graxentest::ValidatorDeclarations(kDeclaration);
        bank->setValue(L"$ui.binary.dir", kUIBinaryFolder);
        // What the SharePoint listing left in the properties.
        bank->setValue(Product(L"AvailableYoldraVServer"), L"http://one http://one:443 http://two ");
        bank->setValue(Product(L"AvailableYoldraVServerMetaNum"), L"5 5 6 ");
    }

    ValidatorResult Run() { return ValidatorRoad::Run(R"(<validatorRef id="Sites"/>)"); }
};

TEST_F(GraxenSharePointRoad, SitesJudgedThroughTheRunnerWithTheValidatorsOwnMessage) {
    bank->setValue(Product(L"Picked"), L"");
    EXPECT_EQ(Run().code, 0);

    bank->setValue(Product(L"Picked"), L"http://one:443");
    const ValidatorResult shared = Run();
    EXPECT_EQ(shared.code, 1);
    EXPECT_EQ(shared.severity, L"block");
    EXPECT_EQ(shared.message, L"#Error_SameIISBindingButDifferentProtocols#\n\nhttp://one\nhttp://one:443\n");

    // No tool folders declared: the validator's own message, not the declaration's.
    bank->setValue(Product(L"Picked"), L"http://two");
    const ValidatorResult unusable = Run();
    EXPECT_EQ(unusable.code, 1);
    EXPECT_EQ(unusable.message, L"#ErrorNoRootSiteCollectionOnSelectedSharePointSite#\n\n#Error_Unknown#");
}

}  // namespace
