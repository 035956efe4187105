// SeedParserUtil.h — the readers of the seed elements that product and DU seeds share:
// properties and property declarations, features and instances, condition trees, action
// declarations and references with their parameters, arguments and outputs,
// prerequisites and page declarations of the old kind.
//
// Every reader takes an element node of a parsed seed document and returns new objects
// that the caller owns. Element and attribute names are compared byte for byte with the
// names of `SeedParserStrings`; only element nodes count when children are walked.
//
// Error contract, the same for every reader:
//  - a value error that can be repaired (an unknown word for an enumerated attribute, a child
//    of an unexpected name where the grammar allows skipping it) is logged at Error with the
//    reader's own message and replaced by the grammar's default or skipped;
//  - a structural breach (wrong element name, missing source DU, missing or empty required
//    identifier, a rule of the element's invariants) is an assertion: it logs the asserted
//    expression and ends the run. A seed is never read half-way and reported as good.
// The readers log through the calling thread's log context, so a caller that holds a
// `SeedFileContext` gets the seed file named in every line.
#pragma once

#include <zavrel/core/model/IActionRef.h>
#include <zavrel/core/model/ICondition.h>
#include <zavrel/core/model/IDialogDeclaration.h>
#include <zavrel/core/model/IPrerequisite.h>
#include <zavrel/core/model/IPropertyDeclaration.h>
#include <zavrel/core/model/IPropertyElement.h>
#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/IInstance.h>

#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string>

class RevisionedID;

/// Where an action, a page or a validator lives: the "source" child of a declaration.
/// Each text is null when absent.
struct ActionSourceData {
    InstallModel::SeedText sourceName;
    InstallModel::SeedText sourceType;
    InstallModel::SeedText executeEntryPoint;
    InstallModel::SeedText rollbackEntryPoint;
    InstallModel::SeedText cleanupEntryPoint;
};

class SeedParserUtil {
public:
    using XmlNode = rapidxml::xml_node<char>;
    /// The DU whose seed is read; product seeds pass `ProductSourceDU()`.
    using SourceDU = std::shared_ptr<const RevisionedID>;

    /// "property": id (required, not empty) and value (required, may be empty).
    static std::shared_ptr<InstallModel::IPropertyElement> getPropertyElement(XmlNode* propertyElement,
                                                                              const SourceDU& sourceDU);
    /// "propertyDeclaration": id (required, not empty) and the optional attribute texts.
    static std::shared_ptr<InstallModel::IPropertyDeclaration> getPropertyDeclaration(XmlNode* declarationElement,
                                                                                      const SourceDU& sourceDU);
    /// "feature" with its prerequisites, child features and instance, recursively.
    static std::shared_ptr<InstallModel::IFeature> GetFeature(XmlNode* featureElement,
                                                              const std::wstring& defaultObjectModel,
                                                              const SourceDU& sourceDU);
    /// "instance" with its DU references; `defaultObjectModel` stands in for an empty
    /// "defaultObjectModel" of a reference.
    static std::shared_ptr<IInstance> GetInstance(XmlNode* instanceElement, const std::wstring& defaultObjectModel);

    /// "condition" with its seven attribute texts and at most one operator child.
    static std::shared_ptr<InstallModel::ICondition> getCondition(XmlNode* conditionElement);
    /// "and", "or" or "not"; null (after an Error line) for any other name.
    static std::shared_ptr<InstallModel::IConditionOperator> getConditionOperator(XmlNode* conditionOperatorElement);
    /// A condition or an operator; null (after an Error line) for anything else.
    static std::shared_ptr<InstallModel::IConditionOperatable> getConditionOperatable(
        XmlNode* conditionOperatableElement);
    /// The operands among the element children of `parentElement`, in document order; never null.
    static std::shared_ptr<InstallModel::ConditionOperatableList> getConditionOperatables(XmlNode* parentElement);

    /// "action": a reference to a declared action with its arguments and outputs.
    static std::shared_ptr<InstallModel::IActionRef> getActionRef(XmlNode* actionRefElement, const SourceDU& sourceDU);
    /// "actionDeclaration". `seedFilePath` (may be empty) gives the declaration's source folder.
    static std::shared_ptr<InstallModel::IActionDeclaration> getActionDeclaration(XmlNode* actionDeclarationElement,
                                                                                  const SourceDU& sourceDU,
                                                                                  const std::wstring& seedFilePath);
    /// The single "source" child of `declarationElement` (required) with its entry points.
    static ActionSourceData getActionSource(XmlNode* declarationElement);
    /// The "param" children; never null.
    static std::shared_ptr<InstallModel::ParamDataList> getParams(XmlNode* declarationElement);
    /// The "arg" children; never null.
    static std::shared_ptr<InstallModel::ArgDataList> getArgs(XmlNode* invokeElement);
    /// The "output" children: null when there is none, empty for a declaration's single
    /// empty "output".
    static std::shared_ptr<InstallModel::OutputDataList> getOutputs(XmlNode* element, bool isDeclarationElement);

    /// "prerequisite": a declared check (id, condition) or a reference to one (ref).
    static std::shared_ptr<InstallModel::IPrerequisite> getPrerequisite(XmlNode* prerequisiteElement,
                                                                        const SourceDU& sourceDU);

    /// "dialogDeclaration" of a seed, or the root "dialog" of a stand-alone page file when
    /// `standalone` is set.
    static std::shared_ptr<InstallModel::IDialogDeclaration> GetDialogDeclaration(XmlNode* dialogElement,
                                                                                  const SourceDU& sourceDU,
                                                                                  bool standalone);
};
