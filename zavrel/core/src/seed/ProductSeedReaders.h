// ProductSeedReaders.h — readers of the elements that only product seeds have: page
// declarations of the new UI layer, validator declarations and references (in
// product.seed.xml and productsequences.xml), product sequences with their branches and
// page references, and the content of productsequences.xml.
//
// The error contract is that of SeedParserUtil: repairable value errors are logged at Error
// and replaced by the default; structural breaches are assertions that end the run.
#pragma once

#include <zavrel/core/seed/IBranch.h>
#include <zavrel/core/seed/IDialogDeclaration2.h>
#include <zavrel/core/seed/IDialogRef.h>
#include <zavrel/core/seed/IDialogRef2.h>
#include <zavrel/core/seed/IProductSequence.h>
#include <zavrel/core/seed/IValidatorDeclaration.h>
#include <zavrel/core/seed/IValidatorRef.h>

#include "seed/PropertyDeclarationRef.h"

#include <rapidxml/rapidxml.hpp>

#include <memory>

class RevisionedID;
struct LoadedXmlDocument;

/// The source DU of every product-level element: one shared, empty id that marks an element
/// as belonging to the product and to no DU. Built on first use and never changed.
const std::shared_ptr<const RevisionedID>& ProductSourceDU();

/// "dialogDeclaration2": the page library, its entry point, parameters, validators, outputs.
std::shared_ptr<InstallModel::IDialogDeclaration2> GetDialogDeclaration2(
    const std::shared_ptr<const RevisionedID>& sourceDU, rapidxml::xml_node<char>* dialogDeclarationElement);
/// "validatorDeclaration": the validator library, its entry point, severity and parameters.
std::shared_ptr<InstallModel::IValidatorDeclaration> GetValidatorDeclaration(
    const std::shared_ptr<const RevisionedID>& sourceDU, rapidxml::xml_node<char>* validatorDeclarationElement);
/// One "validatorRef" element.
std::shared_ptr<InstallModel::IValidatorRef> GetValidatorRef(rapidxml::xml_node<char>* validatorRefElement);
/// The "validatorRef" children of a "dialogDeclaration2" or "dialogRef2"; never null.
std::shared_ptr<InstallModel::ValidatorRefList> GetValidators(rapidxml::xml_node<char>* element);

/// "productSequence": its children in document order and its condition.
std::shared_ptr<InstallModel::IProductSequence> GetProductSequence(rapidxml::xml_node<char>* productSequenceElement);
/// "branch": alternative product sequences.
std::shared_ptr<InstallModel::IBranch> GetBranch(rapidxml::xml_node<char>* branchElement);
/// "dialogRef": a page of the old UI layer.
std::shared_ptr<InstallModel::IDialogRef> GetDialogRef(rapidxml::xml_node<char>* dialogRefElement);
/// "dialogRef2": a page of the new UI layer with its arguments, outputs and validators.
std::shared_ptr<InstallModel::IDialogRef2> GetDialogRef2(rapidxml::xml_node<char>* dialogRefElement);

/// Adds the content of a loaded productsequences.xml to a product's collections: root
/// product sequences in document order, page declarations of the new UI layer and validator
/// declarations under their ids (a repeated id is logged and the later one kept). Does
/// nothing when the document did not load. Other root children are passed over.
void AddProductSequencesDocument(const LoadedXmlDocument& document,
                                 const std::shared_ptr<InstallModel::ProductSequenceList>& rootProductSequences,
                                 const std::shared_ptr<const RevisionedID>& sourceDU,
                                 const std::shared_ptr<InstallModel::DialogDeclaration2Map>& dialogDeclarations2,
                                 const std::shared_ptr<InstallModel::ValidatorDeclarationMap>& validatorDeclarations);

/// One "propertyDeclarationRef" element (id required and not empty).
std::shared_ptr<InstallModel::PropertyDeclarationRef> GetProductPropertyDeclarationRef(
    rapidxml::xml_node<char>* propertyDeclarationRefElement);
