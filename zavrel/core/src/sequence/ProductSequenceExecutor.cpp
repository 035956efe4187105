/*
 * Runs a tree of install elements one at a time, steps back through them when a page asks for it,
 * and undoes the finished ones on cancel; it can also log the tree, check the property ids in it,
 * and evaluate a prerequisite by running its elements as a small sequence. ProductSequenceRun
 * holds the state of one run: Run finds the first element through SequenceWalker, Step executes
 * the current one, and MoveOn chooses what comes next. Going forward, Step pushes one bank onto
 * the execution stack, the FrameIndexedBank and the page record; going back, MoveOn pops all
 * three, which discards what that element wrote.
 */
#include <zavrel/core/sequence/ProductSequenceExecutor.h>

#include <zavrel/core/action/ISecretValues.h>
#include <zavrel/core/model/IActionRef.h>
#include <zavrel/core/model/IPrerequisite.h>
#include <zavrel/core/model/IPropertyElement.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyId.h>
#include <zavrel/core/properties/SimplePropertyProvider.h>
#include <zavrel/core/seed/IBranch.h>
#include <zavrel/core/seed/IDialogRef.h>
#include <zavrel/core/seed/IDialogRef2.h>
#include <zavrel/core/sequence/ActionDeclarationProvider.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/sequence/DUSequenceExecutor.h>
#include <zavrel/core/sequence/ExecutionStack.h>
#include <zavrel/core/sequence/ProductContext.h>
#include <zavrel/core/sequence/RawArgFormatter.h>
#include <zavrel/core/sequence/SequenceExecutorUtil.h>
#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/core/ui/UILayer.h>
#include <zavrel/core/uitext/StringLibraryFactory.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/util/FileUtil.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>

#include "seed/ProductSequence.h"

#include <map>
#include <set>
#include <unordered_map>

using InstallModel::SeedElementType;
using Coordinates = std::shared_ptr<const SeedElementCoordinates>;

namespace {

const std::wstring kProductScope = L"$$product";
// Step binds this id afresh for the element it is about to run, so the value differs from element
// to element within one run.
const std::wstring kInvocationDataProperty = L"$action.invocationdata.dir";
const std::wstring kDialogFileDirProperty = L"$dialog.file.dir";

// Forward runs and records elements, Back undoes them until a page sends the run forward again,
// and Cancel undoes them until the stack is empty. The numbers agree with the outcome codes 0, 1
// and 2, but OldPage and NewPage translate the codes case by case instead of casting.
enum class Direction { Forward = 0, Back = 1, Cancel = 2 };

// A missing text and an empty one both come out as an empty string, so callers that must tell them
// apart have to test the pointer themselves.
std::wstring Text(const InstallModel::SeedText& text) { return text ? *text : std::wstring(); }

// Coordinates with the indices 0, 2 and 1 give " <0, 2, 1>", which lets a line of the dump or
// check be matched with the "Processing coordinate" line of a run.
std::wstring Suffix(const SeedElementCoordinates& coordinates) {
    return L" <" + JoinCoordinateIndices(coordinates, L", ") + L">";
}

// Null elements and types without children yield a new empty list, so callers can loop over the
// result without first testing the type.
std::shared_ptr<InstallModel::SeedElementList> ChildrenOf(const std::shared_ptr<InstallModel::ISeedElement>& element) {
    if (!element) return std::make_shared<InstallModel::SeedElementList>();
    if (element->GetType() == SeedElementType::ProductSequence)
        if (const auto sequence = std::dynamic_pointer_cast<InstallModel::IProductSequence>(element))
            return sequence->getChildElements();
    if (element->GetType() == SeedElementType::Branch)
        if (const auto branch = std::dynamic_pointer_cast<InstallModel::IBranch>(element))
            return branch->getChildElements();
    return std::make_shared<InstallModel::SeedElementList>();
}

bool IsSequence(const std::shared_ptr<InstallModel::ISeedElement>& element) {
    return element && element->GetType() == SeedElementType::ProductSequence;
}

/// A product context whose property writes go through the action's output map; the secrets it
/// gives are those of the context it wraps.
class ProductWithOutputContext final : public IProductContext, public ISecretValues {
public:
    ProductWithOutputContext(std::shared_ptr<IProductContext> context,
                             std::shared_ptr<SequenceExecutorUtil::TextMap> outputs)
        : context_(std::move(context)), outputs_(std::move(outputs)) {}

    void LogMessage(Severity severity, const std::wstring& message) override {
        context_->LogMessage(severity, message);
    }
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override { return context_->GetArgument(name); }
    // The action knows only its own output names; the map turns such a name into the property id
    // to write. With a map from "result" to "target", setting "result" writes "target". An id
    // without a mapping is logged and dropped, and without a map at all that happens to each
    // write.
    void SetProperty(const std::wstring& id, const std::wstring& value) override {
        const auto mapped = outputs_ ? SequenceExecutorUtil::FindMappedValue(*outputs_, id) : nullptr;
        if (!mapped) {
            InstallLog::Error(L"Action is trying to set an invalid output id: " + id);
            return;
        }
        context_->SetProperty(*mapped, value);
    }
    void PercentComplete(std::int32_t percent) override { context_->PercentComplete(percent); }
    bool IsCanceled() override { return context_->IsCanceled(); }
    // Deriving from ISecretValues lets code that holds only this wrapper still reach the secrets
    // of the context inside it.
    std::shared_ptr<std::vector<std::wstring>> GetSecretValues() override { return SecretValuesOf(context_.get()); }
    std::shared_ptr<std::list<std::wstring>> GetInstalledProducts() override {
        return context_->GetInstalledProducts();
    }
    std::shared_ptr<IFeatureInfo> GetRootFeature() override { return context_->GetRootFeature(); }
    InstalledState GetDUInstalledState(const std::wstring& du) override { return context_->GetDUInstalledState(du); }
    InstallingState GetDUInstallingState(const std::wstring& du) override { return context_->GetDUInstallingState(du); }
    std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> GetDiskCost() override { return context_->GetDiskCost(); }
    std::wstring FormatString(const std::wstring& text, const std::wstring& ignored) override {
        return context_->FormatString(text, ignored);
    }
    void RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts,
                        std::int32_t flags) override {
        context_->RaiseUserError(text, std::move(texts), flags);
    }
    std::shared_ptr<Property> getProperty(const std::wstring& id) override { return context_->getProperty(id); }
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override { return context_->getPropertyIds(); }
    std::wstring getValue(const std::wstring& id) override { return context_->getValue(id); }

private:
    std::shared_ptr<IProductContext> context_;
    std::shared_ptr<SequenceExecutorUtil::TextMap> outputs_;
};

/// Calls Stop once when the run leaves, by any path.
class UILayerRun {
public:
    // Should Start throw, the object is never constructed and its destructor does not run, so Stop
    // is called only for a layer whose Start returned.
    explicit UILayerRun(std::shared_ptr<IUILayer> layer) : layer_(std::move(layer)) { layer_->Start(); }
    ~UILayerRun() {
        // An exception that left a destructor during stack unwinding would end the process, so a
        // failing Stop is logged here and goes no further.
        try {
            layer_->Stop();
        } catch (...) {
            InstallLog::Error("ExecuteRootProductSequence: the UI layer failed to stop.");
        }
    }
    UILayerRun(const UILayerRun&) = delete;
    UILayerRun& operator=(const UILayerRun&) = delete;

private:
    std::shared_ptr<IUILayer> layer_;
};

/// Puts the install data's overlay bank back when a step ends.
class OverlayRestore {
public:
    // The bank is read in the constructor, so this object must be created before the overlay is
    // replaced. saved_ is initialized from installData_, which therefore has to stay the first of
    // the two members.
    explicit OverlayRestore(std::shared_ptr<InstallData> installData)
        : installData_(std::move(installData)), saved_(installData_->GetOverlayPropBank()) {}
    ~OverlayRestore() { installData_->SetOverlayPropBank(saved_); }
    OverlayRestore(const OverlayRestore&) = delete;
    OverlayRestore& operator=(const OverlayRestore&) = delete;

private:
    std::shared_ptr<InstallData> installData_;
    std::shared_ptr<IPropertyBank> saved_;
};

