// PrerequisiteSpecialPropertyBank.cpp — prerequisite ids answered by evaluating prerequisites
// once per evaluation pass, and the feature info provider that reads them.
#include <zavrel/core/special/PrerequisiteSpecialPropertyBank.h>

#include <zavrel/core/properties/Property.h>
#include <zavrel/core/util/StringUtil.h>

#include "ReadOnlySpecialPropertyBank.h"
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <optional>

namespace {

using InstallModel::IPrerequisite;
using InstallModel::PrerequisiteList;
using PrerequisitePtr = std::shared_ptr<IPrerequisite>;

// Answers read-only property ids about product and feature prerequisites, and lets a feature info
// provider ask through such ids whether a feature may pass. The bank lower-cases an id, matches it
// against prefix and suffix patterns, and runs the evaluator only when a pass result is asked for.
// Results are shared by all ids until StartEvaluationPass() clears them. The provider needs its
// property source set first, and its parent map filled before ancestors can be checked.
const std::wstring kFeature = L"$feature$";
const std::wstring kProductPrereq = L"$product$prereq$";
const std::wstring kFeaturePrereq = L"$feature$prereq$";
// Both the lookup and the id listing loop over these endings. describe() treats the last one as
// its fall-through, so a new ending needs its own branch there.
const std::wstring kEndings[] = {L"$passed", L"$description", L"$reason", L"$type"};

std::wstring text(const InstallModel::SeedText& value) { return value ? *value : std::wstring(); }

bool startsWith(const std::wstring& value, const std::wstring& prefix) {
    return value.size() >= prefix.size() && value.compare(0, prefix.size(), prefix) == 0;
}

/// Splits "F$P" at its only "$", which must be neither first nor last.
std::optional<std::pair<std::wstring, std::wstring>> splitFeatureAndPrereq(const std::wstring& r) {
    // "f1$net" gives "f1" and "net", while "$net", "f1$" and "a$b$c" give nothing. An id that
    // itself contains "$" therefore cannot be addressed in this form.
    const std::size_t dollar = r.find(L'$');
    if (dollar == std::wstring::npos || dollar == 0 || dollar + 1 == r.size()) return std::nullopt;
    if (r.find(L'$', dollar + 1) != std::wstring::npos) return std::nullopt;
    return std::make_pair(r.substr(0, dollar), r.substr(dollar + 1));
}

/// Invariants: product keys and feature keys are Unicode-lower-cased ids; every stored
/// prerequisite carries an id; `results_` only holds prerequisites evaluated in the current
/// pass, keyed by object (the maps keep every prerequisite alive, so a key is never reused).
class PrerequisiteSpecialPropertyBank final : public ReadOnlySpecialPropertyBank<IPrerequisiteSpecialPropertyBank> {
public:
    PrerequisiteSpecialPropertyBank(const std::shared_ptr<PrerequisiteList>& productPrerequisites,
                                    const std::shared_ptr<FeaturePrerequisiteMap>& featurePrerequisites,
                                    std::shared_ptr<IActionDeclarationProvider> actionDeclarations,
                                    std::shared_ptr<IFeatureInfo> featureInfos,
                                    std::shared_ptr<IPropertyProvider> evaluationBank,
                                    std::shared_ptr<InstallData> installData, ObjectModel objectModel,
                                    std::shared_ptr<IPrerequisiteEvaluator> evaluator)
        : ReadOnlySpecialPropertyBank(L"PrerequisiteSpecialPropertyBank"),
          actionDeclarations_(std::move(actionDeclarations)), featureInfos_(std::move(featureInfos)),
          evaluationBank_(std::move(evaluationBank)), installData_(std::move(installData)),
          objectModel_(objectModel), evaluator_(std::move(evaluator)) {
        INSTALL_ASSERT(evaluator_);
        if (productPrerequisites) {
            for (const PrerequisitePtr& prerequisite : *productPrerequisites) {
                INSTALL_ASSERT(prerequisite && prerequisite->getId());
                // Ids that differ only in case share one key, and the later prerequisite replaces
                // the earlier.
                products_[PocoWrapper::toLower(*prerequisite->getId())] = prerequisite;
            }
        }
        if (featurePrerequisites) {
            for (const auto& [featureId, list] : *featurePrerequisites) {
                // A null list is stored as an empty one, which lets the lookups below dereference
                // every stored list without a check. A non-null list is shared with the caller,
                // not copied.
                auto stored = list ? list : std::make_shared<PrerequisiteList>();
                for (const PrerequisitePtr& prerequisite : *stored) INSTALL_ASSERT(prerequisite && prerequisite->getId());
                features_[PocoWrapper::toLower(featureId)] = stored;
            }
        }
    }

