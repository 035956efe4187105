// DialogProductContext.h — what a wizard page of the new UI layers sees of the engine: the
// context made for one showing of a page, and the binding of a page reference's arguments and
// outputs against its declaration.
//
// A page reads only the arguments its reference and declaration give, writes only the outputs
// they declare, and its writes land in a bank of their own (the write bank) that the layer
// hands back to the product sequence only when the page is accepted. Reading product
// properties directly gives nothing and an Error line.
//
// Threads: a page calls its context from the UI thread while the engine's main thread waits on
// a request; the layer calls FormatString on the main thread while the page is disabled. The
// context and its banks are therefore never used from two threads at once; nothing locks.
#pragma once

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/core/seed/IDialogDeclaration2.h>
#include <zavrel/core/seed/IDialogRef2.h>
#include <zavrel/core/validation/ValidatorResult.h>

#include <map>
#include <memory>
#include <string>

class ChainedPropertyBank;
class DialogStringResolver;
class IArgProvider;
class IPropertyResolver;

namespace UILayerUtils {

/// Argument name to raw value, or output id to target property id.
using DialogBindingMap = std::map<std::wstring, std::wstring>;

/// The reference's arguments by name, completed by the defaults of the declared parameters it
/// does not give ("No value or default for argument: <name>" when there is none; the argument
/// stays out). An argument no parameter declares stays ("Extra arg found: <name>"). Both
/// "SetupUILanguage" and the core DU's qualified setup language id are always set to a raw
/// reference to the latter, so every page can read the setup language. Names compare exactly.
std::shared_ptr<DialogBindingMap> BindDialogArguments(const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
                                                      const std::shared_ptr<InstallModel::IDialogDeclaration2>& declaration);

/// The reference's outputs (id to target property, or to the id itself), completed by the
/// declaration's outputs it does not map; an id the declaration does not declare stays ("Extra
/// output id found: <id>"). The declaration must carry an outputs list (an empty "<output/>"
/// will do): a fatal assertion "Dialog declaration must have an output tag: <id>" otherwise.
std::shared_ptr<DialogBindingMap> BindDialogOutputs(const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
                                                    const std::shared_ptr<InstallModel::IDialogDeclaration2>& declaration);

/// The context of one showing of a page.
///  - GetArgument: the argument provider's raw value ("Attempting to read invalid argument:
///    <name>" and the empty text when it has none) with its property references replaced from
///    the read view (write bank, then keep bank, then the product) in the product scope.
///  - SetProperty: only to a declared output (ids compare ASCII case-insensitively), written to
///    the target property qualified at product scope in the write bank; anything else logs
///    "Dialog set undeclared output id: <id>" and writes nothing.
///  - FormatString: the page's string resolver's translation (the second argument is unused).
///  - getProperty, getPropertyIds, getValue: an Error line and nothing.
///  - everything else: forwarded to the product context.
class DialogProductContext final : public IProductContext {
public:
    /// `outputs` is BindDialogOutputs' map; none of the pointers may be null.
    DialogProductContext(const std::wstring& dialogId, std::shared_ptr<IArgProvider> arguments,
                         std::shared_ptr<IProductContext> productContext,
                         std::shared_ptr<IPropertyResolver> propertyResolver, std::shared_ptr<IPropertyBank> writeBank,
                         std::shared_ptr<IPropertyBank> keepBank, const std::shared_ptr<DialogBindingMap>& outputs);
    ~DialogProductContext();

    void LogMessage(Severity severity, const std::wstring& message) override;
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override;
    void SetProperty(const std::wstring& id, const std::wstring& value) override;
    void PercentComplete(std::int32_t percent) override;
    bool IsCanceled() override;
    std::shared_ptr<std::list<std::wstring>> GetInstalledProducts() override;
    std::shared_ptr<IFeatureInfo> GetRootFeature() override;
    InstalledState GetDUInstalledState(const std::wstring& duId) override;
    InstallingState GetDUInstallingState(const std::wstring& duId) override;
    std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> GetDiskCost() override;
    std::wstring FormatString(const std::wstring& text, const std::wstring& ignored) override;
    void RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts,
                        std::int32_t flags) override;
    std::shared_ptr<Property> getProperty(const std::wstring& id) override;
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override;
    std::wstring getValue(const std::wstring& id) override;

private:
    std::shared_ptr<IArgProvider> arguments_;
    std::shared_ptr<IProductContext> productContext_;
    std::shared_ptr<IPropertyBank> writeBank_;
    std::shared_ptr<ChainedPropertyBank> readView_;
    std::shared_ptr<IPropertyResolver> propertyResolver_;
    std::shared_ptr<DialogStringResolver> strings_;
    DialogBindingMap outputs_;  // lower-cased output id -> target property id
};

/// What one showing of a page is made of: its context and the two banks the layer shares with
/// it (the write bank receives this attempt's outputs; the keep bank holds the last rejected
/// attempt's, read below the write bank).
struct DialogShowing {
    std::shared_ptr<DialogProductContext> context;
    std::shared_ptr<BasicPropertyBank> writeBank;
    std::shared_ptr<BasicPropertyBank> keepBank;
};

/// Binds the reference against its declaration (arguments behind the sequence executor's
/// product-context argument provider, outputs) and makes two empty banks and the context.
DialogShowing PrepareDialogShowing(const std::wstring& dialogId,
                                   const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
                                   const std::shared_ptr<InstallModel::IDialogDeclaration2>& declaration,
                                   const std::shared_ptr<IProductContext>& productContext,
                                   const std::shared_ptr<IPropertyResolver>& propertyResolver);

/// The view validators of a page read: the page's written values above the product's, with a
/// new empty bank on top that discards the validators' writes.
std::shared_ptr<IPropertyBank> ValidationView(const std::shared_ptr<IProductContext>& productContext,
                                              const std::shared_ptr<IPropertyBank>& writeBank);

/// A failed result's display text: the message formatted through the page's context, then
/// FormatValidationMessage (line breaks, "[$validator.output]").
std::wstring ValidationMessageText(IProductContext& dialogContext, const ValidatorResult& result);

}  // namespace UILayerUtils