/// Finds the elements to act on. Child lists are copied by the seed model on every request, so a
/// walker keeps the list of each element it has looked into: a walk over a long sequence then
/// copies each list once, not once per step.
class SequenceWalker {
public:
    Coordinates First(const Coordinates& coordinates);
    Coordinates Next(const Coordinates& coordinates);

private:
    // Lists are keyed by the element's address, which works because the tree keeps its element
    // objects alive for as long as the walker is used. The empty list of a childless element is
    // cached as well, since the test is for a null pointer and not for an empty list.
    const std::shared_ptr<InstallModel::SeedElementList>& Children(
        const std::shared_ptr<InstallModel::ISeedElement>& element) {
        auto& list = lists_[element.get()];
        if (!list) list = ChildrenOf(element);
        return list;
    }
    std::unordered_map<const InstallModel::ISeedElement*, std::shared_ptr<InstallModel::SeedElementList>> lists_;
};

// Goes depth first to the first descendant that is not a sequence. Nested sequences are only
// passed through: if child 0 is an empty sequence and child 1 an action, the result is child 1.
// Coordinates of depth 0 mean that nothing was found, and callers test for exactly that.
// Conditions are not looked at here.
Coordinates SequenceWalker::First(const Coordinates& coordinates) {
    const auto current = coordinates->GetCurrentElement();
    INSTALL_ASSERT_MSG(current && current->GetType() == SeedElementType::ProductSequence,
                       L"currentElement->GetType () == SeedElementType::ProductSequence");
    const auto children = Children(current);
    for (std::size_t i = 0; i < children->size(); ++i) {
        const auto& child = (*children)[i];
        const auto at = coordinates->GetChild(static_cast<std::uint32_t>(i), child);
        if (!IsSequence(child)) return at;
        // A nested sequence may hold nothing but empty sequences; its depth 0 answer then makes
        // the loop try the next child instead of ending the search.
        auto first = First(at);
        if (first->GetDepth() > 0) return first;
    }
    return std::make_shared<SeedElementCoordinates>();
}

// Finds the element that follows in document order, climbing out of finished sequences. Take a
// branch at index 2 of the root whose chosen sequence 1 has two elements: after 2, 1, 0 comes 2,
// 1, 1, then the climb passes the sequence and the branch, and the search resumes at index 3 of
// the root. Depth 0 means the end.
Coordinates SequenceWalker::Next(const Coordinates& coordinates) {
    Coordinates at = coordinates;
    // The position is a sequence right after Branch has chosen one of its alternatives; the walk
    // then has to enter that sequence before it looks at any sibling. If the sequence has nothing
    // to run, the climb below starts from it.
    if (IsSequence(at->GetCurrentElement())) {
        auto first = First(at);
        if (first->GetDepth() > 0) return first;
    }
    for (;;) {
        // Depth 1 is the root itself, which has no siblings to go on to, so the walk is over.
        if (at->GetDepth() <= 1) return std::make_shared<SeedElementCoordinates>();
        const auto parent = at->GetParent();
        const auto parentElement = parent->GetCurrentElement();
        // The siblings of a sequence inside a branch are alternatives, not successors. Climbing
        // straight to the branch keeps the run from executing a second alternative after the
        // chosen one.
        if (IsSequence(at->GetCurrentElement()) && parentElement &&
            parentElement->GetType() == SeedElementType::Branch) {
            at = parent;
            continue;
        }
        if (!IsSequence(parentElement)) {
            InstallLog::Error("GetNextActionableSequenceElement: expecting productSequence element as parent.");
            return std::make_shared<SeedElementCoordinates>();
        }
        const auto children = Children(parentElement);
        // The last index of the coordinates is the position within the parent, so the search
        // starts one past it. A branch that chose no alternative is left behind in the same way,
        // because the climb starts at the branch itself.
        for (std::size_t j = at->GetIndex(at->GetDepth() - 1) + 1; j < children->size(); ++j) {
            const auto& child = (*children)[j];
            const auto next = parent->GetChild(static_cast<std::uint32_t>(j), child);
            if (!IsSequence(child)) return next;
            auto first = First(next);
            if (first->GetDepth() > 0) return first;
        }
        at = parent;
    }
}

/// The banks of the elements on the execution stack as one bank, kept in step with the stack:
/// reads answer from the newest frame that holds the id, writes go to the top frame's bank.
/// It reads as the stack's chained bank does, but an index from id to the frames holding it
/// replaces the walk down the chain, so a step costs the same however many elements wrote
/// before it. Every write to a frame's bank must come through this view while the frame is
/// the top (the stack's own invariant), which is how the index learns of it.
class FrameIndexedBank final : public IPropertyBank {
public:
    // The frame starts without keys: the index learns of ids only through setProperty and
    // setValue, so the bank should be empty when it is pushed, as the one from Step is.
    void Push(std::shared_ptr<IPropertyBank> bank) { frames_.push_back({std::move(bank), {}}); }
    // Removes this frame's index from the owner list of each id it wrote. As the frame is the top,
    // its index is the last entry of those lists. If frames 0 and 2 hold an id, the list is 0, 2;
    // popping frame 2 leaves 0, and reads return the older value again.
    void Pop() {
        for (const std::wstring& key : frames_.back().keys) {
            auto owners = owners_.find(key);
            owners->second.pop_back();
            if (owners->second.empty()) owners_.erase(owners);
        }
        frames_.pop_back();
    }

    std::shared_ptr<Property> getProperty(const std::wstring& id) override {
        const auto owner = ownerOf(id);
        return owner ? owner->getProperty(id) : nullptr;
    }
    // Walks the index, not the frames, so an id held by several frames is listed once, from its
    // newest owner. The set also gives the lower-cased ids in sorted order.
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override {
        std::set<std::wstring> ids;
        // The init statement keeps the returned list alive for the whole loop; dereferencing the
        // temporary pointer directly in the range expression could leave the loop reading a
        // destroyed vector. The other loops here that declare "held" do so for the same reason.
        for (const auto& [key, owners] : owners_)
            for (const auto held = frames_[owners.back()].bank->getPropertyIds(); const std::wstring& id : *held)
                if (PocoWrapper::toLower(id) == key) ids.insert(StringUtil::ToLowerAscii(id));
        return std::make_shared<std::vector<std::wstring>>(ids.begin(), ids.end());
    }
    std::wstring getValue(const std::wstring& id) override {
        const auto property = getProperty(id);
        return property ? property->GetValue() : std::wstring();
    }
    // Needs at least one frame, as does setValue, because both write to the last one. The id is
    // recorded after the write, so a bank that throws leaves the index unchanged.
    void setProperty(const std::shared_ptr<Property>& property) override {
        frames_.back().bank->setProperty(property);
        record(PocoWrapper::toLower(property->GetId()));
    }
    // Never changes a value in an older frame. If frame 0 holds "a" and frame 3 is the top,
    // writing "b" puts a clone with "b" into frame 3 and leaves frame 0 alone, so popping frame 3
    // brings "a" back. Altering the older property in place would make that undo impossible.
    void setValue(const std::wstring& id, const std::wstring& value) override {
        const std::wstring key = PocoWrapper::toLower(id);
        const auto owners = owners_.find(key);
        const std::size_t top = frames_.size() - 1;
        if (owners != owners_.end() && owners->second.back() != top) {
            // An earlier element's value: the top takes a copy with the new value, keeping its spelling.
            if (const auto earlier = frames_[owners->second.back()].bank->getProperty(id)) {
                auto copy = Property::Clone(earlier);
                copy->SetValue(value);
                frames_.back().bank->setProperty(copy);
                record(key);
                return;
            }
        }
        frames_.back().bank->setValue(id, value);
        record(key);
    }

private:
    struct Frame {
        std::shared_ptr<IPropertyBank> bank;
        // Pop reads this list to know which owner lists to shorten, so it need not search the
        // whole index. An id appears once, however often the frame writes it.
        std::vector<std::wstring> keys;  // the lower-cased ids this frame holds
    };
    IPropertyBank* ownerOf(const std::wstring& id) const {
        const auto owners = owners_.find(PocoWrapper::toLower(id));
        return owners == owners_.end() ? nullptr : frames_[owners->second.back()].bank.get();
    }
    // Enters the top frame as the newest owner of the id. Indices are only appended here and only
    // removed by Pop, so each owner list stays in ascending order and its last entry is the newest
    // frame.
    void record(const std::wstring& key) {
        const std::size_t top = frames_.size() - 1;
        auto& owners = owners_[key];
        // A second entry for the same frame would survive Pop, which removes one entry per key,
        // and would then point at a frame that is gone.
        if (!owners.empty() && owners.back() == top) return;
        owners.push_back(top);
        frames_.back().keys.push_back(key);
    }

