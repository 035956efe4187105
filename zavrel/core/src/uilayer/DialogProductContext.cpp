// DialogProductContext.cpp — the product context of one showing of a new-style page, and the
// binding of a page reference's arguments and outputs against its declaration.
#include <zavrel/core/uilayer/DialogProductContext.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/PropertyId.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/sequence/RawArgFormatter.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/core/validation/ValidatorRefs.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>

namespace UILayerUtils {

namespace {

std::wstring text(const InstallModel::SeedText& value) { return value ? *value : std::wstring(); }

}  // namespace

// Merges three sources, each filling only what is still absent, except the language entries, which
// overwrite. With A=1 on the reference and declared defaults A=5 and B=2, the result is A=1, B=2.
// A declared name with neither value nor default is logged and stays out of the map, so
// GetArgument later reports it as invalid.
std::shared_ptr<DialogBindingMap> BindDialogArguments(const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
                                                      const std::shared_ptr<InstallModel::IDialogDeclaration2>& declaration) {
    auto arguments = std::make_shared<DialogBindingMap>();
    if (const auto args = dialogRef->getArgs())
        for (const auto& arg : *args)
            if (arg) arguments->emplace(text(arg->getName()), text(arg->getValue()));
    // Used as a set of names only; the values stay empty.
    DialogBindingMap declared;
    if (const auto params = declaration->getParams()) {
        for (const auto& param : *params) {
            if (!param) continue;
            const std::wstring name = text(param->getName());
            declared.emplace(name, std::wstring());
            if (arguments->count(name) != 0) continue;
            if (const auto fallback = param->getDefault())
                arguments->emplace(name, *fallback);
            else
                InstallLog::Error(L"No value or default for argument: " + name);
        }
    }
    // Extra arguments are logged but kept. This loop has to run before the language entries are
    // added, or a page that does not declare them would have them reported as extra.
    for (const auto& [name, value] : *arguments)
        if (declared.count(name) == 0) InstallLog::Error(L"Extra arg found: " + name);
    // Every page can read the setup language, declared or not.
    const std::wstring languageId = InstallerConstants::SetupUILanguagePropertyId;
    (*arguments)[InstallerConstants::SetupUILanguageProperty] = L"[" + languageId + L"]";
    (*arguments)[languageId] = L"[" + languageId + L"]";
    return arguments;
}

// Maps each output id to the property it is stored under. The reference's mapping comes first,
// then the declaration's property, then the id itself. If the reference maps Dir to TARGET and the
// declaration has Dir and Mode without properties, the result is Dir to TARGET and Mode to Mode.
std::shared_ptr<DialogBindingMap> BindDialogOutputs(const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
                                                    const std::shared_ptr<InstallModel::IDialogDeclaration2>& declaration) {
    auto outputs = std::make_shared<DialogBindingMap>();
    if (const auto mapped = dialogRef->getOutputs())
        for (const auto& output : *mapped)
            if (output) outputs->emplace(text(output->getId()), output->getProperty() ? *output->getProperty() : text(output->getId()));
    const auto declared = declaration->getOutputs();
    // An output tag with nothing in it passes; only a missing one stops the showing, since the
    // loop below dereferences the list.
    INSTALL_ASSERT_MSG(declared, L"Dialog declaration must have an output tag: " + text(declaration->getId()));
    DialogBindingMap declaredIds;
    for (const auto& output : *declared) {
        if (!output) continue;
        const std::wstring id = text(output->getId());
        declaredIds.emplace(id, std::wstring());
        if (outputs->count(id) == 0) outputs->emplace(id, output->getProperty() ? *output->getProperty() : id);
    }
    // An extra id is only logged and stays in the map, so SetProperty will accept it from the
    // page.
    for (const auto& [id, property] : *outputs)
        if (declaredIds.count(id) == 0) InstallLog::Error(L"Extra output id found: " + id);
    return outputs;
}

DialogProductContext::DialogProductContext(const std::wstring& dialogId, std::shared_ptr<IArgProvider> arguments,
                                           std::shared_ptr<IProductContext> productContext,
                                           std::shared_ptr<IPropertyResolver> propertyResolver,
                                           std::shared_ptr<IPropertyBank> writeBank,
                                           std::shared_ptr<IPropertyBank> keepBank,
                                           const std::shared_ptr<DialogBindingMap>& outputs)
    : arguments_(std::move(arguments)),
      productContext_(std::move(productContext)),
      writeBank_(std::move(writeBank)),
      propertyResolver_(std::move(propertyResolver)) {
    // Tests the members rather than the parameters they were moved from; keepBank and outputs were
    // not moved, so they are tested directly.
    INSTALL_ASSERT(arguments_ && productContext_ && propertyResolver_ && writeBank_ && keepBank && outputs);
    // Ids are stored in lower case because SetProperty looks them up that way. Ids that differ
    // only in ASCII case share one entry, and the later one replaces the earlier.
    for (const auto& [id, property] : *outputs) outputs_[StringUtil::ToLowerAscii(id)] = property;
    // Reads look in this attempt's values, then the last rejected attempt's, then the product's.
    readView_ = ChainedPropertyBank::Create(
        std::vector<std::shared_ptr<IPropertyProvider>>{std::shared_ptr<IPropertyProvider>(productContext_), keepBank},
        writeBank_);
    // Needs readView_ to be built already, since the resolver reads property values through it.
    strings_ = std::make_shared<DialogStringResolver>(readView_, propertyResolver_, L"en");
    strings_->SetDialog(dialogId, readView_);
}

DialogProductContext::~DialogProductContext() = default;

void DialogProductContext::LogMessage(Severity severity, const std::wstring& message) {
    productContext_->LogMessage(severity, message);
}

// References inside an argument are expanded at each read, not when the arguments are bound. An
// argument of "[TARGET]" therefore follows a value the page has just stored for TARGET through
// SetProperty. An unknown name is logged and treated as empty text, so the page does not have to
// handle a missing argument.
std::shared_ptr<std::wstring> DialogProductContext::GetArgument(const std::wstring& name) {
    auto raw = arguments_->GetArg(name);
    if (!raw) {
        InstallLog::Error(L"Attempting to read invalid argument: " + name);
        raw = std::make_shared<std::wstring>();
    }
    return RawArgFormatter::Format(*raw, readView_, PropertyId::kProductScope, propertyResolver_);
}

// Stores a page's value in this showing's write bank only; the product context is not changed
// here. The caller hands the bank on once the page is accepted, or moves its values to the keep
// bank and clears it after a rejection. With Dir mapped to TARGET, setting "DIR" writes under the
// qualified id of TARGET. An undeclared id is logged and its value dropped.
void DialogProductContext::SetProperty(const std::wstring& id, const std::wstring& value) {
    const auto found = outputs_.find(StringUtil::ToLowerAscii(id));
    if (found == outputs_.end()) {
        InstallLog::Error(L"Dialog set undeclared output id: " + id);
        return;
    }
    writeBank_->setValue(propertyResolver_->GetQualifiedId(found->second, PropertyId::kProductScope), value);
}

void DialogProductContext::PercentComplete(std::int32_t percent) { productContext_->PercentComplete(percent); }

bool DialogProductContext::IsCanceled() { return productContext_->IsCanceled(); }

std::shared_ptr<std::list<std::wstring>> DialogProductContext::GetInstalledProducts() {
    return productContext_->GetInstalledProducts();
}

std::shared_ptr<IFeatureInfo> DialogProductContext::GetRootFeature() { return productContext_->GetRootFeature(); }

InstalledState DialogProductContext::GetDUInstalledState(const std::wstring& duId) {
    return productContext_->GetDUInstalledState(duId);
}

InstallingState DialogProductContext::GetDUInstallingState(const std::wstring& duId) {
    return productContext_->GetDUInstallingState(duId);
}

std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> DialogProductContext::GetDiskCost() {
    return productContext_->GetDiskCost();
}

// The second parameter is ignored: the text is resolved with the strings of the dialog named in
// the constructor.
std::wstring DialogProductContext::FormatString(const std::wstring& text, const std::wstring&) {
    return strings_->Translate(text);
}

void DialogProductContext::RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts,
                                          std::int32_t flags) {
    productContext_->RaiseUserError(text, std::move(texts), flags);
}

