// ProductSeedTransforms.h — the seven transforms that carry an OEM description's product-level
// changes into the copied product DU: new product id, default install folder name, removed
// features, wizard pages and prerequisites, property defaults and UI texts.
//
// Each is an ITransform: `apply` changes the document in place and reports on the console;
// none throws to its caller. The caller saves the document afterwards. The seven are small and
// always built together from one delta, so they share this header.
#pragma once

#include <zavrel/tools/oemparser/ITransform.h>

#include <xercesc/util/XercesDefs.hpp>

#include <zavrel/core/model/ResolvedID.h>

#include <map>
#include <set>
#include <string>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace OemParser {

/// Gives the first "product" element the target id, when it carries the source id.
class CloneProductTransform : public ITransform {
public:
    CloneProductTransform(const ResolvedID& sourceId, const ResolvedID& targetId)
        : sourceId_(sourceId), targetId_(targetId) {}
    void apply(xercesc::DOMDocument* document) override;

private:
    ResolvedID sourceId_;
    ResolvedID targetId_;
};

/// Puts the new install folder name, as an "InstallFolderName" argument, first into the first
/// "ProductOSDefaultInstallLocation" action.
class ReplaceInstallDirPropTransform : public ITransform {
public:
    explicit ReplaceInstallDirPropTransform(std::wstring installFolderName)
        : installFolderName_(std::move(installFolderName)) {}
    void apply(xercesc::DOMDocument* document) override;

private:
    std::wstring installFolderName_;
};

/// Removes features of the first product's feature tree. An id is taken out of the set when its
/// feature is removed, so a later document is not searched for it again.
class RemoveFeatureTransform : public ITransform {
public:
    void addId(const std::wstring& id) { ids_.insert(id); }
    const std::set<std::wstring>& pendingIds() const { return ids_; }
    void apply(xercesc::DOMDocument* document) override;

private:
    void walk(xercesc::DOMElement* element, int depth);
    std::set<std::wstring> ids_;
};

/// Removes every "dialogRef" and "dialogRef2" whose id is in the set.
class RemoveDialogRefTransform : public ITransform {
public:
    void addId(const std::wstring& id) { ids_.insert(id); }
    void apply(xercesc::DOMDocument* document) override;

private:
    std::set<std::wstring> ids_;
};

/// Removes every "prerequisite" whose id is in the set.
class RemovePrerequisiteTransform : public ITransform {
public:
    void addId(const std::wstring& id) { ids_.insert(id); }
    void apply(xercesc::DOMDocument* document) override;

private:
    std::set<std::wstring> ids_;
};

/// Replaces property defaults; a property the document does not declare gets a
/// "propertyDeclarationRef" in its first "properties" element.
class ReplacePropertyDefaultTransform : public ITransform {
public:
    /// A duplicate id is reported and keeps its first value.
    void addPropertyDefault(const std::wstring& id, const std::wstring& value);
    void apply(xercesc::DOMDocument* document) override;

private:
    std::map<std::wstring, std::wstring> defaults_;
    std::set<std::wstring> pending_;
};

/// Replaces the values of UI texts, per language; the code "all" serves every language.
class ReplaceTranslationStringTransform : public ITransform {
public:
    /// Duplicates and overlaps with "all" are reported and not added.
    void addTranslation(const std::wstring& id, const std::wstring& language, const std::wstring& value);
    /// The value for (id, language): the id's "all" value, else its value for the language.
    const std::wstring* lookup(const std::wstring& id, const std::wstring& language) const;
    void apply(xercesc::DOMDocument* document) override;

private:
    std::map<std::wstring, std::map<std::wstring, std::wstring>> translations_;
};

}  // namespace OemParser