    std::vector<Frame> frames_;
    // Maps a lower-cased id to the indices of the frames that hold it. Between calls no list is
    // empty, since Pop erases a key with its last owner; lookups rely on that when they call
    // back() without a test.
    std::unordered_map<std::wstring, std::vector<std::size_t>> owners_;
};

using PageRecord = std::vector<std::shared_ptr<ProductSequenceExecutor::DialogPropertyInfoElement>>;

/// The state of one run of a root sequence.
class ProductSequenceRun {
public:
    // Only stores its arguments. resolver_, logger_ and sequenceBank_ are filled in by Run and
    // elementBank_ by each Step, so the other methods can be used only from within a run.
    ProductSequenceRun(std::shared_ptr<InstallModel::IProductSequence> root, std::shared_ptr<IUILayer> uiLayer,
                       std::shared_ptr<const InstallModel::DialogDeclarationMap> dialogDeclarations,
                       std::wstring invocationFolder, std::shared_ptr<IFeatureInfo> rootFeature,
                       std::shared_ptr<IPropertyBank> baseBank, std::shared_ptr<IPropertyAttributeProvider> attributes,
                       std::shared_ptr<IActionDeclarationProvider> actionDeclarations,
                       std::shared_ptr<InstallData> installData, ObjectModel objectModel,
                       std::shared_ptr<DiskCoster::DiskCoster> diskCoster, bool showPages, bool trackFeatureStates)
        : root_(std::move(root)),
          uiLayer_(std::move(uiLayer)),
          dialogDeclarations_(std::move(dialogDeclarations)),
          invocationFolder_(std::move(invocationFolder)),
          rootFeature_(std::move(rootFeature)),
          baseBank_(std::move(baseBank)),
          attributes_(std::move(attributes)),
          actionDeclarations_(std::move(actionDeclarations)),
          installData_(std::move(installData)),
          objectModel_(objectModel),
          diskCoster_(std::move(diskCoster)),
          showPages_(showPages),
          trackFeatureStates_(trackFeatureStates) {}

    ProductSequenceResult Run();

private:
    std::wstring FeatureList() const {
        return rootFeature_ ? FeatureUtil::GetFeatureListString(rootFeature_, false, true) : std::wstring();
    }
    std::wstring FeatureStates() const {
        return rootFeature_ ? FeatureUtil::SaveFeatureTreeInstallingState(rootFeature_) : std::wstring();
    }
    // Uses the elementBank_ of the current step, so a context must be made anew for each element.
    // Callers bind the dialog resolver first, because the texts are picked here: the resolver
    // bound to the page if there is one, otherwise the engine's.
    std::shared_ptr<ProductContext> NewContext(const std::shared_ptr<IArgProvider>& args) const {
        std::shared_ptr<IStringResolver> texts = dialogResolver_;
        if (!texts) texts = installData_->GetStringResolver();
        return std::make_shared<ProductContext>(rootFeature_, elementBank_, args, logger_, resolver_, texts,
                                                diskCoster_, installData_->GetMessageDialogProvider(), attributes_);
    }
    // Creates the resolver on the first call that finds both text folders set. Until then each
    // call looks again, since an earlier element may not yet have set them, while the warning is
    // logged just once per run.
    void BindDialogResolver(const std::wstring& pageId) {
        if (!dialogResolver_) {
            // The page texts live in the UI text folders that the UI bank names. A run over a
            // bank without them (a prerequisite evaluated over a bare bank) translates through
            // the engine's resolver instead of failing the whole install.
            for (const wchar_t* folder : {L"$product.uitext.dir", L"$framework.uitext.dir"})
                if (elementBank_->getValue(folder).empty()) {
                    if (!textFoldersMissingLogged_)
                        InstallLog::Warn(std::wstring(L"ExecuteRootProductSequence: ") + folder +
                                         L" is not set; texts are translated by the engine's string resolver.");
                    textFoldersMissingLogged_ = true;
                    return;
                }
            dialogResolver_ = std::make_shared<DialogStringResolver>(
                elementBank_, resolver_, GetInstallerLanguage(installData_->GetEngineFolder()));
        }
        // Must be repeated for each element even though the resolver is reused, because
        // elementBank_ is replaced in every step and the resolver would otherwise go on with the
        // bank of an earlier one.
        dialogResolver_->SetDialog(pageId, elementBank_);
    }
    // Marks the current element's record as a page. Run reports only the properties of named
    // records, so what actions and property elements wrote is left out of the id list.
    void NamePage(const std::wstring& pageId) { pageRecord_.back()->dialogId = pageId; }

    void Step();
    void RunAction(const std::shared_ptr<InstallModel::IActionRef>& reference);
    void Branch(const std::shared_ptr<InstallModel::IBranch>& branch);
    void OldPage(const std::shared_ptr<InstallModel::IDialogRef>& page);
    void NewPage(const std::shared_ptr<InstallModel::IDialogRef2>& page);
    void MoveOn();

    std::shared_ptr<InstallModel::IProductSequence> root_;
    std::shared_ptr<IUILayer> uiLayer_;
    std::shared_ptr<const InstallModel::DialogDeclarationMap> dialogDeclarations_;
    std::wstring invocationFolder_;
    std::shared_ptr<IFeatureInfo> rootFeature_;
    std::shared_ptr<IPropertyBank> baseBank_;
    std::shared_ptr<IPropertyAttributeProvider> attributes_;
    std::shared_ptr<IActionDeclarationProvider> actionDeclarations_;
    std::shared_ptr<InstallData> installData_;
    ObjectModel objectModel_;
    std::shared_ptr<DiskCoster::DiskCoster> diskCoster_;
    bool showPages_;
    bool trackFeatureStates_;

    std::shared_ptr<IPropertyResolver> resolver_;
    std::shared_ptr<ILogger> logger_;
    // The base bank with a bank of this run's own on top, which takes the feature list that Run
    // writes; the caller's bank is not written by that.
    std::shared_ptr<IPropertyBank> sequenceBank_;
    // What the current element reads and writes: its invocation folder, the sequence bank and the
    // frames. It is valid for one step and rebuilt by the next.
    std::shared_ptr<IPropertyBank> elementBank_;
    std::shared_ptr<DialogStringResolver> dialogResolver_;
    SequenceWalker walker_;
    ExecutionStack stack_;
    std::shared_ptr<FrameIndexedBank> frames_ = std::make_shared<FrameIndexedBank>();
    // One entry per frame, in stack order, with the feature states that held before the element
    // ran. The entry shares its bank with the frame, so it sees later writes to it.
    PageRecord pageRecord_;
    // The element to run next. It points at a sequence only between Branch choosing an alternative
    // and MoveOn walking into it.
    Coordinates current_;
    Direction direction_ = Direction::Forward;
    std::wstring featureList_;
    // The saved form of the feature tree as last seen, compared with the present one to tell
    // whether an element changed it.
    std::wstring featureStates_;
    // Set only when a cancel has emptied the stack. An ordinary end shows instead as coordinates
    // of depth 0.
    bool ended_ = false;
    bool textFoldersMissingLogged_ = false;
};

