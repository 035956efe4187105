// ProductSequenceExecutor.h — the wizard: runs a root product sequence through a UI layer
// (property settings, pages of both kinds, actions, branches), lets the user go forward, back
// and cancel, and hands back what the sequence wrote; runs a prerequisite's elements as an
// invisible sequence; and writes a sequence tree, and what it names that cannot be resolved,
// into the install log.
//
// Stepping back: every element entered going forward is pushed on an execution stack with a
// bank of its own that receives everything it writes. Back pops elements (rolling back the
// actions passed) until a page is reached and shown again; Cancel pops everything, rolling
// back every action, and the run returns an empty result. With feature tracking on, the
// feature installing states saved when a popped element was entered are restored.
//
// Threads: the engine's main thread only. The install data's overlay bank is replaced for each
// step and restored after it, so no other sequence may run at the same time.
#pragma once

#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/properties/IPropertyAttributeProvider.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/seed/IProductSequence.h>
#include <zavrel/core/sequence/SeedElementCoordinates.h>
#include <zavrel/core/special/PrerequisiteSpecialPropertyBank.h>

#include <memory>
#include <string>
#include <vector>

class IActionDeclarationProvider;
class IFeatureInfo;
class IUILayer;
class InstallData;

namespace DiskCoster {
class DiskCoster;
}

/// One property id a page wrote.
struct PropertyStackElement {
    std::wstring propertyId;
};
using PropertyStackElementList = std::vector<std::shared_ptr<PropertyStackElement>>;

/// What a run hands back. Both are null when the user cancelled; an empty bank and list when
/// the root sequence's condition is false.
struct ProductSequenceResult {
    /// Every property written by the elements still on the stack, the newest first.
    std::shared_ptr<IPropertyBank> writtenProperties;
    /// The ids the run's pages wrote, page by page in walk order.
    std::shared_ptr<PropertyStackElementList> dialogPropertyIds;
};

/// The engine's product sequence runner; as an IPrerequisiteEvaluator it is what the
/// prerequisite bank runs prerequisites with.
class ProductSequenceExecutor final : public IPrerequisiteEvaluator {
public:
    /// One entry of the page record, in step with the execution stack.
    struct DialogPropertyInfoElement {
        std::wstring dialogId;  ///< the page's id; empty for any other element
        std::shared_ptr<IPropertyBank> propertyBank;
        std::wstring featureStates;  ///< feature installing states saved when the element was entered
    };

    /// Describes no property: nothing is hidden.
    class EmptyPropertyAttributeProvider final : public IPropertyAttributeProvider {
    public:
        std::shared_ptr<IPropertyAttributes> GetPropertyAttributes(const std::wstring&) const override {
            return nullptr;
        }
    };

    /// Runs a root sequence over the install data's bank with the special banks.
    /// `invocationFolder` ends with a backslash; `diskCoster` may be null.
    static ProductSequenceResult ExecuteProductSequence(
        const std::shared_ptr<InstallModel::IProductSequence>& root, const std::shared_ptr<IUILayer>& uiLayer,
        const std::shared_ptr<const InstallModel::DialogDeclarationMap>& dialogDeclarations,
        const std::shared_ptr<IActionDeclarationProvider>& actionDeclarations, const std::wstring& invocationFolder,
        const std::shared_ptr<IFeatureInfo>& rootFeature, const std::shared_ptr<IPropertyAttributeProvider>& attributes,
        const std::shared_ptr<InstallData>& installData, ObjectModel objectModel,
        const std::shared_ptr<DiskCoster::DiskCoster>& diskCoster, bool showPages, bool trackFeatureStates);

    /// Runs a root sequence over `baseBank` (read only: the run's writes go to banks of its own).
    /// Exceptions of the UI layer, actions and banks pass to the caller; the UI layer is
    /// stopped and the overlay bank restored on every path.
    static ProductSequenceResult ExecuteRootProductSequence(
        const std::shared_ptr<InstallModel::IProductSequence>& root, const std::shared_ptr<IUILayer>& uiLayer,
        const std::shared_ptr<const InstallModel::DialogDeclarationMap>& dialogDeclarations,
        const std::wstring& invocationFolder, const std::shared_ptr<IFeatureInfo>& rootFeature,
        const std::shared_ptr<IPropertyBank>& baseBank, const std::shared_ptr<IPropertyAttributeProvider>& attributes,
        const std::shared_ptr<IActionDeclarationProvider>& actionDeclarations,
        const std::shared_ptr<InstallData>& installData, ObjectModel objectModel,
        const std::shared_ptr<DiskCoster::DiskCoster>& diskCoster, bool showPages, bool trackFeatureStates);

    /// The first element to act on inside the product sequence at `coordinates` (nested
    /// sequences are entered whatever their condition); empty coordinates when there is none.
    static std::shared_ptr<const SeedElementCoordinates> GetFirstActionableSequenceElement(
        const std::shared_ptr<const SeedElementCoordinates>& coordinates);
    /// The element to act on after the one at `coordinates` (a product sequence there is one a
    /// branch has just chosen); empty coordinates at the end of the root sequence.
    static std::shared_ptr<const SeedElementCoordinates> GetNextActionableSequenceElement(
        const std::shared_ptr<const SeedElementCoordinates>& coordinates);

    /// Runs the prerequisite's elements without pages under
    /// "<install folder>InvocationData\prereqN\" (N the first free number) and evaluates its
    /// condition over what they wrote above `evaluationBank`; removes that folder afterwards.
    /// An install folder that is empty or not absolute fails the prerequisite with an Error
    /// line: nothing runs and nothing is created or removed.
    bool EvaluatePrerequisites(const std::shared_ptr<InstallModel::IPrerequisite>& prerequisite,
                               const std::shared_ptr<IActionDeclarationProvider>& actionDeclarations,
                               const std::shared_ptr<IFeatureInfo>& rootFeatureInfo,
                               const std::shared_ptr<IPropertyProvider>& evaluationBank,
                               const std::shared_ptr<InstallData>& installData, ObjectModel objectModel) override;

    /// Writes the tree, each element labelled with its coordinates, at Info.
    static void DumpProductSequence(const std::shared_ptr<InstallModel::IProductSequence>& root);
    /// Logs at Error, element by element, the property ids the tree names that cannot be
    /// resolved at product scope.
    static void CheckProductSequence(
        const std::shared_ptr<InstallModel::IProductSequence>& root, const std::shared_ptr<InstallData>& installData,
        const std::shared_ptr<const InstallModel::DialogDeclarationMap>& dialogDeclarations);
};
