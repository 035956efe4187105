// OemDelta.h — what one clone element of an OEM description asks for: the product (or patch
// product) it clones, the new ids, and the removals, replacements and transforms that re-brand
// the package. Built by OemDeltaParser; read by the package pipeline and the transform driver.
#pragma once

#include <zavrel/tools/oemparser/RenameData.h>

#include <zavrel/core/model/ResolvedID.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace OemParser {

// Declared only, so this header need not include the transform headers. Shared pointers to
// incomplete types can be stored and copied; code that creates or uses a transform must include
// its full definition.
class RenameDUAndUpdateARPTransform;
class RenameDUAndUpdateShortcutTransform;

/// A feature to delete. The id is never empty (asserted).
class RemoveFeature {
public:
    // The id is const, so an entry cannot be changed or assigned after construction. To alter one,
    // replace its pointer in the list.
    explicit RemoveFeature(std::wstring id);
    const std::wstring id;
};

/// A dialog reference to delete. The id is never empty (asserted).
class RemoveDialogRef {
public:
    explicit RemoveDialogRef(std::wstring id);
    const std::wstring id;
};

// Unlike the two classes above, the constructor makes no check: an empty id is stored as given, so
// a caller that needs a non-empty one must test it first.
class RemovePrerequisite {
public:
    // Inside the initialiser, the id in parentheses is the parameter, which hides the member of
    // the same name. The text is moved out of the parameter, so a constructor body added later
    // must read this->id.
    explicit RemovePrerequisite(std::wstring id) : id(std::move(id)) {}
    const std::wstring id;
};

// Pairs a property id with its new default. Both texts are stored unchecked, and an empty default
// is a value like any other here.
class ReplacePropertyDefault {
public:
    ReplacePropertyDefault(std::wstring id, std::wstring defaultValue)
        : id(std::move(id)), defaultValue(std::move(defaultValue)) {}
    const std::wstring id;
    const std::wstring defaultValue;
};

// Holds one text for one id and one lang. A description element that names several languages
// becomes several of these entries, as the description benchmark's count of two for "en;de" shows.
class ReplaceTranslationString {
public:
    ReplaceTranslationString(std::wstring id, std::wstring lang, std::wstring value)
        : id(std::move(id)), lang(std::move(lang)), value(std::move(value)) {}
    const std::wstring id;
    const std::wstring lang;
    const std::wstring value;
};

// Shared on two levels: copying a SharedList shares the vector itself, and copying the vector
// still shares its entries. The outer pointer can be null, so code that replaces a list decides
// whether readers may dereference it.
template <typename T>
using SharedList = std::shared_ptr<std::vector<std::shared_ptr<T>>>;

// Mixes two kinds of state. Names, paths, flags, ids, the language set and the DU reference map
// are copied in and out, while the eight lists are shared by pointer, so an entry pushed through a
// getter's result is seen by all holders of that list. Nothing here locks.
class OemDelta {
public:
    /// A delta with the OEM name and eight empty lists.
    explicit OemDelta(std::wstring name = L"");
    // Virtual, so that a derived delta can be deleted through a pointer to this class.
    virtual ~OemDelta() = default;

    std::wstring getName() const { return name_; }
    // Returns a copy: inserting into the result leaves the delta as it was. Use addLanguage or the
    // setter to change it. Being a set, it holds a code once and iterates in sorted order, not in
    // the order of the description.
    std::set<std::wstring> getLanguageIncludeList() const { return languageIncludeList_; }
    // Also a copy, keyed by DU id, with the set of object models as the value.
    std::map<std::wstring, std::set<std::wstring>> getRemoveInstanceDURefs() const { return removeInstanceDURefs_; }
    std::wstring getResourcesSourcePath() const { return resourcesSourcePath_; }
    bool getResourcesCleanTarget() const { return resourcesCleanTarget_; }
    std::wstring getInstallDirDefault() const { return installDirDefault_; }
    std::wstring getCollateralsSourcePath() const { return collateralsSourcePath_; }
    bool getCollateralsCleanTarget() const { return collateralsCleanTarget_; }
    ResolvedID getSourceProductId() const { return sourceProductId_; }
    ResolvedID getTargetProductId() const { return targetProductId_; }
    // The list getters hand out the list itself: every holder sees one list.
    SharedList<RemoveFeature> getRemoveFeatures() const { return removeFeatures_; }
    SharedList<RemoveDialogRef> getRemoveDialogRefs() const { return removeDialogRefs_; }
    SharedList<RemovePrerequisite> getRemovePrerequisites() const { return removePrerequisites_; }
    SharedList<ReplacePropertyDefault> getReplacePropertyDefaults() const { return replacePropertyDefaults_; }
    SharedList<RenameDUData> getRenameDUData() const { return renameDUData_; }
    SharedList<RenameDUAndUpdateShortcutTransform> getShortcutTransforms() const { return shortcutTransforms_; }
    SharedList<RenameDUAndUpdateARPTransform> getArpTransforms() const { return arpTransforms_; }
    SharedList<ReplaceTranslationString> getReplaceTranslationStrings() const { return replaceTranslationStrings_; }