    // Until this is called again, a prerequisite keeps its first answer even if the properties it
    // was judged by have changed since.
    void StartEvaluationPass() override { results_.clear(); }

    // Matching works on the lower-cased id, but the returned property carries the id as it was
    // asked. The patterns are tried in turn, and null is returned when none of them sets a value.
    std::shared_ptr<Property> getProperty(const std::wstring& id) override {
        const std::wstring m = PocoWrapper::toLower(id);
        const auto infix = [&m](const std::wstring& prefix, const std::wstring& suffix) {
            return StringUtil::GetInfix(m, prefix, suffix);
        };
        std::optional<std::wstring> value;

        if (m == L"$product$prereqids") value = productPrereqIds();
        // For "$feature$f1$prereqids" the infix is "f1". An unknown feature gives a property with
        // an empty value here, not a null property.
        if (const std::wstring f = infix(kFeature, L"$prereqids"); !f.empty()) value = featurePrereqIds(f);
        if (m == L"$product$prereqspassed") value = StringUtil::BoolToString(productPrerequisitesPass());
        if (startsWith(m, kFeature)) {
            if (const std::wstring f = infix(kFeature, L"$prereqspassed"); !f.empty()) {
                const auto list = findFeature(f);
                // An unknown feature counts as not passed, and the null test keeps the list from
                // being dereferenced. A known feature with an empty list passes.
                value = StringUtil::BoolToString(list && passes(*list));
            }
        }
        for (const std::wstring& ending : kEndings) {
            if (const std::wstring p = infix(kProductPrereq, ending); !p.empty()) {
                // For "$product$prereq$net$passed" p is "net". If no such prerequisite exists,
                // value stays unset and the caller gets null, in contrast to the unknown feature
                // above.
                if (const auto prerequisite = findProductPrerequisite(p)) value = describe(prerequisite, ending);
            }
        }
        for (const std::wstring& ending : kEndings) {
            const std::wstring r = infix(kFeaturePrereq, ending);
            if (r.empty()) continue;
            // With "$feature$prereq$f1$net$reason" r is "f1$net", which splits into the feature
            // key and the prerequisite key. Text that does not split leaves value as it is.
            if (const auto parts = splitFeatureAndPrereq(r)) {
                if (const auto prerequisite = findFeaturePrerequisite(parts->first, parts->second)) {
                    value = describe(prerequisite, ending);
                }
            }
        }
        if (!value) return nullptr;
        return std::make_shared<Property>(id, *value);
    }

    // Lists four ids per prerequisite, so two product prerequisites give eight. The summary ids,
    // such as "$product$prereqids", are answered by getProperty but not listed.
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override {
        auto ids = std::make_shared<std::vector<std::wstring>>();
        for (const auto& entry : products_) {
            for (const std::wstring& ending : kEndings) ids->push_back(kProductPrereq + entry.first + ending);
        }
        for (const auto& [featureKey, list] : features_) {
            for (const PrerequisitePtr& prerequisite : *list) {
                // The feature lists hold prerequisites under their own spelling, so the id is
                // lower-cased here; the product keys already are.
                const std::wstring q = PocoWrapper::toLower(*prerequisite->getId());
                for (const std::wstring& ending : kEndings) ids->push_back(kFeaturePrereq + featureKey + L"$" + q + ending);
            }
        }
        return ids;
    }

private:
    /// The prerequisite's result in this pass; runs the evaluation only on the first read.
    bool evaluate(const PrerequisitePtr& prerequisite) {
        if (const auto it = results_.find(prerequisite.get()); it != results_.end()) return it->second;
        // installData_ is locked for the length of this call, and the evaluator receives null if
        // the install data is already gone. The result is stored only after the call returns, so
        // an exception leaves nothing cached and the next read evaluates again.
        const bool passed = evaluator_->EvaluatePrerequisites(prerequisite, actionDeclarations_, featureInfos_,
                                                              evaluationBank_, installData_.lock(), objectModel_);
        results_.emplace(prerequisite.get(), passed);
        return passed;
    }

