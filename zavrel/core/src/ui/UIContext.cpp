// UIContext.cpp — the context of one showing of an old-style page, its construction, the page
// declaration lookup with its fallback to a page file, the required-property check, disk costs
// by drive and "[property]" markers in page arguments.
#include <zavrel/core/ui/UIContext.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/DialogPropertyBankView.h>
#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/core/properties/IPropertyAttributeProvider.h>
#include <zavrel/core/ui/LegacyValidator.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <cwctype>
#include <limits>

namespace {

/// The required-property check that closes every old-style page's validator bank.
class RequiredGraxen final : public IValidator {
public:
    // BuildUIContext passes the page's view as provider, while the declared validators read the
    // product context. The values are looked up at each validate call, not captured here.
    RequiredGraxen(std::shared_ptr<IPropertyProvider> provider, std::vector<std::wstring> required,
                   std::wstring message)
        : provider_(std::move(provider)), required_(std::move(required)), message_(std::move(message)) {}

    // The optional properties need no look here, because BuildUIContext has already left them out
    // of the required list.
    bool validate(const std::vector<std::wstring>& /*optionalWriteProperties*/) override {
        // The first empty value ends the check with a failure. An empty list passes, and a value
        // made only of blanks counts as filled.
        for (const auto& id : required_)
            if (provider_->getValue(id).empty()) return false;
        return true;
    }
    int GetSeverity() override { return 2; }
    std::wstring GetMessage() override { return message_; }

private:
    std::shared_ptr<IPropertyProvider> provider_;
    std::vector<std::wstring> required_;
    std::wstring message_;
};

// Ties one page showing to its banks: writes go to the view unless the throwaway bank holds the
// id, and product questions go to the product context. The validator bank is shared with
// BuildUIContext, which still adds to it after construction.
class UIContext final : public IUIContext {
public:
    UIContext(std::shared_ptr<IProductContext> productContext,
              std::shared_ptr<IPropertyAttributeProvider> attributeProvider, std::shared_ptr<void> reserved,
              std::shared_ptr<IPropertyBank> view, std::shared_ptr<ValidatorBank> validators,
              std::vector<std::wstring> optionalWriteProperties, std::wstring frameworkUITextFolder,
              std::wstring dialogUITextFolder, std::shared_ptr<IPropertyBank> throwawayBank)
        : frameworkUITextFolder_(std::move(frameworkUITextFolder)),
          dialogUITextFolder_(std::move(dialogUITextFolder)),
          productContext_(std::move(productContext)),
          view_(std::move(view)),
          attributeProvider_(std::move(attributeProvider)),
          optionalWriteProperties_(std::move(optionalWriteProperties)),
          reserved_(std::move(reserved)),
          validators_(std::move(validators)),
          throwawayBank_(std::move(throwawayBank)) {}

    std::wstring FormatString(const std::wstring& text) override { return productContext_->FormatString(text, L""); }
    std::shared_ptr<IFeatureInfo> GetRootFeature() override { return productContext_->GetRootFeature(); }
    // A new chain is made on each call from the same view and throwaway bank, with the view passed
    // first.
    std::shared_ptr<IPropertyBank> GetPropertyBank() override {
        return ChainedPropertyBank::Create(std::static_pointer_cast<IPropertyProvider>(view_), throwawayBank_);
    }
    // The throwaway bank is asked first, so an id found there is logged and the write dropped. The
    // caller gets no sign of that, since nothing is returned or thrown.
    void SetValue(const std::wstring& id, const std::wstring& value) override {
        if (throwawayBank_->getProperty(id)) {
            InstallLog::Error(L"Attempt to set throwaway property in UI context (it's immutable).  Id: " + id);
            return;
        }
        view_->setValue(id, value);
    }
    // The result is null when the context was built without an attribute provider, so callers must
    // check it.
    std::shared_ptr<IPropertyAttributes> GetPropertyAttributes(const std::wstring& id) override {
        return attributeProvider_ ? attributeProvider_->GetPropertyAttributes(id) : nullptr;
    }
    std::shared_ptr<IPropertyAttributeProvider> GetAttributeProvider() override { return attributeProvider_; }
    // Each call makes a fresh empty list, so the result is never null and nothing a caller adds to
    // it reaches this context.
    std::shared_ptr<std::list<std::wstring>> GetReservedList() override {
        return std::make_shared<std::list<std::wstring>>();
    }
    std::shared_ptr<ValidatorBank> GetValidatorBank() override { return validators_; }
    DiskCostByDrive GetDiskCostByDrive() override {
        const auto costs = productContext_->GetDiskCost();
        // The leading :: is needed because this method hides the free function of the same name. A
        // product without costs gives an empty map.
        return costs ? ::GetDiskCostByDrive(*costs) : DiskCostByDrive();
    }
    std::vector<std::wstring> GetOptionalWriteProperties() override { return optionalWriteProperties_; }

private:
    // Kept for the page library; no operation hands them out.
    std::wstring frameworkUITextFolder_;
    std::wstring dialogUITextFolder_;
    std::shared_ptr<IProductContext> productContext_;
    std::shared_ptr<IPropertyBank> view_;
    std::shared_ptr<IPropertyAttributeProvider> attributeProvider_;
    std::vector<std::wstring> optionalWriteProperties_;
    std::shared_ptr<void> reserved_;  // kept for old callers, never read
    std::shared_ptr<ValidatorBank> validators_;
    std::shared_ptr<IPropertyBank> throwawayBank_;  // never null
};

// Keeps the ids and blanks the values. A null map gives an empty one, not null: BuildUIContext
// uses a null read list to mean that every property may be read, so a declaration that merely
// lacks a list must not look like that.
std::shared_ptr<std::map<std::wstring, std::wstring>> keysOf(const auto& map) {
    auto keys = std::make_shared<std::map<std::wstring, std::wstring>>();
    if (map)
        for (const auto& entry : *map) keys->emplace(entry.first, std::wstring());
    return keys;
}

bool isDriveLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

}  // namespace