// There are three ways to finish. A root condition that does not hold gives an empty bank and an
// empty list; a cancelled run gives a value-initialized result, so a caller has to test the bank
// pointer; a completed run gives the chained banks of its frames and the ids written by its pages.
ProductSequenceResult ProductSequenceRun::Run() {
    resolver_ = installData_->GetPropertyResolver();
    // Declared ahead of the condition test and the early returns, so Start and Stop are paired
    // even for a sequence that turns out not to run.
    UILayerRun layer(uiLayer_);
    featureList_ = FeatureList();
    featureStates_ = FeatureStates();
    sequenceBank_ = ChainedPropertyBank::Create(baseBank_, std::make_shared<BasicPropertyBank>());
    // Has to precede the condition test, which reads sequenceBank_ and may ask for the feature
    // list.
    sequenceBank_->setValue(InstallerConstants::FeaturesPropertyId, featureList_);

    if (const auto condition = root_->GetCondition();
        condition && !EvaluateProductCondition(condition, sequenceBank_, resolver_))
        return {std::make_shared<BasicPropertyBank>(), std::make_shared<PropertyStackElementList>()};

    logger_ = InstallLogLogger::GetInstallLogLogger();
    current_ = walker_.First(std::make_shared<SeedElementCoordinates>(root_));
    while (current_ && current_->GetDepth() > 0 && !ended_) Step();
    if (ended_) return {};

    auto ids = std::make_shared<PropertyStackElementList>();
    // Ids are added page by page without removing duplicates: two pages that both wrote the same
    // id contribute it twice, in the order in which the pages stand on the stack.
    for (const auto& entry : pageRecord_) {
        if (entry->dialogId.empty()) continue;
        for (const auto held = entry->propertyBank->getPropertyIds(); const std::wstring& id : *held)
            ids->push_back(std::make_shared<PropertyStackElement>(PropertyStackElement{id}));
    }
    return {stack_.GetChainedPropertyBank(nullptr), ids};
}

// Executes the element at current_ and then lets MoveOn choose the next. direction_ tells on entry
// how the element was reached and on exit, if a page has changed it, where to go from here.
void ProductSequenceRun::Step() {
    // A frame is pushed only when an element is entered forward. Going back, the top frame already
    // belongs to current_, so a page shown again keeps its earlier values, and if it then answers
    // forward its frame simply stays in place.
    if (direction_ == Direction::Forward) {
        auto bank = std::make_shared<BasicPropertyBank>();
        stack_.Push(current_, bank);
        frames_->Push(bank);
        pageRecord_.push_back(std::make_shared<ProductSequenceExecutor::DialogPropertyInfoElement>(
            ProductSequenceExecutor::DialogPropertyInfoElement{std::wstring(), bank, featureStates_}));
    }
    InstallLog::Info(L"Processing coordinate: <" + JoinCoordinateIndices(*current_, L", ") + L">");

    // The folder is joined to the indices without a separator, so invocationFolder_ must end in a
    // backslash: "D:\run\" with the indices 0, 2, 1 gives "D:\run\0-2-1\". As the path follows
    // from the coordinates alone, the rollback of an action gets the same folder as its execution
    // did.
    const auto invocation = CreateSimplePropertyProvider(
        {{kInvocationDataProperty, invocationFolder_ + JoinCoordinateIndices(*current_, L"-") + L"\\"}});
    elementBank_ = ChainedPropertyBank::Create(
        std::vector<std::shared_ptr<IPropertyProvider>>{invocation, sequenceBank_}, frames_);

    // The guard must exist before the next line replaces the overlay. While the step lasts, the
    // engine's install data sees the values of the frames; afterwards it has its former overlay
    // again, also when the element throws.
    OverlayRestore overlay(installData_);
    installData_->SetOverlayPropBank(frames_);

    const auto element = current_->GetCurrentElement();
    bool handled = false;
    // A null element is treated as a sequence, a type without a case here, so it ends in the error
    // below and is not dereferenced. A cast that fails leaves handled false and ends there too.
    switch (element ? element->GetType() : SeedElementType::ProductSequence) {
        case SeedElementType::ActionRef:
            if (const auto reference = std::dynamic_pointer_cast<InstallModel::IActionRef>(element)) {
                RunAction(reference);
                handled = true;
            }
            break;
        case SeedElementType::PropertyElement:
            if (const auto property = std::dynamic_pointer_cast<InstallModel::IPropertyElement>(element)) {
                // Nothing needs undoing on the way back: the value lives in this element's frame,
                // which MoveOn is about to pop. The same holds for a branch, whose choice is made
                // anew when the run comes forward again.
                if (direction_ == Direction::Forward)
                    SetPropertyFromElement(property, elementBank_, resolver_, logger_);
                handled = true;
            }
            break;
        case SeedElementType::Branch:
            if (const auto branch = std::dynamic_pointer_cast<InstallModel::IBranch>(element)) {
                if (direction_ == Direction::Forward) Branch(branch);
                handled = true;
            }
            break;
        case SeedElementType::DialogRef:
            if (const auto page = std::dynamic_pointer_cast<InstallModel::IDialogRef>(element)) {
                // On cancel the pages are passed over without being shown, so the user is not
                // asked again while the actions beneath them are rolled back.
                if (direction_ != Direction::Cancel) OldPage(page);
                handled = true;
            }
            break;
        case SeedElementType::DialogRef2:
            if (const auto page = std::dynamic_pointer_cast<InstallModel::IDialogRef2>(element)) {
                if (direction_ != Direction::Cancel) NewPage(page);
                handled = true;
            }
            break;
        default: break;
    }
    if (!handled) InstallLog::Error("ExecuteRootProductSequence: Unexpected element type.");

    // Must stay ahead of MoveOn, which pops the frame when going back and would leave another
    // element's bank on top. The level is tested first so that the dump costs nothing when it
    // would not be logged.
    if (InstallLog::Takes(InstallLog::LogLevel::Debug)) {
        InstallLog::Debug("ExecuteRootProductSequence: properties written by this product sequence element:");
        PropertyUtil::DumpPropertyBank(stack_.Top()->propertyBank, attributes_);
    }
    MoveOn();
}

// Runs the action forward or, for both Back and Cancel, in rollback mode. Arguments are bound the
// same way in either mode, and the element's frame is still on the stack during rollback, so the
// action can read the values it wrote when it ran. An action without a declaration is logged and
// passed over, and the run goes on.
void ProductSequenceRun::RunAction(const std::shared_ptr<InstallModel::IActionRef>& reference) {
    const std::int32_t mode = direction_ == Direction::Forward ? ActionRunMode::Execute : ActionRunMode::Rollback;
    const std::wstring actionId = Text(reference->getId());
    const auto declaration =
        actionDeclarations_ ? actionDeclarations_->GetActionDeclaration(actionId, objectModel_) : nullptr;
    if (!declaration) {
        InstallLog::Error(L"No actionDeclaration for: " + actionId);
        return;
    }
    const bool hasOutputs = static_cast<bool>(declaration->getOutputs());
    const bool mapsOutputs = reference->getOutputs() && !reference->getOutputs()->empty();
    if (mapsOutputs && !hasOutputs)
        // A seed fault, not an engine one: the action still runs, its writes bound to the
        // reference's own mappings.
        InstallLog::Error(L"Action reference " + actionId + L" maps outputs that its declaration does not declare.");

    const auto arguments = SequenceExecutorUtil::BindActionArguments(reference, declaration);
    SequenceExecutorUtil::LogActionRun(actionId, kProductScope, *arguments, current_, elementBank_, resolver_,
                                       attributes_, logger_);
    const auto args = CreateSequenceExecutorArgProvider(CreateMapArgProvider(*arguments), ContextType::ProductContext);
    // The empty id means that no page is involved. The call must come before NewContext, which
    // picks up the resolver bound here.
    BindDialogResolver(std::wstring());
    std::shared_ptr<IProductContext> context = NewContext(args);
    // The context is wrapped as soon as either side mentions outputs. From then on the action can
    // write only through the mappings; an action with no outputs on either side writes to its
    // context under the ids it uses itself.
    if (hasOutputs || mapsOutputs)
        context = std::make_shared<ProductWithOutputContext>(
            context, SequenceExecutorUtil::BindActionOutputs(reference, declaration));
    (void)SequenceExecutorUtil::RunAction(declaration, mode, context);
}