// Pages may not read properties directly; their input comes through GetArgument. This and the next
// two methods log the attempt and answer null or empty text, so a caller has to cope with a null
// result. The class's own lookups are unaffected, because readView_ is chained to productContext_
// and not to this object.
std::shared_ptr<Property> DialogProductContext::getProperty(const std::wstring& id) {
    InstallLog::Error(L"Dialog attempting to read the property " + id);
    return nullptr;
}

std::shared_ptr<std::vector<std::wstring>> DialogProductContext::getPropertyIds() {
    InstallLog::Error(L"Dialog attempting to get propertyids");
    return nullptr;
}

std::wstring DialogProductContext::getValue(const std::wstring& id) {
    InstallLog::Error(L"Dialog attempting to get the value of the property " + id);
    return std::wstring();
}

// Binds arguments and outputs, then creates two empty banks that the context and the returned
// showing share. That sharing lets the caller copy and clear values between attempts while the
// page keeps using the same context. Each call starts with fresh banks, so nothing carries over
// from an earlier showing.
DialogShowing PrepareDialogShowing(const std::wstring& dialogId,
                                   const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
                                   const std::shared_ptr<InstallModel::IDialogDeclaration2>& declaration,
                                   const std::shared_ptr<IProductContext>& productContext,
                                   const std::shared_ptr<IPropertyResolver>& propertyResolver) {
    const auto arguments = CreateSequenceExecutorArgProvider(
        CreateMapArgProvider(*BindDialogArguments(dialogRef, declaration)), ContextType::ProductContext);
    const auto outputs = BindDialogOutputs(dialogRef, declaration);
    DialogShowing showing;
    showing.writeBank = std::make_shared<BasicPropertyBank>();
    showing.keepBank = std::make_shared<BasicPropertyBank>();
    showing.context = std::make_shared<DialogProductContext>(dialogId, arguments, productContext, propertyResolver,
                                                             showing.writeBank, showing.keepBank, outputs);
    return showing;
}

// Lets validators see this attempt's values above the product's. The new bank takes the writing
// place in the chain, which keeps writeBank out of that role. The keep bank is left out, so values
// of a rejected attempt do not count unless the page has set them again.
std::shared_ptr<IPropertyBank> ValidationView(const std::shared_ptr<IProductContext>& productContext,
                                              const std::shared_ptr<IPropertyBank>& writeBank) {
    return ChainedPropertyBank::Create(
        std::vector<std::shared_ptr<IPropertyProvider>>{std::shared_ptr<IPropertyProvider>(productContext), writeBank},
        std::make_shared<BasicPropertyBank>());
}

// The message is resolved with the dialog's strings first, and the result's own details are
// applied to the resolved text afterwards.
std::wstring ValidationMessageText(IProductContext& dialogContext, const ValidatorResult& result) {
    return FormatValidationMessage(dialogContext.FormatString(result.message, std::wstring()), result);
}

}  // namespace UILayerUtils