// Works in a fixed order: folders, declaration, view, validators, context. A missing property or
// declaration yields empty parts, which the caller must check for, while a null product context is
// an assertion failure.
UIContextParts BuildUIContext(std::shared_ptr<IProductContext> productContext,
                              std::shared_ptr<IPropertyAttributeProvider> attributeProvider,
                              std::shared_ptr<void> reserved, const std::wstring& dialogName,
                              std::shared_ptr<const InstallModel::DialogDeclarationMap> declarations,
                              std::shared_ptr<IPropertyResolver> resolver, std::shared_ptr<IPropertyBank> throwawayBank,
                              std::shared_ptr<IMessageDialogProvider> messages) {
    INSTALL_ASSERT(productContext);
    IPropertyProvider& properties = *productContext;
    std::wstring dialogFolder = properties.getValue(L"$dialog.file.dir");
    std::wstring dialogUITextFolder = properties.getValue(L"$dialog.uitext.dir");
    std::wstring frameworkUITextFolder = properties.getValue(L"$framework.uitext.dir");
    std::wstring productUITextFolder = properties.getValue(L"$product.uitext.dir");
    const std::wstring shortName = properties.getValue(L"$product.shortname");
    // A true result means the property is not set. The chain stops at the first such property, so
    // later ones are not checked in that run.
    if (RequirePropertySet(L"$dialog.uitext.dir", dialogUITextFolder) ||
        RequirePropertySet(L"$dialog.file.dir", dialogFolder) ||
        RequirePropertySet(L"$framework.uitext.dir", frameworkUITextFolder) ||
        RequirePropertySet(L"$product.uitext.dir", productUITextFolder) ||
        RequirePropertySet(L"$product.shortname", shortName))
        return {};
    // GetDialogDeclarationData joins folder and name without a separator: "C:\pages" and "Start"
    // would otherwise become "C:\pagesStart.xml".
    dialogFolder = PathUtil::AddTrailingBackslash(dialogFolder);
    dialogUITextFolder = PathUtil::AddTrailingBackslash(dialogUITextFolder);
    frameworkUITextFolder = PathUtil::AddTrailingBackslash(frameworkUITextFolder);

    const auto data = GetDialogDeclarationData(dialogName, declarations, dialogFolder);
    // Both ways of getting null have already written their reason to the log, so nothing is added
    // here.
    if (!data) return {};
    // Without a read list the view lets the page read every property.
    const auto readIds = data->allProperties ? nullptr : keysOf(data->readProperties);
    const std::shared_ptr<IPropertyBank> view =
        CreateDialogPropertyBankView(productContext, readIds, keysOf(data->writeProperties), resolver);

    // Declared validators read the product context directly, so the page's read list does not
    // limit what they can check.
    const std::shared_ptr<IPropertyProvider> provider = productContext;
    auto validators = std::make_shared<ValidatorBank>();
    // Validators join the bank in declaration order. One that the bank refuses is logged and left
    // out, and the page is still built with the others.
    for (const auto& element : *data->validators)
        if (!validators->Add(CreateValidator(element, provider, messages)))
            InstallLog::Error(L"Dialog \"" + dialogName + L"\" has an empty validator element.");

    std::vector<std::wstring> optional;
    std::vector<std::wstring> required;
    // Only an entry that says it is optional escapes the required check. An id whose entry is null
    // counts as required.
    for (const auto& [id, write] : *data->writeProperties) {
        if (write && write->isOptional()) {
            InstallLog::Info(L"Optional write property: " + id);
            optional.push_back(id);
        } else {
            required.push_back(id);
        }
    }

    // The context dereferences this bank in SetValue without a check, so an empty one stands in
    // when the caller gives none.
    if (!throwawayBank) throwawayBank = std::make_shared<BasicPropertyBank>();
    // The context must exist before the last validator, whose message comes from its FormatString.
    // It holds the same validator bank, so the check added afterwards is visible through it, and
    // being added last it follows the declared validators. The view and the validators are passed
    // as copies because they are used again below.
    auto context = std::make_shared<UIContext>(productContext, std::move(attributeProvider), std::move(reserved), view,
                                               validators, std::move(optional), std::move(frameworkUITextFolder),
                                               std::move(dialogUITextFolder), std::move(throwawayBank));
    (void)validators->Add(CreateRequiredGraxen(view, std::move(required),
                                               context->FormatString(L"#Validation.MissingFields#")));
    return {context, data->writeProperties, data->layouts};
}

