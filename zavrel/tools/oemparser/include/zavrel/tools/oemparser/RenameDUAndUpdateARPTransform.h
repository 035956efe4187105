// RenameDUAndUpdateARPTransform.h — renames the DU that creates the product's entry in the list
// of installed programs and re-brands the entry: display name (a new UI text per language),
// product id, publisher and icon.
//
// As an ISeedTransform on the DU's seed it renames the DU and rewrites the entry's actions (its
// result is always true); as an ITransform on the product seed and sequences it only renames
// the DU's references. The language files lie in the DU's folder of the output package.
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

class RenameDUAndUpdateARPTransform : public Transformer {
public:
    void addActionUpdate(std::shared_ptr<RenameDUAndUpdateActionsData> data) { actionUpdates_.push_back(std::move(data)); }
    void setOemName(const std::wstring& name) { oemName_ = name; }
    void setOutputFolder(const std::wstring& folder) { outputFolder_ = folder; }
    void setTargetId(const RefID& id) { targetId_ = id; }
    void setSourceId(const RefID& id) { sourceId_ = id; }
    void setDUResolvedId(const ResolvedID& id) { duResolvedId_ = id; }
    void setPublisher(const std::wstring& publisher) { publisher_ = publisher; }
    void setDisplayIcon(const std::wstring& path) { displayIcon_ = path; }
    void setProductId(const ResolvedID& id) { productId_ = id; }
    /// Stores a display name for a set of language codes.
    void addDisplayName(const std::wstring& name, const std::set<std::wstring>& codes) { displayNames_[name] = codes; }
    bool hasDisplayName(const std::wstring& name) const { return displayNames_.count(name) != 0; }

    const std::vector<std::shared_ptr<RenameDUAndUpdateActionsData>>& getActionUpdates() const { return actionUpdates_; }
    std::wstring getOemName() const { return oemName_; }
    std::wstring getOutputFolder() const { return outputFolder_; }
    RefID getTargetId() const { return targetId_; }
    RefID getSourceId() const { return sourceId_; }
    ResolvedID getDUResolvedId() const { return duResolvedId_; }
    std::wstring getPublisher() const { return publisher_; }
    std::wstring getDisplayIcon() const { return displayIcon_; }
    ResolvedID getProductId() const { return productId_; }
    const std::map<std::wstring, std::set<std::wstring>>& getDisplayNames() const { return displayNames_; }

    /// The UI text id of the display name, built from the target id and the OEM name.
    std::wstring displayNameStringId() const;
    /// "OEM_ICON_" + target id + ".ico".
    std::wstring iconFileName() const;

    /// Renames the actions' DU ids, then updates the entry; always true.
    bool transformActions(const XMLCh* elementName, const XMLCh* attributeName,
                          xercesc::DOMDocument* document) override;

private:
    void updateIcon(xercesc::DOMDocument* document);
    void writeDisplayNames();

    std::vector<std::shared_ptr<RenameDUAndUpdateActionsData>> actionUpdates_;
    std::wstring oemName_;
    std::wstring outputFolder_;
    RefID targetId_;
    RefID sourceId_;
    ResolvedID duResolvedId_;
    std::wstring publisher_;
    std::wstring displayIcon_;
    std::map<std::wstring, std::set<std::wstring>> displayNames_;
    ResolvedID productId_;
};

}  // namespace OemParser
