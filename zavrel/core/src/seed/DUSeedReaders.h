// DUSeedReaders.h — the readers of the elements of a DU seed, one RapidXml node each; used
// by GetDUModel and by the tests of the readers.
#pragma once

#include <zavrel/core/model/IPropertyDeclaration.h>
#include <zavrel/core/model/IDUSequences.h>

#include "model/DeploymentUnit.h"
#include "seed/ExtraDiskCostInfo.h"

#include <rapidxml/rapidxml.hpp>

#include <memory>

/// The "deploymentUnit" element: identity, attributes and required DUs.
std::shared_ptr<InstallModel::DeploymentUnit> GetDeploymentUnit(rapidxml::xml_node<char>* deploymentUnitElement);

/// One "diskCostInfo" element.
std::shared_ptr<ExtraDiskCostInfo> GetExtraDiskCostInfo(rapidxml::xml_node<char>* extraDiskCostInfoElement,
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