// The install model is searched first and the page file only when that gives nothing. Only a
// declaration read from a file has its id compared with the name; one from the model is accepted
// under its map key.
std::shared_ptr<DialogDeclarationData> GetDialogDeclarationData(
    const std::wstring& dialogName, const std::shared_ptr<const InstallModel::DialogDeclarationMap>& declarations,
    const std::wstring& dialogFolder) {
    std::shared_ptr<InstallModel::IDialogDeclaration> declaration;
    if (declarations) {
        const auto found = declarations->find(dialogName);
        // A key that maps to a null declaration is treated like a missing key and also leads to
        // the file.
        if (found != declarations->end()) declaration = found->second;
    }
    if (!declaration) {
        const std::wstring file = dialogFolder + dialogName + L".xml";
        InstallLog::Warn(L"Dialog \"" + dialogName +
                         L"\" declaration is not found in Install Model. Falling back to reading " + file);
        declaration = LoadDialogDeclarationFile(file);
        if (!declaration) {
            InstallLog::Error(L"Dialog \"" + dialogName + L"\" not found.");
            return nullptr;
        }
        // A file without an id gets an empty one, which then fails the comparison for any
        // non-empty dialog name. The comparison is exact, so a difference in case is a mismatch
        // too.
        const std::wstring id = declaration->getId() ? *declaration->getId() : std::wstring();
        if (id != dialogName) {
            InstallLog::Error(L"Dialog Name mismatch: name file: " + file + L" is [" + id + L"]");
            return nullptr;
        }
    }
    auto data = std::make_shared<DialogDeclarationData>();
    // The read list is the one map that may stay null, so its users check it. The write list,
    // validators and layouts are replaced by empty ones below, which lets callers loop over them
    // directly.
    data->readProperties = declaration->getReadProperties();
    data->writeProperties = declaration->getWriteProperties();
    if (!data->writeProperties) data->writeProperties = std::make_shared<const InstallModel::WritePropertyMap>();
    data->validators = declaration->getValidators();
    if (!data->validators) data->validators = std::make_shared<const InstallModel::ValidatorDataList>();
    data->layouts = declaration->getLayouts();
    if (!data->layouts) data->layouts = std::make_shared<const InstallModel::LayoutMap>();
    data->allProperties = declaration->getAllReadProperties();
    return data;
}

// Merges the read and write ids in lower case, so "Name" in one list and "NAME" in the other give
// the single entry "name". A page that cannot be found gives an empty set, never null, and the
// flag for reading all properties adds nothing to the set.
std::shared_ptr<std::set<std::wstring>> GetDialogPropertyIds(
    const std::wstring& dialogName, const std::shared_ptr<const InstallModel::DialogDeclarationMap>& declarations,
    const std::wstring& dialogFolder) {
    auto ids = std::make_shared<std::set<std::wstring>>();
    const auto data = GetDialogDeclarationData(dialogName, declarations, dialogFolder);
    if (!data) return ids;
    if (data->readProperties)
        for (const auto& entry : *data->readProperties) ids->insert(StringUtil::ToLowerAscii(entry.first));
    for (const auto& entry : *data->writeProperties) ids->insert(StringUtil::ToLowerAscii(entry.first));
    return ids;
}

std::shared_ptr<IValidator> CreateRequiredGraxen(std::shared_ptr<IPropertyProvider> provider,
                                                 std::vector<std::wstring> required, std::wstring message) {
    // The class is local to this file, so other files obtain the check through this function.
    return std::make_shared<RequiredGraxen>(std::move(provider), std::move(required), std::move(message));
}

