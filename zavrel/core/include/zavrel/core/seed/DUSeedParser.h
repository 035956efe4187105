// DUSeedParser.h — reading a DU folder's seed.xml (and its assemblylist.xml) into the DU model.
//
// Error contract:
//  - a seed file that does not exist, cannot be loaded, is not well-formed or has another
//    root gives a null model (the XML loader logs the last three cases);
//  - a repairable value (revision, variant, activation, size in cache, schema version, extra
//    cost, an unknown element) is logged at Error and replaced by its default;
//  - a structural breach (no "deploymentUnit", a missing root sequence, a prerequisite with
//    "ref", two "properties", an empty sequence id or ref, a trigger on a DU without
//    management activation) is an assertion that ends the run;
//  - a size in the assembly list that is not a number throws Poco::SyntaxException.
#pragma once

#include <zavrel/core/model/DeploymentUnit.h>
#include <zavrel/core/model/IPropertyDeclaration.h>
#include <zavrel/core/seed/DiskCostInfo.h>
#include <zavrel/core/seed/IDUSequences.h>

#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string>

/// The DU that every DU other than the installer's own core DUs requires; added to a DU's
/// required DUs when its seed does not list it.
inline constexpr wchar_t SetupCoreDURef[] = L"setup.core-4.0-core";

/// The whole DU of `seedFilePath`. The assembly list is read when `readAssemblyListAlways`
/// is set or when the file exists; its sizes are summed per folder property in kilobytes
/// (bytes / 1024 + 1 per file). Null when the seed cannot be read (see above).
std::shared_ptr<InstallModel::IDeploymentUnit> GetDUModel(const std::wstring& seedFilePath,
                                                          const std::wstring& assemblyListPath,
                                                          bool readAssemblyListAlways);

/// The "deploymentUnit" element: identity, attributes and required DUs.
std::shared_ptr<InstallModel::DeploymentUnit> GetDeploymentUnit(rapidxml::xml_node<char>* deploymentUnitElement);

/// One "diskCostInfo" element.
std::shared_ptr<DiskCostInfo> GetExtraDiskCostInfo(rapidxml::xml_node<char>* extraDiskCostInfoElement,
                                                   const std::shared_ptr<const RevisionedID>& sourceDU);

/// The "propertyDeclaration" children of a "properties" element; never null.
std::shared_ptr<InstallModel::PropertyDeclarationList> GetPropertyDeclarations(
    rapidxml::xml_node<char>* propertiesElement, const std::shared_ptr<const RevisionedID>& sourceDU);

/// The child elements of "install", "uninstall", "actionSequence" or
/// "actionSequenceDeclaration", in document order; never null.
std::shared_ptr<InstallModel::DUSeedElementList> GetSeedElementList(
    rapidxml::xml_node<char>* sequenceElement, const std::shared_ptr<const RevisionedID>& sourceDU);

/// One "actionSequence" element with its children.
std::shared_ptr<InstallModel::ISequenceRef> GetSequenceRef(rapidxml::xml_node<char>* sequenceRefElement,
                                                           const std::shared_ptr<const RevisionedID>& sourceDU);

/// One "actionSequenceDeclaration" element with its children.
std::shared_ptr<InstallModel::ISequenceDeclaration> GetSequenceDeclaration(
    rapidxml::xml_node<char>* sequenceDeclarationElement, const std::shared_ptr<const RevisionedID>& sourceDU);