// The first alternative that has no condition or whose condition holds is taken, so one without a
// condition acts as an "else" and belongs last. Conditions see the values written by earlier
// elements. If none fits, current_ stays on the branch and MoveOn continues behind it.
void ProductSequenceRun::Branch(const std::shared_ptr<InstallModel::IBranch>& branch) {
    const auto children = branch->getChildElements();
    for (std::size_t i = 0; i < children->size(); ++i) {
        const auto sequence = std::dynamic_pointer_cast<InstallModel::IProductSequence>((*children)[i]);
        if (!sequence) continue;  // the seed reader puts only product sequences in a branch
        const auto condition = sequence->GetCondition();
        if (!condition || EvaluateProductCondition(condition, elementBank_, resolver_)) {
            // Only current_ moves into the alternative; the stack still holds the coordinates of
            // the branch. A later step back therefore returns to the branch, and going forward
            // from there chooses again with the values of that moment.
            current_ = current_->GetChild(static_cast<std::uint32_t>(i), (*children)[i]);
            return;
        }
    }
}

// Either shows the page and turns its outcome code into a direction, or, in a run without pages,
// fills in the properties the page would have written. The direction changes only when pages are
// shown, so a run without them goes forward throughout.
void ProductSequenceRun::OldPage(const std::shared_ptr<InstallModel::IDialogRef>& page) {
    const std::wstring pageId = Text(page->getId());
    if (showPages_) {
        const auto args = CreateSequenceExecutorArgProvider(CreateEmptyArgProvider(), ContextType::UIContext);
        BindDialogResolver(pageId);
        InstallLog::Info(L"Showing dialog: " + pageId + Suffix(*current_));
        const auto context = NewContext(args);
        // The last argument tells the layer that the page was reached by stepping back, not
        // forward. It has to be computed before the outcome overwrites direction_.
        const DialogResult outcome = uiLayer_->ShowDialogRef(context, page, direction_ != Direction::Forward);
        switch (outcome.code) {
            case 0: direction_ = Direction::Forward; break;
            case 1: direction_ = Direction::Back; break;
            case 2:
                InstallLog::Info("User Cancelled.  Rolling back all actions.");
                direction_ = Direction::Cancel;
                break;
            default:
                InstallLog::Error("Unknown UI result.  Continuing in forward direction.");
                direction_ = Direction::Forward;
                break;
        }
    } else {
        const auto engineBank = installData_->GetPropBank();
        const std::wstring folder = engineBank->getValue(kDialogFileDirProperty);
        std::set<std::wstring> names;
        // Gathers the property ids that belong to the dialog. The set removes duplicates, so each
        // property is copied once.
        UILayerUtils::CollectDialogIds(pageId, dialogDeclarations_, folder, names);
        for (const std::wstring& name : names) {
            // The engine bank is asked for the id qualified at product scope. What it holds is
            // copied into this element's frame, so the skipped page leaves a record like a shown
            // one and its ids reach the result of Run; an id without a property is logged and left
            // out.
            const auto property = engineBank->getProperty(resolver_->GetQualifiedId(name, kProductScope));
            if (property)
                elementBank_->setProperty(property);
            else
                InstallLog::Error(L"Skipped dialog does not have write property in property bank.  Id: " + pageId +
                                  L".  Property id: " + name);
        }
    }
    NamePage(pageId);
}

// Differs from OldPage in that input comes back as a bank of values, which is copied here, and in
// that an unknown outcome code counts as forward without an error. With pages switched off nothing
// is written, but the record is still named.
void ProductSequenceRun::NewPage(const std::shared_ptr<InstallModel::IDialogRef2>& page) {
    const std::wstring pageId = Text(page->getId());
    if (showPages_) {
        const auto args = CreateSequenceExecutorArgProvider(CreateEmptyArgProvider(), ContextType::ProductContext);
        BindDialogResolver(std::wstring());
        const auto context = NewContext(args);
        InstallLog::Info(L"Showing dialog: " + pageId + Suffix(*current_));
        const DialogResult outcome = uiLayer_->ShowDialogRef2(context, page, direction_ != Direction::Forward);
        if (outcome.code == 1) {
            direction_ = Direction::Back;
        } else if (outcome.code == 2) {
            direction_ = Direction::Cancel;
        } else {
            direction_ = Direction::Forward;
            // Input is taken over only when going forward. On Back or Cancel the page's frame is
            // about to be popped, so values stored in it would be lost anyway.
            if (outcome.values) {
                for (const auto held = outcome.values->getPropertyIds(); const std::wstring& id : *held)
                    context->SetProperty(id, outcome.values->getValue(id));
            } else {
                InstallLog::Info("The UILayer did not return any user input");
            }
        }
    }
    NamePage(pageId);
}

// Going forward, advances through the walker. Otherwise drops the frame of the element just
// handled and returns to the one before it. With an action between two pages, Back on the second
// page pops that page, the next step rolls the action back and pops it, and the step after that
// shows the first page again.
void ProductSequenceRun::MoveOn() {
    if (direction_ == Direction::Forward) {
        current_ = walker_.Next(current_);
        if (trackFeatureStates_ && rootFeature_) {
            const std::wstring list = FeatureList();
            if (list != featureList_) {
                elementBank_->setValue(InstallerConstants::FeaturesPropertyId, list);
                featureList_ = list;
            }
            // The new states are kept for the next Step, which stores them in its page record as
            // the state before its element. This element's own record keeps the states from before
            // the change, which is what stepping back over it needs.
            const std::wstring states = FeatureStates();
            if (states != featureStates_) {
                featureStates_ = states;
                InstallLog::Info("Feature state had been changed");
            }
        }
        return;
    }
    (void)stack_.Pop();
    // The stack, these frames and pageRecord_ are pushed together in Step and must be popped
    // together here; otherwise reads, coordinates and saved feature states would belong to
    // different elements.
    frames_->Pop();
    const auto left = pageRecord_.back();
    pageRecord_.pop_back();
    // Brings the feature tree back to what it was before the element ran. featureStates_ has to
    // follow, or the next comparison would take the restored tree for a new change.
    if (trackFeatureStates_ && rootFeature_ && left->featureStates != featureStates_) {
        FeatureUtil::RestoreFeatureTreeInstallingState(rootFeature_, left->featureStates);
        featureStates_ = left->featureStates;
    }
    // The new top is the element that ran before this one. Its coordinates come from the stack and
    // not from walking backwards, so the way back follows the branches that were really taken.
    if (!stack_.IsEmpty()) {
        current_ = stack_.Top()->coordinates;
        return;
    }
    // With the stack empty, each recorded element has been visited in reverse, and a cancelled run
    // is finished. Run then returns its value-initialized result.
    if (direction_ == Direction::Cancel) {
        ended_ = true;
        return;
    }
    // Back from the first element has nowhere to go, so the sequence starts over from its
    // beginning with an empty stack.
    InstallLog::Error("Empty execution stack encountered while stepping backwards.");
    direction_ = Direction::Forward;
    current_ = walker_.First(std::make_shared<SeedElementCoordinates>(root_));
}