    /// Every prerequisite that is not a warning passes; stops at the first failure.
    bool passes(const PrerequisiteList& list) {
        for (const PrerequisitePtr& prerequisite : list) {
            // Warnings are skipped before evaluation, so asking for the summary does not run them;
            // their own "$passed" id still does. The type must be exactly "warn".
            if (text(prerequisite->getPrerequisiteType()) == L"warn") continue;
            // Prerequisites after the first failure are not evaluated here and get a cached result
            // only when something else asks for them.
            if (!evaluate(prerequisite)) return false;
        }
        return true;
    }

    bool productPrerequisitesPass() {
        PrerequisiteList all;
        // The map yields key order, so prerequisites are evaluated by lower-cased id and not in
        // the order in which they were supplied.
        for (const auto& entry : products_) all.push_back(entry.second);
        return passes(all);
    }

    // Only "$passed" can trigger an evaluation; the other endings read stored texts, with an unset
    // one given as empty. The final return serves "$type".
    std::wstring describe(const PrerequisitePtr& prerequisite, const std::wstring& ending) {
        if (ending == L"$passed") return StringUtil::BoolToString(evaluate(prerequisite));
        if (ending == L"$description") return text(prerequisite->getDescription());
        if (ending == L"$reason") return text(prerequisite->getReason());
        return text(prerequisite->getPrerequisiteType());
    }

    // Gives the lower-cased keys in key order, as in "disk;net", and an empty string when there
    // are none.
    std::wstring productPrereqIds() const {
        std::wstring joined;
        for (const auto& entry : products_) joined += (joined.empty() ? L"" : L";") + entry.first;
        return joined;
    }

    // Unlike the product list, this keeps each id's own spelling and the order of the stored list.
    // featureKey must already be lower-cased, as it is when cut from the lowered id.
    std::wstring featurePrereqIds(const std::wstring& featureKey) const {
        const auto it = features_.find(featureKey);
        if (it == features_.end()) return std::wstring();
        std::set<std::wstring> seen;
        std::wstring joined;
        for (const PrerequisitePtr& prerequisite : *it->second) {
            const std::wstring& prereqId = *prerequisite->getId();
            // A repeated id is logged and left out, so the joined text names it once.
            if (!seen.insert(prereqId).second) {
                InstallLog::Error(L"Duplicate prereq id.  Feature id: " + featureKey + L".  Prereq id: " + prereqId);
                continue;
            }
            if (!joined.empty()) joined += L";";
            joined += prereqId;
        }
        return joined;
    }

    // The key is looked up as given and must already be lower-cased, since products_ is keyed that
    // way.
    PrerequisitePtr findProductPrerequisite(const std::wstring& key) const {
        const auto it = products_.find(key);
        if (it != products_.end()) return it->second;
        InstallLog::Error(L"No prerequisite with id: " + key);
        return nullptr;
    }

    std::shared_ptr<PrerequisiteList> findFeature(const std::wstring& featureId) const {
        const auto it = features_.find(PocoWrapper::toLower(featureId));
        if (it != features_.end()) return it->second;
        InstallLog::Error(L"No feature with id: " + featureId);
        return nullptr;
    }

    PrerequisitePtr findFeaturePrerequisite(const std::wstring& featureId, const std::wstring& prereqKey) const {
        const auto list = findFeature(featureId);
        // findFeature has already logged the unknown feature, so no second error is written for
        // the prerequisite.
        if (!list) return nullptr;
        for (const PrerequisitePtr& prerequisite : *list) {
            // The first match in list order wins when ids differ only in case. prereqKey is
            // compared as given and must be lower-cased.
            if (PocoWrapper::toLower(*prerequisite->getId()) == prereqKey) return prerequisite;
        }
        InstallLog::Error(L"No feature prereq with feature id: " + featureId + L" and prereq id: " + prereqKey);
        return nullptr;
    }