    void setName(const std::wstring& name) { name_ = name; }
    // Replaces the whole set, so codes added earlier through addLanguage are lost unless the new
    // set contains them.
    void setLanguageIncludeList(const std::set<std::wstring>& codes) { languageIncludeList_ = codes; }
    // Replaces the whole map, including entries made by addRemoveInstanceDURef.
    void setRemoveInstanceDURefs(const std::map<std::wstring, std::set<std::wstring>>& refs) {
        removeInstanceDURefs_ = refs;
    }
    void setResourcesSourcePath(const std::wstring& path) { resourcesSourcePath_ = path; }
    void setResourcesCleanTarget(bool clean) { resourcesCleanTarget_ = clean; }
    void setInstallDirDefault(const std::wstring& folder) { installDirDefault_ = folder; }
    void setCollateralsSourcePath(const std::wstring& path) { collateralsSourcePath_ = path; }
    void setCollateralsCleanTarget(bool clean) { collateralsCleanTarget_ = clean; }
    void setSourceProductId(const ResolvedID& id) { sourceProductId_ = id; }
    void setTargetProductId(const ResolvedID& id) { targetProductId_ = id; }
    // This and the other list setters swap the pointer, not the contents: whoever fetched the old
    // list before the call keeps it and does not see the new one. A null list is accepted, and the
    // getter then returns null.
    void setRemoveFeatures(SharedList<RemoveFeature> list) { removeFeatures_ = std::move(list); }
    void setRemoveDialogRefs(SharedList<RemoveDialogRef> list) { removeDialogRefs_ = std::move(list); }
    void setRemovePrerequisites(SharedList<RemovePrerequisite> list) { removePrerequisites_ = std::move(list); }
    void setReplacePropertyDefaults(SharedList<ReplacePropertyDefault> list) {
        replacePropertyDefaults_ = std::move(list);
    }
    void setRenameDUData(SharedList<RenameDUData> list) { renameDUData_ = std::move(list); }
    void setShortcutTransforms(SharedList<RenameDUAndUpdateShortcutTransform> list) {
        shortcutTransforms_ = std::move(list);
    }
    void setArpTransforms(SharedList<RenameDUAndUpdateARPTransform> list) { arpTransforms_ = std::move(list); }
    void setReplaceTranslationStrings(SharedList<ReplaceTranslationString> list) {
        replaceTranslationStrings_ = std::move(list);
    }

    /// Adds a language code (set insert).
    void addLanguage(const std::wstring& code) { languageIncludeList_.insert(code); }
    /// Adds a DU reference removal; an id already present keeps its first set.
    void addRemoveInstanceDURef(const std::wstring& duId, const std::set<std::wstring>& objectModels) {
        // emplace does nothing when the key exists, so sets are not merged: adding an id with {a}
        // and then with {b} leaves {a}. A caller that wants both must pass them in one set.
        removeInstanceDURefs_.emplace(duId, objectModels);
    }

private:
    std::wstring name_;
    std::set<std::wstring> languageIncludeList_;
    std::map<std::wstring, std::set<std::wstring>> removeInstanceDURefs_;
    std::wstring resourcesSourcePath_;
    // Stays false unless set, so cleaning the target has to be asked for explicitly; the
    // collaterals flag works the same way.
    bool resourcesCleanTarget_ = false;
    std::wstring installDirDefault_;
    std::wstring collateralsSourcePath_;
    bool collateralsCleanTarget_ = false;
    // Both ids are default-constructed until their setters run, so a freshly built delta does not
    // yet name a product.
    ResolvedID sourceProductId_;
    ResolvedID targetProductId_;
    // The constructor gives these eight members empty lists, so readers of a new delta can iterate
    // without a null test; that holds only as long as no setter is given a null pointer.
    SharedList<RemoveFeature> removeFeatures_;
    SharedList<RemoveDialogRef> removeDialogRefs_;
    SharedList<RemovePrerequisite> removePrerequisites_;
    SharedList<ReplacePropertyDefault> replacePropertyDefaults_;
    SharedList<RenameDUData> renameDUData_;
    SharedList<RenameDUAndUpdateShortcutTransform> shortcutTransforms_;
    SharedList<RenameDUAndUpdateARPTransform> arpTransforms_;
    SharedList<ReplaceTranslationString> replaceTranslationStrings_;
};

using OemDeltaPtr = std::shared_ptr<OemDelta>;

}  // namespace OemParser