// ---------------------------------------------------------------------------------------------
// Dump and check

using InfoMap = std::map<const InstallModel::ISeedElement*, Coordinates>;

// Records the coordinates of each element below the given one, so that dump and check can print
// positions without passing coordinates through their recursion. Should one element object occur
// in two places, the later position replaces the earlier. A null element is entered under the null
// key and not descended into.
void BuildSeedElementInfoMap(const std::shared_ptr<InstallModel::ISeedElement>& element, const Coordinates& coordinates,
                             InfoMap& map) {
    map[element.get()] = coordinates;
    if (!element) return;
    const auto type = element->GetType();
    if (type != SeedElementType::Branch && type != SeedElementType::ProductSequence) return;
    const auto children = ChildrenOf(element);
    for (std::size_t i = 0; i < children->size(); ++i)
        BuildSeedElementInfoMap((*children)[i], coordinates->GetChild(static_cast<std::uint32_t>(i), (*children)[i]),
                                map);
}

std::wstring Indent(int depth) { return std::wstring(static_cast<std::size_t>(depth) * 2, L' '); }

// An element that is not in the map gets no position instead of failing, so its line is still
// logged.
std::wstring SuffixOf(const InfoMap& map, const std::shared_ptr<InstallModel::ISeedElement>& element) {
    const auto found = map.find(element.get());
    return found == map.end() ? std::wstring() : Suffix(*found->second);
}

// Declared early because conditions and operators contain each other, and the functions that print
// them call one another in turn.
void DumpConditionOperatable(const std::shared_ptr<InstallModel::IConditionOperatable>& operatable, int depth);

// Prints the operator and then its operands one level deeper. NOT has a single operand, which is
// put into the same list so that one loop serves all three kinds. An unknown operator is logged
// and its operands are not visited.
void DumpConditionOperator(const std::shared_ptr<InstallModel::IConditionOperator>& op, int depth) {
    INSTALL_ASSERT(op.get() != nullptr);
    InstallModel::ConditionOperatableList operands;
    switch (op->getOperatorType()) {
        case InstallModel::ConditionOperatorType::And:
            InstallLog::Info(Indent(depth) + L"AND Condition");
            if (const auto o = std::dynamic_pointer_cast<InstallModel::IAndConditionOperator>(op))
                operands = *o->getConditionOperatables();
            break;
        case InstallModel::ConditionOperatorType::Or:
            InstallLog::Info(Indent(depth) + L"OR Condition");
            if (const auto o = std::dynamic_pointer_cast<InstallModel::IOrConditionOperator>(op))
                operands = *o->getConditionOperatables();
            break;
        case InstallModel::ConditionOperatorType::Not:
            InstallLog::Info(Indent(depth) + L"NOT Condition");
            if (const auto o = std::dynamic_pointer_cast<InstallModel::INotConditionOperator>(op))
                operands.push_back(o->getConditionOperatable());
            break;
        default: InstallLog::Error("DumpConditionOperator: Unhandled condition operator type."); return;
    }
    for (const auto& operand : operands) DumpConditionOperatable(operand, depth + 1);
}

void DumpCondition(const std::shared_ptr<InstallModel::ICondition>& condition, int depth) {
    INSTALL_ASSERT(condition.get() != nullptr);
    std::wstring line = Indent(depth) + L"Condition.";
    // Attributes that are not set are left out of the line. A condition with only a property P and
    // a value 1 prints as "Condition.  property=P  value=1".
    const std::pair<const wchar_t*, InstallModel::SeedText> attributes[] = {
        {L"  property=", condition->getProperty()},
        {L"  value=", condition->getValue()},
        {L"  casesensitive=", condition->getCaseSensitive()},
        {L"  trim=", condition->getTrim()},
        {L"  isset=", condition->getIsSet()},
        {L"  istrue=", condition->getIsTrue()},
        {L"  isfalse=", condition->getIsFalse()}};
    for (const auto& [label, text] : attributes)
        if (text) line += label + *text;
    InstallLog::Info(line);
    if (const auto op = condition->getConditionOperator()) DumpConditionOperator(op, depth + 1);
}

void DumpConditionOperatable(const std::shared_ptr<InstallModel::IConditionOperatable>& operatable, int depth) {
    if (operatable && operatable->GetType() == SeedElementType::Condition)
        if (const auto condition = std::dynamic_pointer_cast<InstallModel::ICondition>(operatable))
            return DumpCondition(condition, depth);
    if (operatable && operatable->GetType() == SeedElementType::ConditionOperator)
        if (const auto op = std::dynamic_pointer_cast<InstallModel::IConditionOperator>(operatable))
            return DumpConditionOperator(op, depth);
    InstallLog::Error("DumpConditionOperatable: Unhandled condition operatable.");
}

// Prints the subtree with two spaces of indent per level. It describes the whole tree, so all
// alternatives of a branch appear, whatever their conditions would give. An element whose type and
// interface do not match drops out of the switch and is logged as unhandled.
void DumpSequenceElement(const std::shared_ptr<InstallModel::ISeedElement>& element, const InfoMap& map, int depth) {
    INSTALL_ASSERT(element.get() != nullptr);
    const std::wstring indent = Indent(depth);
    const std::wstring suffix = SuffixOf(map, element);
    switch (element->GetType()) {
        case SeedElementType::ActionRef:
            if (const auto reference = std::dynamic_pointer_cast<InstallModel::IActionRef>(element)) {
                InstallLog::Info(indent + L"ActionRef.  Id: " + Text(reference->getId()) + suffix);
                if (const auto args = reference->getArgs())
                    for (const auto& arg : *args)
                        InstallLog::Info(indent + L"  Name: " + Text(arg->getName()) + L"  Value: " +
                                         Text(arg->getValue()));
                return;
            }
            break;
        case SeedElementType::PropertyElement:
            if (const auto property = std::dynamic_pointer_cast<InstallModel::IPropertyElement>(element)) {
                InstallLog::Info(indent + L"SetProperty.  Id: " + Text(property->getId()) + L"   Value: " +
                                 Text(property->getValue()) + suffix);
                return;
            }
            break;
        case SeedElementType::Branch:
            InstallLog::Info(indent + L"Branch" + suffix);
            for (const auto held = ChildrenOf(element); const auto& child : *held)
                DumpSequenceElement(child, map, depth + 1);
            return;
        case SeedElementType::DialogRef:
            if (const auto page = std::dynamic_pointer_cast<InstallModel::IDialogRef>(element)) {
                InstallLog::Info(indent + L"Dialog.  Id: " + Text(page->getId()) + suffix);
                return;
            }
            break;
        case SeedElementType::DialogRef2:
            if (const auto page = std::dynamic_pointer_cast<InstallModel::IDialogRef2>(element)) {
                InstallLog::Info(indent + L"Dialog2.  Id: " + Text(page->getId()) + suffix);
                return;
            }
            break;
        case SeedElementType::ProductSequence:
            if (const auto sequence = std::dynamic_pointer_cast<InstallModel::IProductSequence>(element)) {
                InstallLog::Info(indent + L"ProductSequence" + suffix);
                if (const auto condition = sequence->GetCondition()) DumpCondition(condition, depth + 1);
                for (const auto held = sequence->getChildElements(); const auto& child : *held)
                    DumpSequenceElement(child, map, depth + 1);
                return;
            }
            break;
        default: break;
    }
    InstallLog::Error("DumpSequenceElement: Unhandled seed element type.");
}