    std::map<std::wstring, PrerequisitePtr> products_;
    std::map<std::wstring, std::shared_ptr<PrerequisiteList>> features_;
    std::shared_ptr<IActionDeclarationProvider> actionDeclarations_;
    std::shared_ptr<IFeatureInfo> featureInfos_;
    std::shared_ptr<IPropertyProvider> evaluationBank_;
    // Not owned: the install data holds this bank in its special chain, and the driver keeps
    // the install data for the whole run.
    std::weak_ptr<InstallData> installData_;
    ObjectModel objectModel_;
    std::shared_ptr<IPrerequisiteEvaluator> evaluator_;
    // The raw pointers are used as keys only; ownership stays with products_ and features_.
    std::map<const IPrerequisite*, bool> results_;
};

}  // namespace

std::shared_ptr<IPrerequisiteSpecialPropertyBank> CreatePrerequisiteSpecialPropertyBank(
    const std::shared_ptr<PrerequisiteList>& productPrerequisites,
    const std::shared_ptr<FeaturePrerequisiteMap>& featurePrerequisites,
    const std::shared_ptr<IActionDeclarationProvider>& actionDeclarations,
    const std::shared_ptr<IFeatureInfo>& featureInfos, const std::shared_ptr<IPropertyProvider>& evaluationBank,
    const std::shared_ptr<InstallData>& installData, ObjectModel objectModel,
    const std::shared_ptr<IPrerequisiteEvaluator>& evaluator) {
    return std::make_shared<PrerequisiteSpecialPropertyBank>(productPrerequisites, featurePrerequisites,
                                                             actionDeclarations, featureInfos, evaluationBank,
                                                             installData, objectModel, evaluator);
}

void FeatureInfoFromEngineProvider::SetPropertyBank(const std::shared_ptr<IPropertyProvider>& provider) {
    // provider_ is locked on each use, so it does not keep the provider alive; the caller has to.
    provider_ = provider;
}

void FeatureInfoFromEngineProvider::SetFeatureParentMap(const std::shared_ptr<IFeatureInfo>& root) {
    // The old map is dropped even for a null root, after which a parent check ends at the feature
    // itself.
    parents_.clear();
    if (!root) return;
    const auto idOf = [](const std::shared_ptr<IFeatureInfo>& feature) {
        const auto id = feature->GetId();
        return id ? *id : std::wstring();
    };
    // An empty parent marks the root, and this is what ends the upward walk in
    // FeaturePrereqsPassed. A root without an id is stored under the empty key.
    parents_[idOf(root)] = L"";
    // Depth first, in child order: a later feature with a repeated id replaces the parent
    // recorded for an earlier one.
    const auto walk = [this, &idOf](const auto& self, const std::shared_ptr<IFeatureInfo>& feature) -> void {
        const auto children = feature->GetChildren();
        if (!children) return;
        const std::wstring parentId = idOf(feature);
        for (const auto& child : *children) {
            parents_[idOf(child)] = parentId;
            // The lambda receives itself as an argument because a lambda stored in an auto
            // variable cannot name itself in its own body.
            self(self, child);
        }
    };
    walk(walk, root);
}

// Checks the feature and, if asked, its ancestors up to the root, stopping at the first that did
// not pass. With root R, child B and grandchild C, a check of C with parents asks for C, then B,
// then R.
bool FeatureInfoFromEngineProvider::FeaturePrereqsPassed(const std::wstring& featureName, bool checkParents) {
    const std::shared_ptr<IPropertyProvider> provider = provider_.lock();
    // Without a live provider there is nothing to ask, and the feature counts as passed.
    if (!provider) return true;
    std::wstring name = featureName;
    // Each ancestor is asked once: a feature whose id repeats an ancestor's would otherwise
    // make the parent map loop.
    std::set<std::wstring> asked;
    while (asked.insert(name).second) {
        // The provider must answer the "$feature$...$prereqspassed" ids; an empty value is taken
        // to mean that the feature is unknown, and it fails the check.
        const std::wstring value = provider->getValue(L"$feature$" + name + L"$prereqspassed");
        if (value.empty()) {
            InstallLog::Error(L"FeaturePrereqsPassed: no feature named: " + name);
            return false;
        }
        if (value != L"true") return false;
        if (!checkParents) return true;
        // Names are compared as spelled in the feature tree, so featureName must match the
        // feature's GetId() exactly for its parents to be found. A name absent from the map ends
        // the walk with a pass.
        const auto parent = parents_.find(name);
        if (parent == parents_.end() || parent->second.empty()) return true;
        name = parent->second;
    }
    // Reached only when a name comes up a second time; each feature asked until then has passed.
    return true;
}
