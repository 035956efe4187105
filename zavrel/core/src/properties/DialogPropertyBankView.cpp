// DialogPropertyBankView.cpp — a page's filtered view of the run's properties.
#include <zavrel/core/properties/DialogPropertyBankView.h>

#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyId.h>
#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

namespace {

// Gives a dialog page a restricted bank: each access by id is checked against the page's read and
// write names, then resolved from the product scope and passed on to the wrapped bank. Permissions
// are kept as lower-case names without a scope, so an id is reduced by permissionKey before it is
// looked up. A refused read yields null or an empty string, while a refused write is logged and
// dropped. The factory at the end turns the caller's maps into these name sets.
const std::wstring kProductScope = L"$$product";

bool isSpecial(const std::wstring& id) { return !id.empty() && id[0] == L'$'; }

// Only a scoped id loses its scope here: "DU1$Port" becomes "port", and so does plain "Port".
std::wstring permissionKey(const std::wstring& id) {
    const bool scoped = PropertyId::GetIdType(id) == PropertyIdType::Scoped;
    return StringUtil::ToLowerAscii(scoped ? PropertyId::GetName(id) : id);
}

std::shared_ptr<DialogPropertyBankView::IdSet> lowerKeys(const std::shared_ptr<std::map<std::wstring, std::wstring>>& ids) {
    // Null has to stay null, because a missing read set means unrestricted reading, whereas an
    // empty one permits only special and writable ids.
    if (!ids) return nullptr;
    auto keys = std::make_shared<DialogPropertyBankView::IdSet>();
    for (const auto& entry : *ids) keys->insert(StringUtil::ToLowerAscii(entry.first));
    return keys;
}

}  // namespace

// A null resolver or null readIds is accepted. The bank and the write set are required, since
// later calls dereference them without a check.
DialogPropertyBankView::DialogPropertyBankView(std::shared_ptr<IProductContext> bankToFilter,
                                               std::shared_ptr<IPropertyResolver> resolver,
                                               std::shared_ptr<IdSet> readIds, std::shared_ptr<IdSet> writeIds)
    : resolver_(std::move(resolver)), readIds_(std::move(readIds)) {
    INSTALL_ASSERT(bankToFilter.get() != NULL);
    INSTALL_ASSERT(writeIds.get() != NULL);
    bankToFilter_ = std::move(bankToFilter);
    writeIds_ = std::move(writeIds);
}

bool DialogPropertyBankView::isReadAllowed(const std::wstring& id) const {
    if (id.empty()) return false;
    // Special ids are readable whatever the read set holds; isWriteAllowed refuses them.
    if (!readIds_ || isSpecial(id)) return true;
    const std::wstring key = permissionKey(id);
    // Write permission implies read permission.
    return readIds_->count(key) != 0 || writeIds_->count(key) != 0;
}

bool DialogPropertyBankView::isWriteAllowed(const std::wstring& id) const {
    if (id.empty() || isSpecial(id)) return false;
    if (writeIds_->count(permissionKey(id)) == 0) return false;
    // A plain id needs no further check, because resolve can only lead it to the property its name
    // stands for.
    if (PropertyId::GetIdType(id) != PropertyIdType::Scoped) return true;
    // A declared name covers the one property it resolves to, not the same name declared in
    // another DU's or the product's scope.
    const std::wstring declared = resolver_ ? resolver_->ResolvePropertyId(PropertyId::GetName(id), kProductScope) : L"";
    // With "port" writable and "Port" resolving to "DU1$Port", a write to "DU1$Port" passes and
    // one to "DU2$Port" is refused. An ambiguous name or a null resolver gives an empty string,
    // which refuses every scoped id.
    return !declared.empty() && PropertyUtil::IdsEqual(declared, id);
}

std::wstring DialogPropertyBankView::resolve(const std::wstring& id) const {
    const std::wstring resolved = resolver_ ? resolver_->ResolvePropertyId(id, kProductScope) : L"";
    if (resolved.empty()) {
        InstallLog::Error(L"DialogPropertyBankView: could not resolve property.  Id: " + id);
        // Falling back to the id as given lets the wrapped bank decide what an unresolved name
        // means.
        return id;
    }
    return resolved;
}

void DialogPropertyBankView::refuseWrite(const std::wstring& id) const {
    InstallLog::Error(L"DialogPropertyBankView: disallowing write to property.  Id: " + id);
    if (writeIds_->empty()) {
        InstallLog::Error("There are no write properties in this view.");
        return;
    }
    std::wstring list;
    for (const std::wstring& writable : *writeIds_) {
        if (!list.empty()) list += L", ";
        list += writable;
    }
    InstallLog::Error(L"Available write property ids: " + list);
}

std::shared_ptr<Property> DialogPropertyBankView::getProperty(const std::wstring& id) {
    if (!isReadAllowed(id)) return nullptr;
    return bankToFilter_->getProperty(resolve(id));
}

std::wstring DialogPropertyBankView::getValue(const std::wstring& id) {
    if (!isReadAllowed(id)) return {};
    return bankToFilter_->getValue(resolve(id));
}

std::shared_ptr<std::vector<std::wstring>> DialogPropertyBankView::getPropertyIds() {
    if (!readIds_) return bankToFilter_->getPropertyIds();
    IdSet visible;
    for (const IdSet* ids : {readIds_.get(), writeIds_.get()}) {
        for (const std::wstring& id : *ids) {
            // A permitted name is listed only if the wrapped bank holds a property for it.
            // Lower-casing merges names present in both sets.
            if (getProperty(id)) visible.insert(StringUtil::ToLowerAscii(id));
        }
    }
    return std::make_shared<std::vector<std::wstring>>(visible.begin(), visible.end());
}

void DialogPropertyBankView::setProperty(const std::shared_ptr<Property>& property) {
    INSTALL_ASSERT(property);
    const std::wstring id = property->GetId();
    if (!isWriteAllowed(id)) {
        refuseWrite(id);
        return;
    }
    // This changes the caller's own object: after a permitted write it carries the resolved id.
    property->SetId(resolve(id));
    bankToFilter_->SetProperty(property->GetId(), property->GetValue());
}

void DialogPropertyBankView::setValue(const std::wstring& id, const std::wstring& value) {
    if (!isWriteAllowed(id)) {
        refuseWrite(id);
        return;
    }
    bankToFilter_->SetProperty(resolve(id), value);
}

std::shared_ptr<DialogPropertyBankView> CreateDialogPropertyBankView(
    std::shared_ptr<IProductContext> context, const std::shared_ptr<std::map<std::wstring, std::wstring>>& readIds,
    const std::shared_ptr<std::map<std::wstring, std::wstring>>& writeIds, std::shared_ptr<IPropertyResolver> resolver) {
    INSTALL_ASSERT(writeIds);
    return std::make_shared<DialogPropertyBankView>(std::move(context), std::move(resolver), lowerKeys(readIds),
                                                    lowerKeys(writeIds));
}
