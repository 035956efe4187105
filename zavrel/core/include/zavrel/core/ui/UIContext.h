// UIContext.h — what an old-style page gets in place of a product context: texts formatted,
// the properties its declaration lets it read and write, property attributes, the feature
// tree, disk costs by drive and the validators that must pass before its values are taken;
// and the lookups of old-style page declarations, with their fallback to a page file.
//
// Error contract: `BuildUIContext` and the lookups never throw for a missing page, an unset
// folder property or a page file that does not fit; each case is logged at Error (the lines
// are given below) and yields an empty result, and the caller decides what follows. A missing
// product context is a fatal assertion.
#pragma once

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/model/IDialogDeclaration.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/ui/ValidatorBank.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class IFeatureInfo;
class IMessageDialogProvider;
class IProductContext;
class IPropertyAttributeProvider;
class IPropertyAttributes;
class IPropertyBank;
class IPropertyProvider;
class IPropertyResolver;

/// Bytes per drive key (see GetDiskCostByDrive).
using DiskCostByDrive = std::map<std::wstring, std::uint64_t>;

/// The context of one showing of an old-style page. Page libraries call it across the library
/// boundary, so the order of the operations is fixed; the destructor is the last slot. The
/// page borrows it for the call and owns nothing of it.
class IUIContext {
public:
    /// The text with its property references and UI text ids replaced (the product context's
    /// FormatString).
    virtual std::wstring FormatString(const std::wstring& text) = 0;
    /// The root of the product's feature tree.
    virtual std::shared_ptr<IFeatureInfo> GetRootFeature() = 0;
    /// A new bank that reads the page's view of the properties, with the properties provided
    /// for this showing only on top; writes land in that top layer.
    virtual std::shared_ptr<IPropertyBank> GetPropertyBank() = 0;
    /// Writes a value through the page's view (only declared write properties get through).
    /// A property provided for this showing only is never written: an Error line says so.
    virtual void SetValue(const std::wstring& id, const std::wstring& value) = 0;
    /// The declared attributes of a property; null when it has no declaration.
    virtual std::shared_ptr<IPropertyAttributes> GetPropertyAttributes(const std::wstring& id) = 0;
    virtual std::shared_ptr<IPropertyAttributeProvider> GetAttributeProvider() = 0;
    /// Kept for old page libraries: always an empty list.
    virtual std::shared_ptr<std::list<std::wstring>> GetReservedList() = 0;
    /// The validators of the page, the required-property check last.
    virtual std::shared_ptr<ValidatorBank> GetValidatorBank() = 0;
    /// Bytes the current selection needs per drive.
    virtual DiskCostByDrive GetDiskCostByDrive() = 0;
    /// The page's write properties that may stay empty, in ascending id order.
    virtual std::vector<std::wstring> GetOptionalWriteProperties() = 0;
    virtual ~IUIContext() = default;
};

/// What an old-style page declaration contributes, copied out of it.
struct DialogDeclarationData {
    /// Ids the page reads; null when the page may read every property.
    std::shared_ptr<const InstallModel::ReadPropertyMap> readProperties;
    /// Ids the page writes, with their defaults and optional flags; never null.
    std::shared_ptr<const InstallModel::WritePropertyMap> writeProperties;
    /// The validator elements in document order; never null.
    std::shared_ptr<const InstallModel::ValidatorDataList> validators;
    /// The page's layout functions by layout type; never null.
    std::shared_ptr<const InstallModel::LayoutMap> layouts;
    /// The page may read every property.
    bool allProperties = false;
};

/// The result of BuildUIContext; all three empty when no context could be built.
struct UIContextParts {
    std::shared_ptr<IUIContext> context;
    std::shared_ptr<const InstallModel::WritePropertyMap> writeProperties;
    std::shared_ptr<const InstallModel::LayoutMap> layouts;

    explicit operator bool() const { return context != nullptr; }
};

/// Builds the context of one showing of the old-style page `dialogName`.
///  - `productContext` must be set (fatal assertion otherwise);
///  - "$dialog.uitext.dir", "$dialog.file.dir", "$framework.uitext.dir", "$product.uitext.dir"
///    and "$product.shortname" must be set, checked in that order (RequirePropertySet; the
///    first unset one ends the build);
///  - the page is looked up by GetDialogDeclarationData in `declarations` (may be null), with
///    the fallback to the page file in "$dialog.file.dir";
///  - its validators are bound to the product context's properties and `messages` (may be
///    null; told about validator faults), followed by the required-property check whose message
///    is the formatted "#Validation.MissingFields#";
///  - `throwawayBank` (may be null: none) holds properties provided for this showing only.
/// `reserved` is kept for old callers and never read.
UIContextParts BuildUIContext(std::shared_ptr<IProductContext> productContext,
                              std::shared_ptr<IPropertyAttributeProvider> attributeProvider,
                              std::shared_ptr<void> reserved, const std::wstring& dialogName,
                              std::shared_ptr<const InstallModel::DialogDeclarationMap> declarations,
                              std::shared_ptr<IPropertyResolver> resolver, std::shared_ptr<IPropertyBank> throwawayBank,
                              std::shared_ptr<IMessageDialogProvider> messages = nullptr);

/// The declaration data of the page `dialogName`: from `declarations` (may be null) when it is
/// declared there, else from the page file `dialogFolder` + name + ".xml" (a Warning names the
/// file). Null, after an Error line, when the file cannot be read or its id is not exactly the
/// name.
std::shared_ptr<DialogDeclarationData> GetDialogDeclarationData(
    const std::wstring& dialogName, const std::shared_ptr<const InstallModel::DialogDeclarationMap>& declarations,
    const std::wstring& dialogFolder);

/// The ids (ASCII-lower-cased) of the properties the page reads and writes; an empty set (never
/// null) when the page cannot be found.
std::shared_ptr<std::set<std::wstring>> GetDialogPropertyIds(
    const std::wstring& dialogName, const std::shared_ptr<const InstallModel::DialogDeclarationMap>& declarations,
    const std::wstring& dialogFolder);

/// A blocking check that passes when every id of `required` has a non-empty value in
/// `provider`; its message is `message`.
std::shared_ptr<IValidator> CreateRequiredGraxen(std::shared_ptr<IPropertyProvider> provider,
                                                 std::vector<std::wstring> required, std::wstring message);

/// Sums the disk costs (kilobytes per folder) into bytes per drive key: a folder that starts
/// with a drive letter and a colon is keyed by that letter upper-cased, the colon and a
/// backslash ("C:\"); any other folder by its first three characters as they stand. A drive
/// whose entries together free more than they need counts 0 bytes; a need beyond the largest
/// unsigned 64-bit byte count stays at that count. Null entries are skipped.
DiskCostByDrive GetDiskCostByDrive(const std::list<std::shared_ptr<DiskCostInfo>>& costs);

/// Replaces, for each "[name]" marker of `text` in order (the name trimmed of spaces), the first
/// occurrence of that marker by the property's value when the value is not empty. Markers of
/// unset properties, and markers with spaces inside their brackets, stay as they are. Only the
/// text as given is searched: a marker inside a substituted value is never resolved.
void ResolvePropertyMarkers(std::wstring& text, const std::shared_ptr<IPropertyProvider>& provider);