// Walks the tree and logs, for each element, the property ids that cannot be resolved at product
// scope. It only reports: nothing is changed, and an unresolved id does not stop the walk. The
// element map is held by reference and has to outlive the checker.
class SequenceChecker {
public:
    SequenceChecker(std::shared_ptr<InstallData> installData,
                    std::shared_ptr<const InstallModel::DialogDeclarationMap> dialogDeclarations, const InfoMap& map)
        : installData_(std::move(installData)),
          resolver_(installData_->GetPropertyResolver()),
          dialogDeclarations_(std::move(dialogDeclarations)),
          map_(map) {}

    void Check(const std::shared_ptr<InstallModel::ISeedElement>& element);

private:
    // Without a resolver nothing can be resolved, so every id then counts as unresolved.
    bool Unresolved(const std::wstring& id) const {
        return !resolver_ || resolver_->ResolvePropertyId(id, kProductScope).empty();
    }
    void AddUnresolved(const std::shared_ptr<SequenceExecutorUtil::IdSet>& ids, std::set<std::wstring>& out) const {
        if (!ids) return;
        for (const std::wstring& id : *ids)
            if (Unresolved(id)) out.insert(id);
    }
    // Handles text in which property references are embedded. The ids are collected with the
    // resolver's help, and one that comes back without a qualifier is taken as unresolved.
    void AddUnqualifiedReferences(const std::wstring& raw, std::set<std::wstring>& out) const {
        for (const auto held = RawArgFormatter::CollectPropertyIds(raw, kProductScope, resolver_);
             const std::wstring& id : *held)
            if (!PropertyId::IsQualified(id)) out.insert(StringUtil::ToLowerAscii(id));
    }
    void CollectCondition(const std::shared_ptr<InstallModel::ICondition>& condition,
                          std::set<std::wstring>& out) const;
    void CollectOperatable(const std::shared_ptr<InstallModel::IConditionOperatable>& operatable,
                           std::set<std::wstring>& out) const;
    // Writes the header only when there is something to list, so elements without findings leave
    // no trace in the log. The set gives sorted ids without repeats.
    void Report(const std::wstring& header, const std::set<std::wstring>& ids) const {
        if (ids.empty()) return;
        InstallLog::Error(header);
        for (const std::wstring& id : ids) InstallLog::Error(L"  Could not resolve property at product scope: " + id);
    }

    // Must stay declared before resolver_: members are initialized in this order, and the
    // constructor obtains the resolver through installData_ after the parameter has been moved
    // from.
    std::shared_ptr<InstallData> installData_;
    std::shared_ptr<IPropertyResolver> resolver_;
    std::shared_ptr<const InstallModel::DialogDeclarationMap> dialogDeclarations_;
    const InfoMap& map_;
};

// Follows operators down to the conditions they combine, adding to the same set, so a sequence
// reports all ids of its condition tree together under one header.
void SequenceChecker::CollectOperatable(const std::shared_ptr<InstallModel::IConditionOperatable>& operatable,
                                        std::set<std::wstring>& out) const {
    if (operatable && operatable->GetType() == SeedElementType::Condition)
        if (const auto condition = std::dynamic_pointer_cast<InstallModel::ICondition>(operatable))
            return CollectCondition(condition, out);
    if (operatable && operatable->GetType() == SeedElementType::ConditionOperator) {
        if (const auto o = std::dynamic_pointer_cast<InstallModel::IAndConditionOperator>(operatable)) {
            for (const auto held = o->getConditionOperatables(); const auto& operand : *held)
                CollectOperatable(operand, out);
            return;
        }
        if (const auto o = std::dynamic_pointer_cast<InstallModel::IOrConditionOperator>(operatable)) {
            for (const auto held = o->getConditionOperatables(); const auto& operand : *held)
                CollectOperatable(operand, out);
            return;
        }
        if (const auto o = std::dynamic_pointer_cast<InstallModel::INotConditionOperator>(operatable)) {
            CollectOperatable(o->getConditionOperatable(), out);
            return;
        }
        InstallLog::Error("DumpConditionOperator: Unhandled condition operator type.");
        return;
    }
    InstallLog::Error("DumpConditionOperatable: Unhandled condition operatable.");
}

void SequenceChecker::CollectCondition(const std::shared_ptr<InstallModel::ICondition>& condition,
                                       std::set<std::wstring>& out) const {
    INSTALL_ASSERT(condition.get() != nullptr);
    // These four attributes each name a property directly, so their whole text is tested as an id.
    // The value attribute is free text that may contain references and is therefore searched
    // instead.
    for (const auto& text :
         {condition->getProperty(), condition->getIsSet(), condition->getIsTrue(), condition->getIsFalse()})
        if (text && Unresolved(*text)) out.insert(StringUtil::ToLowerAscii(*text));
    if (const auto value = condition->getValue()) AddUnqualifiedReferences(*value, out);
    if (const auto op = condition->getConditionOperator()) CollectOperatable(op, out);
}

// Handles all alternatives of a branch, whether or not a run would choose them. Findings are
// collected per element and reported under its own header, and a sequence reports its condition
// before its children are visited, so the log follows the order of the tree.
void SequenceChecker::Check(const std::shared_ptr<InstallModel::ISeedElement>& element) {
    INSTALL_ASSERT(element.get() != nullptr);
    const std::wstring suffix = SuffixOf(map_, element);
    std::set<std::wstring> unresolved;
    switch (element->GetType()) {
        case SeedElementType::ActionRef:
            if (const auto reference = std::dynamic_pointer_cast<InstallModel::IActionRef>(element)) {
                AddUnresolved(SequenceExecutorUtil::CollectActionRefPropertyIds(reference), unresolved);
                Report(L"ActionRef.  Id: " + Text(reference->getId()) + suffix, unresolved);
                return;
            }
            break;
        case SeedElementType::PropertyElement:
            if (const auto property = std::dynamic_pointer_cast<InstallModel::IPropertyElement>(element)) {
                const std::wstring id = Text(property->getId());
                if (Unresolved(id)) unresolved.insert(id);
                AddUnqualifiedReferences(Text(property->getValue()), unresolved);
                Report(L"SetProperty.  Id: " + id + L"   Value: " + Text(property->getValue()) + suffix, unresolved);
                return;
            }
            break;
        case SeedElementType::Branch:
            for (const auto held = ChildrenOf(element); const auto& child : *held) Check(child);
            return;
        case SeedElementType::DialogRef:
            if (const auto page = std::dynamic_pointer_cast<InstallModel::IDialogRef>(element)) {
                const std::wstring folder = installData_->GetPropBankWithSpecials()->getValue(kDialogFileDirProperty);
                // The same collection that OldPage uses for a skipped page, so the ids checked
                // here are found the way the run finds them.
                std::set<std::wstring> names;
                UILayerUtils::CollectDialogIds(Text(page->getId()), dialogDeclarations_, folder, names);
                for (const std::wstring& name : names)
                    if (Unresolved(name)) unresolved.insert(name);
                Report(L"Dialog.  Id: " + Text(page->getId()) + suffix, unresolved);
                return;
            }
            break;
        case SeedElementType::DialogRef2:
            if (const auto page = std::dynamic_pointer_cast<InstallModel::IDialogRef2>(element)) {
                AddUnresolved(SequenceExecutorUtil::CollectDialogRefPropertyIds(page), unresolved);
                Report(L"dialogRef2.  Id: " + Text(page->getId()) + suffix, unresolved);
                return;
            }
            break;
        case SeedElementType::ProductSequence:
            if (const auto sequence = std::dynamic_pointer_cast<InstallModel::IProductSequence>(element)) {
                if (const auto condition = sequence->GetCondition()) CollectCondition(condition, unresolved);
                Report(L"ProductSequence" + suffix, unresolved);
                for (const auto held = sequence->getChildElements(); const auto& child : *held) Check(child);
                return;
            }
            break;
        default: break;
    }
    InstallLog::Error("DumpSequenceElement: Unhandled seed element type.");
}

