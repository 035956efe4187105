// DialogPropertyBankView.h — the bank a wizard page gets: it sees and changes only the
// properties its dialog declaration names.
//
// Permission is decided by the ASCII-lower-cased name (the name part of a scoped id):
// a page reads what it may read or write, and every special ("$") id; it writes only what
// it may write, never a special id, and a scoped id only in the scope its declared name
// resolves to from the product scope. Refused reads are silent; refused writes log at
// Error and are otherwise ignored.
#pragma once

#include <zavrel/core/properties/IPropertyBank.h>

#include <map>
#include <set>

class IProductContext;
class IPropertyResolver;

class DialogPropertyBankView : public IPropertyBank {
public:
    using IdSet = std::set<std::wstring>;

    /// `bankToFilter` must be present (assertion); `readIds` null means every id may be read.
    DialogPropertyBankView(std::shared_ptr<IProductContext> bankToFilter,
                           std::shared_ptr<IPropertyResolver> resolver, std::shared_ptr<IdSet> readIds,
                           std::shared_ptr<IdSet> writeIds);

    std::shared_ptr<Property> getProperty(const std::wstring& id) override;
    /// Without a read set the context's full list; else the readable and writable ids that
    /// yield a property, ASCII-lower-cased, sorted, without duplicates.
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override;
    std::wstring getValue(const std::wstring& id) override;
    /// When allowed, the property's id is replaced by the resolved id (the caller's object
    /// changes) and the value is written through the context.
    void setProperty(const std::shared_ptr<Property>& property) override;
    void setValue(const std::wstring& id, const std::wstring& value) override;

private:
    bool isReadAllowed(const std::wstring& id) const;
    bool isWriteAllowed(const std::wstring& id) const;
    std::wstring resolve(const std::wstring& id) const;
    void refuseWrite(const std::wstring& id) const;

    std::shared_ptr<IProductContext> bankToFilter_;
    std::shared_ptr<IPropertyResolver> resolver_;
    std::shared_ptr<IdSet> readIds_;
    std::shared_ptr<IdSet> writeIds_;
};

/// A view over the context for a page's declared read ids (may be null: every id readable)
/// and write ids (must be present); only the maps' keys are used.
std::shared_ptr<DialogPropertyBankView> CreateDialogPropertyBankView(
    std::shared_ptr<IProductContext> context, const std::shared_ptr<std::map<std::wstring, std::wstring>>& readIds,
    const std::shared_ptr<std::map<std::wstring, std::wstring>>& writeIds, std::shared_ptr<IPropertyResolver> resolver);