DiskCostByDrive GetDiskCostByDrive(const std::list<std::shared_ptr<DiskCostInfo>>& costs) {
    // Summed signed: an entry's net size is negative when the selection frees space there. The
    // sums are wide enough for any list of 64-bit kilobyte counts, so a cost kept at the largest
    // number by the disk coster (a damaged seed) never wraps to a small need; in bytes it stays
    // at the largest unsigned number.
    std::map<std::wstring, __int128> sums;
    for (const auto& cost : costs) {
        // A cost without a folder cannot be assigned to a drive and is left out of the sums.
        if (!cost || !cost->folder) continue;
        const std::wstring& folder = *cost->folder;
        std::wstring key;
        // "c:\app", "C:\data" and a bare "c:" all count under "C:\". Any other folder is grouped
        // by its first three characters, or fewer if it is shorter, so "/opt/x" goes under "/op".
        if (folder.size() >= 2 && isDriveLetter(folder[0]) && folder[1] == L':')
            key = {static_cast<wchar_t>(std::towupper(folder[0])), L':', L'\\'};
        else
            key = folder.substr(0, 3);
        // A new key starts at zero. Adding before clamping lets freed space offset need on the
        // same drive: 10 and -4 kilobytes leave 6, which becomes 6144 bytes.
        sums[key] += cost->size;
    }
    constexpr auto kLargest = std::numeric_limits<std::uint64_t>::max();
    DiskCostByDrive bytes;
    for (const auto& [drive, kilobytes] : sums) {
        const __int128 sum = kilobytes * 1024;
        // A drive whose sum is zero or negative stays in the map with 0 bytes. At the other end, a
        // sum of 2^54 kilobytes is 2^64 bytes, one more than fits, and becomes the largest number.
        bytes[drive] = sum <= 0 ? 0 : sum >= static_cast<__int128>(kLargest) ? kLargest : static_cast<std::uint64_t>(sum);
    }
    return bytes;
}

// Changes the text in place in three steps: collect the names, choose a position for each in the
// unchanged text, then replace. The provider must not be null once the text holds a closed marker.
void ResolvePropertyMarkers(std::wstring& text, const std::shared_ptr<IPropertyProvider>& provider) {
    std::vector<std::wstring> names;
    // A name is listed once for each of its markers, so a repeated marker gets a replacement each
    // time. A bracket that is never closed ends the search: "[a] and [b" yields only "a".
    for (std::size_t open = text.find(L'['); open != std::wstring::npos;) {
        const std::size_t close = text.find(L']', open + 1);
        if (close == std::wstring::npos) break;
        names.push_back(StringUtil::Trim(text.substr(open + 1, close - open - 1)));
        open = text.find(L'[', close);
    }
    // Each name replaces the first of its markers in the text as given that no earlier name has
    // replaced. Values are never searched: a value that holds a marker stays as it is, and
    // cannot take the place of the marker it was meant to follow.
    struct Replacement {
        // Positions refer to the text before any replacement, which is why nothing is written
        // until all have been chosen.
        std::size_t at;
        std::size_t length;
        std::wstring value;
    };
    std::vector<Replacement> replacements;
    // Tells whether a stretch overlaps one already chosen. The end is exclusive: a marker at 4
    // with length 3 covers 4 to 6, so one starting at 7 is free.
    const auto taken = [&replacements](std::size_t at, std::size_t length) {
        return std::any_of(replacements.begin(), replacements.end(), [&](const Replacement& r) {
            return at < r.at + r.length && r.at < at + length;
        });
    };
    for (const auto& name : names) {
        std::wstring value = provider->getValue(name);
        // An empty value leaves the marker standing in the text.
        if (value.empty()) continue;
        const std::wstring marker = L"[" + name + L"]";
        // Steps past markers that are taken. In "[a] [a]" the first name takes position 0; the
        // second finds 0 taken and moves on to 4.
        std::size_t at = text.find(marker);
        while (at != std::wstring::npos && taken(at, marker.size())) at = text.find(marker, at + 1);
        if (at != std::wstring::npos) replacements.push_back({at, marker.size(), std::move(value)});
    }
    // From the end, so that the positions before each replacement stay valid.
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.at > b.at; });
    // In "[a]-[b]" with the values "xyz12" and "q", position 4 is replaced first and then 0,
    // giving "xyz12-q". The other way round, the longer value would have moved "[b]" to 6 while
    // its stored position still said 4.
    for (const auto& r : replacements) text.replace(r.at, r.length, r.value);
}