/// A Windows path with a drive ("C:\") or a network share ("\\server\").
bool IsAbsoluteFolder(const std::wstring& path) {
    // The separator after the colon matters: "C:\data" passes, while "C:data" is relative to the
    // current folder of that drive and is refused.
    if (path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) return true;
    // Needs a character other than a backslash after the two leading ones, so "\\server" passes.
    // "\data" is refused because it depends on the current drive.
    return path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ProductSequenceResult ProductSequenceExecutor::ExecuteProductSequence(
    const std::shared_ptr<InstallModel::IProductSequence>& root, const std::shared_ptr<IUILayer>& uiLayer,
    const std::shared_ptr<const InstallModel::DialogDeclarationMap>& dialogDeclarations,
    const std::shared_ptr<IActionDeclarationProvider>& actionDeclarations, const std::wstring& invocationFolder,
    const std::shared_ptr<IFeatureInfo>& rootFeature, const std::shared_ptr<IPropertyAttributeProvider>& attributes,
    const std::shared_ptr<InstallData>& installData, ObjectModel objectModel,
    const std::shared_ptr<DiskCoster::DiskCoster>& diskCoster, bool showPages, bool trackFeatureStates) {
    // Runs over the engine's own bank. The two methods take their arguments in different orders,
    // with actionDeclarations before the folder here and after the attributes there, so take care
    // when adding one.
    return ExecuteRootProductSequence(root, uiLayer, dialogDeclarations, invocationFolder, rootFeature,
                                      installData->GetPropBankWithSpecials(), attributes, actionDeclarations,
                                      installData, objectModel, diskCoster, showPages, trackFeatureStates);
}

ProductSequenceResult ProductSequenceExecutor::ExecuteRootProductSequence(
    const std::shared_ptr<InstallModel::IProductSequence>& root, const std::shared_ptr<IUILayer>& uiLayer,
    const std::shared_ptr<const InstallModel::DialogDeclarationMap>& dialogDeclarations,
    const std::wstring& invocationFolder, const std::shared_ptr<IFeatureInfo>& rootFeature,
    const std::shared_ptr<IPropertyBank>& baseBank, const std::shared_ptr<IPropertyAttributeProvider>& attributes,
    const std::shared_ptr<IActionDeclarationProvider>& actionDeclarations,
    const std::shared_ptr<InstallData>& installData, ObjectModel objectModel,
    const std::shared_ptr<DiskCoster::DiskCoster>& diskCoster, bool showPages, bool trackFeatureStates) {
    // A new object per call, so no frames, page records or direction carry over from one run to
    // the next.
    ProductSequenceRun run(root, uiLayer, dialogDeclarations, invocationFolder, rootFeature, baseBank, attributes,
                           actionDeclarations, installData, objectModel, diskCoster, showPages, trackFeatureStates);
    return run.Run();
}

// Uses a walker of its own, so child lists are fetched again for each call; a run keeps one walker
// to avoid that. Coordinates of depth 0 mean there is no such element.
Coordinates ProductSequenceExecutor::GetFirstActionableSequenceElement(const Coordinates& coordinates) {
    return SequenceWalker().First(coordinates);
}

Coordinates ProductSequenceExecutor::GetNextActionableSequenceElement(const Coordinates& coordinates) {
    return SequenceWalker().Next(coordinates);
}

// Runs the prerequisite's elements as a sequence of their own, then tests its condition against
// the given bank together with what those elements wrote. Returns false when the install folder is
// not absolute, when there is no condition, or when the condition does not hold.
bool ProductSequenceExecutor::EvaluatePrerequisites(
    const std::shared_ptr<InstallModel::IPrerequisite>& prerequisite,
    const std::shared_ptr<IActionDeclarationProvider>& actionDeclarations,
    const std::shared_ptr<IFeatureInfo>& rootFeatureInfo, const std::shared_ptr<IPropertyProvider>& evaluationBank,
    const std::shared_ptr<InstallData>& installData, ObjectModel objectModel) {
    InstallLog::AutoContext context("Prereq", __LINE__, __FILE__);
    const std::wstring id = Text(prerequisite->getId());

    // The run's actions create and the evaluation removes "InvocationData\prereqN\" below the
    // install folder: without an absolute install folder that would land in, and be removed
    // from, whatever folder the engine happens to run in.
    const std::wstring installFolder = installData->GetPropBank()->getValue(InstallerConstants::InstallDirPropertyId);
    if (!IsAbsoluteFolder(installFolder)) {
        InstallLog::Error(L"Prerequisite " + id + L" fails: the install folder \"" + installFolder +
                          L"\" is not an absolute path, so its elements cannot run.");
        return false;
    }
    const std::wstring dataFolder = PathUtil::AddTrailingBackslash(installFolder) + L"InvocationData\\";
    std::wstring folder;
    // Takes the first number that is not in use: with prereq0 and prereq1 present, the folder is
    // prereq2. The removal at the end is thus aimed at a name that did not exist when the
    // evaluation began.
    for (unsigned n = 0;; ++n) {
        folder = dataFolder + L"prereq" + std::to_wstring(n) + L"\\";
        if (!PocoWrapper::File(folder).exists()) break;
    }

    InstallModel::SeedElementList children;
    if (const auto elements = prerequisite->getChildElements()) children.assign(elements->begin(), elements->end());
    // The children are put into a sequence without a condition, so the run starts in any case; the
    // prerequisite's own condition is tested only afterwards.
    const auto sequence = std::make_shared<InstallModel::ProductSequence>(std::move(children), nullptr);

    // The run reads the given bank and writes only into banks of its own.
    const auto base = ChainedPropertyBank::Create(evaluationBank, std::make_shared<BasicPropertyBank>());
    const auto result =
        ExecuteRootProductSequence(sequence, std::make_shared<EmptyUILayer>(), nullptr, folder, rootFeatureInfo, base,
                                   std::make_shared<EmptyPropertyAttributeProvider>(), actionDeclarations, installData,
                                   objectModel, nullptr, false, false);
    // A run may return no bank at all, so an empty one takes its place and the condition is then
    // evaluated on the given values alone.
    const auto written = result.writtenProperties ? result.writtenProperties : std::make_shared<BasicPropertyBank>();
    const auto view = ChainedPropertyBank::Create(evaluationBank, written);
    const auto condition = prerequisite->getCondition();
    bool passed = false;
    if (condition)
        passed = EvaluateProductCondition(condition, view, installData->GetPropertyResolver());
    else
        InstallLog::Error(L"Prerequisite " + id + L" has no condition and fails.");
    // Comes after the condition has been evaluated, since the folder holds what the run's actions
    // left behind.
    FileUtil::RemoveFolder(PocoWrapper::Path(folder));
    return passed;
}

// The root is mapped at depth 1, as in a run, so the positions printed here agree with those a run
// logs.
void ProductSequenceExecutor::DumpProductSequence(const std::shared_ptr<InstallModel::IProductSequence>& root) {
    InstallLog::Info("*** PRODUCT SEQUENCE DUMP ***");
    InfoMap map;
    BuildSeedElementInfoMap(root, std::make_shared<SeedElementCoordinates>(root), map);
    DumpSequenceElement(root, map, 0);
    InstallLog::Info("*** END PRODUCT SEQUENCE DUMP ***");
}

void ProductSequenceExecutor::CheckProductSequence(
    const std::shared_ptr<InstallModel::IProductSequence>& root, const std::shared_ptr<InstallData>& installData,
    const std::shared_ptr<const InstallModel::DialogDeclarationMap>& dialogDeclarations) {
    InstallLog::Info("*** CHECKING PRODUCT SEQUENCE ***");
    InfoMap map;
    BuildSeedElementInfoMap(root, std::make_shared<SeedElementCoordinates>(root), map);
    SequenceChecker(installData, dialogDeclarations, map).Check(root);
    InstallLog::Info("*** END CHECKING PRODUCT SEQUENCE ***");
}
