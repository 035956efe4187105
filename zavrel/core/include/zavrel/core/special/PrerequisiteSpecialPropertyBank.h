// PrerequisiteSpecialPropertyBank.h — the read-only bank that answers whether the product's
// and each feature's prerequisites pass, and the type, reason and description of each
// prerequisite; and FeatureInfoFromEngineProvider, through which the feature info tree asks
// the bank whether a feature may be selected.
//
// Evaluation passes: running a prerequisite runs its elements (actions and property
// settings), so each prerequisite is evaluated at most once per evaluation pass and later
// reads of its "passed" ids answer from that result. A bank starts a pass when it is made
// (the engine driver makes a new bank for every product sequence); StartEvaluationPass
// starts another, for a caller that knows the properties the prerequisites read have changed.
//
// Ids are compared after Unicode lower-casing; an answered property keeps the id as asked.
// Writes are refused with an Error line and store nothing.
#pragma once

#include <zavrel/core/model/IPrerequisite.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/state/IFeatureInfo.h>

#include <map>
#include <memory>
#include <set>
#include <string>

class IActionDeclarationProvider;
class InstallData;

/// Runs a prerequisite's elements as a page-less product sequence and answers whether the
/// prerequisite passes (the product sequence executor's prerequisite evaluation).
class IPrerequisiteEvaluator {
public:
    virtual ~IPrerequisiteEvaluator() = default;
    virtual bool EvaluatePrerequisites(const std::shared_ptr<InstallModel::IPrerequisite>& prerequisite,
                                       const std::shared_ptr<IActionDeclarationProvider>& actionDeclarations,
                                       const std::shared_ptr<IFeatureInfo>& rootFeatureInfo,
                                       const std::shared_ptr<IPropertyProvider>& evaluationBank,
                                       const std::shared_ptr<InstallData>& installData, ObjectModel objectModel) = 0;
};

/// Feature id -> the feature's prerequisites in declaration order (as the install model
/// helper collects them).
using FeaturePrerequisiteMap = InstallModelHelper::FeaturePrerequisiteMap;

class IPrerequisiteSpecialPropertyBank : public IPropertyBank {
public:
    /// Forgets every evaluation result: the next read of a "passed" id evaluates anew.
    virtual void StartEvaluationPass() = 0;
};

/// A new prerequisite bank. Product prerequisites are keyed by their lower-cased ids (a later
/// one with the same key replaces an earlier one), feature lists by lower-cased feature ids.
/// Every prerequisite given must carry an id. `evaluationBank` is the provider through which
/// evaluated prerequisites read properties; it must not contain this bank. `evaluator` must
/// not be null. The bank does not own `installData` (the install data holds the bank through
/// its special chain); the install data must outlive the bank.
std::shared_ptr<IPrerequisiteSpecialPropertyBank> CreatePrerequisiteSpecialPropertyBank(
    const std::shared_ptr<InstallModel::PrerequisiteList>& productPrerequisites,
    const std::shared_ptr<FeaturePrerequisiteMap>& featurePrerequisites,
    const std::shared_ptr<IActionDeclarationProvider>& actionDeclarations,
    const std::shared_ptr<IFeatureInfo>& featureInfos, const std::shared_ptr<IPropertyProvider>& evaluationBank,
    const std::shared_ptr<InstallData>& installData, ObjectModel objectModel,
    const std::shared_ptr<IPrerequisiteEvaluator>& evaluator);

/// Answers the feature info tree from the prerequisite bank's "$feature$<id>$prereqspassed".
class FeatureInfoFromEngineProvider final : public IFeatureInfoFromEngineProvider {
public:
    /// The provider that FeaturePrereqsPassed reads (the engine driver passes the
    /// prerequisite bank of the current product sequence); null answers true for every feature.
    /// The provider is not owned: the prerequisite bank reaches the feature tree that owns this
    /// object, so owning it back would keep both alive for ever. Its owner (the install data's
    /// special chain) keeps it; once it is gone, every feature answers true as with null.
    void SetPropertyBank(const std::shared_ptr<IPropertyProvider>& provider);

    /// Rebuilds the feature -> parent map from a feature info tree (the root's parent is "").
    void SetFeatureParentMap(const std::shared_ptr<IFeatureInfo>& root);

    /// False when the feature's "prereqspassed" value is not "true" (an empty value is
    /// logged as an unknown feature); with `checkParents`, also when an ancestor's is not.
    bool FeaturePrereqsPassed(const std::wstring& featureName, bool checkParents) override;

private:
    std::weak_ptr<IPropertyProvider> provider_;
    std::map<std::wstring, std::wstring> parents_;
};
