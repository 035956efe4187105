// RenameDUAndUpdateShortcutTransform.h — renames a DU that creates a shortcut and re-brands the
// shortcut: its link path and description come from two new properties, each filled at install
// time by a translation of a new UI text id written into the DU's language files.
//
// As an ISeedTransform on the DU's seed it renames the DU and, when link paths or descriptions
// were given, updates the shortcut (true then); as an ITransform on the product seed and
// sequences it only renames the DU's references. One process-wide counter numbers the shortcut
// updates, so two shortcut DUs of one run never share a property or string id.
#pragma once

#include <zavrel/tools/oemparser/RenameData.h>
#include <zavrel/tools/oemparser/Transformer.h>

#include <zavrel/core/model/ResolvedID.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace OemParser {

class RenameDUAndUpdateShortcutTransform : public Transformer {
public:
    void addActionUpdate(std::shared_ptr<RenameDUAndUpdateActionsData> data) { actionUpdates_.push_back(std::move(data)); }
    void setOemName(const std::wstring& name) { oemName_ = name; }
    void setOutputFolder(const std::wstring& folder) { outputFolder_ = folder; }
    void setPathToTarget(const std::wstring& path) { pathToTarget_ = path; }
    void setLinkFolderProperty(const std::wstring& property) { linkFolderProperty_ = property; }
    /// Stores a link path (without its leading "[property]") for a set of codes; a path given
    /// again gets the later set.
    void addLinkPath(const std::wstring& path, const std::set<std::wstring>& codes) { linkPaths_[path] = codes; }
    /// Stores a description for a set of codes; a text given again gets the later set.
    void addDescription(const std::wstring& text, const std::set<std::wstring>& codes) { descriptions_[text] = codes; }
    /// Property ids whose declarations the update never removes.
    void setProductPropertyExcludeList(const std::set<std::wstring>& ids) { excludeList_ = ids; }
    void setTargetId(const RefID& id) { targetId_ = id; }
    void setSourceId(const RefID& id) { sourceId_ = id; }
    void setDUResolvedId(const ResolvedID& id) { duResolvedId_ = id; }

    const std::vector<std::shared_ptr<RenameDUAndUpdateActionsData>>& getActionUpdates() const { return actionUpdates_; }
    std::wstring getOemName() const { return oemName_; }
    std::wstring getOutputFolder() const { return outputFolder_; }
    std::wstring getPathToTarget() const { return pathToTarget_; }
    std::wstring getLinkFolderProperty() const { return linkFolderProperty_; }
    const std::map<std::wstring, std::set<std::wstring>>& getLinkPaths() const { return linkPaths_; }
    const std::map<std::wstring, std::set<std::wstring>>& getDescriptions() const { return descriptions_; }
    const std::set<std::wstring>& getReplacedPropertyNames() const { return replacedPropertyNames_; }
    const std::set<std::wstring>& getProductPropertyExcludeList() const { return excludeList_; }
    RefID getTargetId() const { return targetId_; }
    RefID getSourceId() const { return sourceId_; }
    ResolvedID getDUResolvedId() const { return duResolvedId_; }

    /// The number of shortcut updates made by the process so far.
    static int shortcutUpdateCount();

    /// The property id (`stringId` false) or UI text id of a kind ("link", "desc") for update
    /// number n.
    std::wstring propertyIdOfKind(const std::wstring& kind, int n, bool stringId) const;

    /// Renames the actions' DU ids; with link paths or descriptions also updates the shortcut
    /// (then true).
    bool transformActions(const XMLCh* elementName, const XMLCh* attributeName,
                          xercesc::DOMDocument* document) override;

private:
    void updateShortcut(xercesc::DOMDocument* document);
    void replaceArgument(xercesc::DOMDocument* document, const std::wstring& argumentName, const std::wstring& value);
    void removeReplacedDeclarations(xercesc::DOMDocument* document);
    void removeReplacedTranslations(xercesc::DOMDocument* document);
    void addPropertyDeclaration(xercesc::DOMDocument* document, const std::wstring& propertyId);
    void insertTranslationActions(xercesc::DOMDocument* document, const std::wstring& linkProperty,
                                  const std::wstring& linkStringId, const std::wstring& descProperty,
                                  const std::wstring& descStringId);
    void writeStrings(const std::wstring& linkStringId, const std::wstring& descStringId);

    std::vector<std::shared_ptr<RenameDUAndUpdateActionsData>> actionUpdates_;
    std::wstring oemName_;
    std::wstring outputFolder_;
    std::wstring pathToTarget_;
    std::wstring linkFolderProperty_;
    std::map<std::wstring, std::set<std::wstring>> linkPaths_;
    std::map<std::wstring, std::set<std::wstring>> descriptions_;
    std::set<std::wstring> replacedPropertyNames_;
    std::set<std::wstring> excludeList_;
    RefID targetId_;
    RefID sourceId_;
    ResolvedID duResolvedId_;
};

}  // namespace OemParser
