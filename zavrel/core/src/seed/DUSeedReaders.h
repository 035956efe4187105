// DUSeedReaders.h — the readers of the elements of a DU seed, one RapidXml node each; used
// by GetDUModel and by the tests of the readers.
#pragma once

#include <zavrel/core/model/IPropertyDeclaration.h>
#include <zavrel/core/model/IDUSequences.h>

#include "model/DeploymentUnit.h"
#include "seed/ExtraDiskCostInfo.h"
#include "seed/ListedFile.h"

#include <zavrel/shared/XmlHelpers.h>

#include <rapidxml/rapidxml.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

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

/// GetDUModel (see DUSeedParser.h) for files whose folder was just listed: a listed file is
/// read through its open folder without mapping its Windows path again; messages name the
/// Windows paths as always.
std::shared_ptr<InstallModel::IDeploymentUnit> GetListedDUModel(const std::wstring& seedFilePath, const ListedFile& seedFile,
                                                                const std::wstring& assemblyListPath,
                                                                const ListedFile& assemblyListFile,
                                                                bool readAssemblyListAlways);

/// The DU model of a seed already loaded from `seedFilePath` (named in messages and used for
/// the action declarations' folder); the assembly list is read as GetListedDUModel reads it.
/// Null when the document did not load.
std::shared_ptr<InstallModel::IDeploymentUnit> ReadDUSeedDocument(const LoadedXmlDocument& document,
                                                                  const std::wstring& seedFilePath,
                                                                  const std::wstring& assemblyListPath,
                                                                  const ListedFile& assemblyListFile,
                                                                  bool readAssemblyListAlways);
