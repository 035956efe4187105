// ModelFixture.h — a small install model for the tests: a product with a root feature and
// sub-features, one instance, and DU models across two object models and several revisions.
#pragma once

#include <zavrel/core/model/DUMapIndex.h>
#include "model/DeploymentUnit.h"
#include "model/Feature.h"
#include "model/Instance.h"
#include "model/Product.h"

#include <memory>
#include <string>

namespace modeltest {

/// A DU model named by a revisioned id text; its revision is the id's revision part.
inline std::shared_ptr<InstallModel::DeploymentUnit> MakeDU(const std::wstring& idText) {
    auto du = std::make_shared<InstallModel::DeploymentUnit>();
    const RevisionedID id(idText);
    du->setId(id);
    du->setRevision(id.Revision());
    return du;
}

inline std::shared_ptr<InstallModel::Feature> MakeFeature(const std::wstring& id) {
    auto feature = std::make_shared<InstallModel::Feature>();
    feature->setId(id);
    feature->setName(id + L" name");
    return feature;
}

/// A product that passes its completeness check: every required text set, every
/// collection present (and empty), and this feature tree:
///   root
///     server   (leaf, instance "main" referring to "srv.du-4.0-core" and "shared.du-4.0-core")
///     tools
///       docs   (leaf without instance)
inline std::shared_ptr<InstallModel::Product> MakeCompleteProduct() {
    using namespace InstallModel;
    auto instance = std::make_shared<Instance>();
    instance->setId(L"main");
    const RefID server(L"srv.du-4.0-core");
    const RefID shared(L"shared.du-4.0-core");
    instance->setDeploymentUnitRefs({server, shared});
    instance->addDeploymentUnitRefObjectModel(server, L"64", L"nu");
    instance->addDeploymentUnitRefObjectModel(shared, L"", L"nu");

    auto root = MakeFeature(L"root");
    auto serverFeature = MakeFeature(L"server");
    serverFeature->setInstance(instance);
    auto tools = MakeFeature(L"tools");
    tools->setDisplay(FeatureDisplay::Expand);
    auto docs = MakeFeature(L"docs");
    docs->setDefaultState(FeatureDefaultState::NotInstalled);
    tools->addChildFeature(docs);
    root->addChildFeature(serverFeature);
    root->addChildFeature(tools);

    auto product = std::make_shared<Product>();
    product->setId(RevisionedID(ResolvedID(L"prod-4.0-core-nu"), L"3"));
    product->setType(L"server");
    product->setRevision(L"3");
    product->setDefaultObjectModel(L"nu");
    product->setProductShortName(L"prod");
    product->setInstalliverseId(L"suite");
    product->setSchemaVersion(L"1");
    product->setMinimumZavrelVersion(L"4.0");
    product->setDialogDeclarations(std::make_shared<DialogDeclarationMap>());
    product->setDialogDeclarations2(std::make_shared<DialogDeclaration2Map>());
    product->setValidatorDeclarations(std::make_shared<ValidatorDeclarationMap>());
    product->setActionDeclarations(std::make_shared<ActionDeclarationList>());
    product->setPropertyDeclarations(std::make_shared<PropertyDeclarationList>());
    product->setPropertyDeclarationRefs(std::make_shared<PropertyDeclarationRefList>());
    product->setPrerequisites(std::make_shared<PrerequisiteList>());
    product->setRootProductSequences(std::make_shared<ProductSequenceList>());
    product->setRootFeature(root);
    return product;
}

/// The DUs of the fixture's instance, as an install state would index them:
///   srv.du     64-bit revisions 9 and 10, neutral revisions 9.1 and 10
///   shared.du  32-bit revision 2 only
inline std::shared_ptr<InstallModel::DUMapIndex> MakeFixtureIndex() {
    auto index = std::make_shared<InstallModel::DUMapIndex>();
    for (const wchar_t* id : {L"srv.du-4.0-core-64,9", L"srv.du-4.0-core-64,10", L"srv.du-4.0-core-nu,9.1",
                              L"srv.du-4.0-core-nu,10", L"shared.du-4.0-core-32,2"}) {
        index->addDU(MakeDU(id));
        index->setDURootFolder(RevisionedID(id), std::wstring(L"C:\\cache\\") + id + L"\\");
    }
    return index;
}

}  // namespace modeltest
