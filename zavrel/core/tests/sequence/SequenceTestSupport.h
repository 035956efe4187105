// SequenceTestSupport.h — a machine on which declared actions run for real: the library of
// test actions in the engine folder, an executor that loads it by name through the registry,
// and the sample package with a DU of test actions, its property banks and resolver.
#pragma once

#include "sequence/ActionExecutorRegistryReset.h"

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/model/IDUSequences.h>
#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/PackageModels.h>
#include <zavrel/core/sequence/ActionExecution.h>
#include <zavrel/core/util/DynamicLibrary.h>
#include <zavrel/core/util/PathUtil.h>

#include <platform/HostPath.h>

#include "LogCapture.h"
#include "SourceTree.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace sequencetest {

namespace fs = std::filesystem;

inline const std::wstring kEngineFolder = L"C:\\Program Files\\Zavrel\\";
inline const std::wstring kTestDU = L"test.actions-4.0-core-64";

/// Runs an action by loading the library the data names from the engine folder and calling
/// its entry point; 1 when either cannot be found. Counts its calls.
class TestLibraryExecutor final : public IActionExecutor {
public:
    explicit TestLibraryExecutor(std::wstring engineFolder) : engineFolder_(std::move(engineFolder)) {}
    std::int32_t ExecuteAction(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data) override {
        ++calls;
        lastObjectModel = *data->GetObjectModel();
        DynamicLibrary library(PathUtil::AddTrailingBackslash(engineFolder_) + *data->GetSourceName(), *data->GetEntryPoint());
        if (!library) return ActionResult::Failed;
        return library.as<ActionEntryPoint>()(std::move(context));
    }
    int calls = 0;
    std::wstring lastObjectModel;

private:
    std::wstring engineFolder_;
};

/// The seed of the DU of test actions: one declaration per entry of the library.
inline const char* kTestDUSeed = R"(<?xml version="1.0" encoding="utf-8"?>
<duseed>
  <deploymentUnit id="test.actions-4.0-core-64" revision="4.0.0.1" schemaVersion="4" sizeInCache="1"/>
  <properties>
    <propertyDeclaration id="Port" defaultValue="6400"/>
    <propertyDeclaration id="Secret" hidden="true" defaultValue="s3cret"/>
  </properties>
  <actionDeclaration id="Record">
    <source name="ZavrelTestActions.dll" type="sharedlib">
      <execute entryPoint="RecordExecute"/>
      <rollback entryPoint="RecordRollback"/>
      <cleanup entryPoint="RecordCleanup"/>
    </source>
    <param name="Read"/>
    <param name="Result" default=""/>
    <param name="port" default="[Port]"/>
    <param name="secret"/>
  </actionDeclaration>
  <actionDeclaration id="ExecuteOnly">
    <source name="ZavrelTestActions.dll" type="sharedlib"><execute entryPoint="RecordExecute"/></source>
    <param name="Result" default=""/>
  </actionDeclaration>
  <actionDeclaration id="Progress">
    <source name="ZavrelTestActions.dll" type="sharedlib"><execute entryPoint="ReportProgress"/></source>
  </actionDeclaration>
  <actionDeclaration id="Raising">
    <source name="ZavrelTestActions.dll" type="sharedlib"><execute entryPoint="RaiseUserError"/></source>
  </actionDeclaration>
  <actionDeclaration id="Throwing">
    <source name="ZavrelTestActions.dll" type="sharedlib"><execute entryPoint="Throw"/></source>
  </actionDeclaration>
  <actionDeclaration id="MissingEntry">
    <source name="ZavrelTestActions.dll" type="sharedlib"><execute entryPoint="NoSuchEntry"/></source>
  </actionDeclaration>
  <actionDeclaration id="MissingLibrary">
    <source name="NoSuchLibrary.dll" type="sharedlib"><execute entryPoint="RecordExecute"/></source>
  </actionDeclaration>
  <actionDeclaration id="WrongCase">
    <source name="ZavrelTestActions.dll" type="SharedLib"><execute entryPoint="RecordExecute"/></source>
  </actionDeclaration>
  <actionDeclaration id="Script">
    <source name="run.pl" type="perl"><execute entryPoint="main"/></source>
  </actionDeclaration>
  <install>
    <action id="Record">
      <arg name="Read" value="port,secret,$zavrel$folder,$internal.contextType,unknown"/>
      <arg name="secret" value="[Secret]"/>
    </action>
  </install>
  <uninstall/>
</duseed>
)";

/// The registry starts afresh with the test executor as its "sharedlib" entry; the sample
/// package, with the DU of test actions added, is loaded from C:\pkg\.
class ActionMachine : public ::testing::Test {
protected:
    ActionMachine() {
        const fs::path engine = platform::toHostPath(kEngineFolder);
        fs::create_directories(engine);
        fs::copy_file(testprograms::buildFolder() / "libZavrelTestActions.so", engine / "libZavrelTestActions.so");
        ResetActionExecutorRegistry();
        ActionExecutorRegistry::SetNativeExecutorFactory([this](const std::wstring& folder) {
            ++factoryCalls;
            factoryFolder = folder;
            executor = std::make_shared<TestLibraryExecutor>(folder);
            return executor;
        });

        const fs::path package = platform::toHostPath(L"C:\\pkg");
        fs::create_directories(package);
        fs::copy(testsupport::samplePackageFolder(), package, fs::copy_options::recursive);
        fs::create_directories(package / "dunit" / "test.actions-4.0-core-64");
        std::ofstream(package / "dunit" / "test.actions-4.0-core-64" / "seed.xml") << kTestDUSeed;
        models = LoadPackageModels(manager, L"C:\\pkg\\");
        product = models.products.at(0).product;
        du = models.duIndex->getDeploymentUnit(ResolvedID(kTestDU));
        resolver = std::make_shared<PropertyResolver>(models.duIndex, product);
        scope = du->getId().w_str();
        auto dus = std::make_shared<std::set<RevisionedID>>(std::set<RevisionedID>{du->getId()});
        bank = GetDefaultProperties(dus, product, models.duIndex, resolver);
        bank->setValue(L"$zavrel$folder", kEngineFolder);
        attributes = CreatePropertyAttributeProvider(product, models.duIndex, resolver);
    }
    ~ActionMachine() override { ResetActionExecutorRegistry(); }

    /// The test DU's declaration of an action.
    std::shared_ptr<InstallModel::IActionDeclaration> declaration(const std::wstring& id) const {
        for (const auto& declared : du->getIAFData()->actionDeclarations)
            if (*declared->getId() == id) return declared;
        ADD_FAILURE() << "no declaration";
        return nullptr;
    }
    /// A property the test actions wrote, read back by the id the context wrote it under.
    std::wstring written(const std::wstring& name) { return bank->getValue(resolver->GetQualifiedId(name, scope)); }

    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    int factoryCalls = 0;
    std::wstring factoryFolder;
    std::shared_ptr<TestLibraryExecutor> executor;

    InstallModelManager manager;
    PackageModels models;
    std::shared_ptr<InstallModel::IProduct> product;
    std::shared_ptr<InstallModel::IDeploymentUnit> du;
    std::shared_ptr<PropertyResolver> resolver;
    std::wstring scope;
    std::shared_ptr<BasicPropertyBank> bank;
    std::shared_ptr<IPropertyAttributeProvider> attributes;
};

}  // namespace sequencetest
