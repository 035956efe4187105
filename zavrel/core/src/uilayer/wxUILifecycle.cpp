// wxUILifecycle.cpp — the wx lifecycle, its layers of product sequences 2 and 3, the binding of
// the UI controller and the validation of a page the controller ended with Next.
#include "uilayer/wxUILifecycle.h"

#include <zavrel/core/seed/IDialogDeclaration2.h>
#include <zavrel/core/uilayer/DialogProductContext.h>
#include <zavrel/core/uilayer/UILifecycles.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/util/DynamicLibrary.h>
#include <zavrel/core/validation/ValidatorRefs.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

namespace {

/// The lifecycle's current controller, or this process's own copy of it (the layer may outlive
/// its lifecycle: then it keeps what it bound).
class wxUILayerSeqBase : public IUILayer {
public:
    // The layer shares ownership of both maps and the resolver, so they live at least as long as
    // it does, even when the lifecycle that created it is gone.
    wxUILayerSeqBase(std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations,
                     std::shared_ptr<IPropertyResolver> propertyResolver,
                     std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations)
        : dialogDeclarations_(std::move(dialogDeclarations)),
          propertyResolver_(std::move(propertyResolver)),
          validatorDeclarations_(std::move(validatorDeclarations)) {}

    // Sets the page sequence, prepares the page's context and write bank, shows the page, then
    // validates what it wrote. Values are returned only with code 0; with another code, from the
    // page itself or from a page shown again during validation, they are null.
    DialogResult ShowDialogRef2(const std::shared_ptr<IProductContext>& context,
                                const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef, bool) override {
        // What comes back depends on the layer: the sequence 2 layer has no controller until its
        // Start has run, while the sequence 3 layer has whatever it was constructed with.
        const auto control = GetUIControl();
        INSTALL_ASSERT_MSG(control, L"The wx UI layer has no installUIControl: it must be started first");
        const auto dialogId = dialogRef->getId();
        // Checked before the first dereference below. ValidateWxDialog dereferences the same id
        // without a check of its own and relies on this one.
        INSTALL_ASSERT(dialogId);
        // The page library follows its own page sequence; an unset property gives it "".
        control->SetPageSequence(context->getValue(kUIPageSequenceKey));

        const auto found = dialogDeclarations_->find(*dialogId);
        INSTALL_ASSERT_MSG(found != dialogDeclarations_->end(), L"Unable to find dialogDeclaration for " + *dialogId);
        // The result pairs the context the page works through with the bank that receives its
        // writes, which keeps the new values apart until the page has passed validation.
        const auto showing =
            UILayerUtils::PrepareDialogShowing(*dialogId, dialogRef, found->second, context, propertyResolver_);

        DialogResult result = control->ShowDialog(*dialogId, showing.context);
        // Validation runs only for code 0 (Next), so a page left with Back or Cancel can hold
        // invalid input without being stopped.
        if (result.code != 0) return {result.code, nullptr};
        result.values = showing.writeBank;
        // The code is replaced, not just checked: if the page ended with Next, failed validation,
        // was shown again and then ended with Back, the caller gets the Back code. Values written
        // on the second showing go into the same bank, so result.values needs no new assignment.
        result.code = ValidateWxDialog(context, showing.context, showing.writeBank, dialogRef, dialogDeclarations_,
                                       validatorDeclarations_, propertyResolver_, *control);
        if (result.code != 0) result.values = nullptr;
        return result;
    }

    DialogResult ShowDialogRef(const std::shared_ptr<IProductContext>&,
                               const std::shared_ptr<InstallModel::IDialogRef>&, bool) override {
        AssertionFailed("false", __FILE__, __LINE__, L"Using IDialogRef to reference dialogs in the wxUILayer is unsupported");
    }

    virtual std::shared_ptr<IInstallUIControl> GetUIControl() = 0;

protected:
    // Also read by the sequence 2 layer, which finds the controller factory in the same map as the
    // pages.
    std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations_;
    std::shared_ptr<IPropertyResolver> propertyResolver_;
    std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations_;
};

class wxUILayerSeq2 final : public wxUILayerSeqBase {
public:
    wxUILayerSeq2(const UILayerArguments& arguments, std::weak_ptr<wxUILifecycle> lifecycle)
        : wxUILayerSeqBase(arguments.dialogDeclarations2, arguments.propertyResolver, arguments.validatorDeclarations),
          propertyBank_(arguments.propertyBank),
          stringResolver_(arguments.stringResolver),
          lifecycle_(std::move(lifecycle)) {}

    /// Binds the controller, hands it to the lifecycle and shows the wizard.
    void Start() override {
        // The controller is stored and handed to the lifecycle before it starts, so the lifecycle
        // already holds it while Start runs. If the lifecycle is gone, the layer carries on with
        // its own copy.
        control_ = BindUIController(dialogDeclarations_, propertyBank_);
        if (const auto lifecycle = lifecycle_.lock()) lifecycle->SetUIControl(control_);
        control_->Start();
    }
    /// The wizard stays up for the install phase.
    void Stop() override {}
    std::shared_ptr<IInstallUIControl> GetUIControl() override { return control_; }

private:
    std::shared_ptr<IPropertyBank> propertyBank_;
    std::shared_ptr<IStringResolver> stringResolver_;  // kept, not read
    // Weak, so that a layer doesn't keep its lifecycle alive; it has to be locked, and may be
    // empty, at Start.
    std::weak_ptr<wxUILifecycle> lifecycle_;
    std::shared_ptr<IInstallUIControl> control_;
};

// Works with the controller that existed when the layer was created; a controller given to the
// lifecycle later doesn't reach it. It must therefore be created after the sequence 2 layer has
// started, or after the lifecycle has bound a controller itself.
class wxUILayerSeq3 final : public wxUILayerSeqBase {
public:
    wxUILayerSeq3(const UILayerArguments& arguments, std::shared_ptr<IInstallUIControl> control)
        : wxUILayerSeqBase(arguments.dialogDeclarations2, arguments.propertyResolver, arguments.validatorDeclarations),
          propertyBank_(arguments.propertyBank),
          stringResolver_(arguments.stringResolver),
          control_(std::move(control)) {}

    // Nothing to start: the code that bound the controller has already started it.
    void Start() override {}
    /// Ends the wizard.
    void Stop() override {
        // A missing controller is logged here, not asserted as in ShowDialogRef2, so stopping the
        // layer goes on without it.
        if (control_)
            control_->Finish();
        else
            InstallLog::Error("The wx UI layer of the last product sequence has no installUIControl to finish");
    }
    std::shared_ptr<IInstallUIControl> GetUIControl() override { return control_; }

private:
    std::shared_ptr<IPropertyBank> propertyBank_;      // kept, not read
    std::shared_ptr<IStringResolver> stringResolver_;  // kept, not read
    std::shared_ptr<IInstallUIControl> control_;
};

// Finds the declaration under the reserved id kGetUIControllerDialogId, loads the library it names
// and calls its entry point to make the controller. The controller comes back not yet started;
// each caller does that. Folder and library name are joined as plain text, so the path separator
// must already be part of one of them.
std::shared_ptr<IInstallUIControl> BindUIControllerFrom(
    const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations,
    const std::wstring& binaryFolder) {
    INSTALL_ASSERT(dialogDeclarations);
    // Makes sure that the at() below finds its entry.
    INSTALL_ASSERT(dialogDeclarations->find(kGetUIControllerDialogId) != dialogDeclarations->end());
    const auto declaration = dialogDeclarations->at(kGetUIControllerDialogId);
    const auto libraryName = declaration->getSourceName();
    const auto sourceType = declaration->getSourceType();
    const auto entryPoint = declaration->getEntryPoint();
    // The source type may be unset, so it is tested before it is compared. Only a page library can
    // supply the controller.
    INSTALL_ASSERT(sourceType && *sourceType == L"wxLib");
    INSTALL_ASSERT(libraryName && entryPoint);
    // The library stays loaded until the process ends.
    const DynamicLibrary library(binaryFolder + *libraryName, *entryPoint);
    // An entry point that can't be obtained and a factory that returns nothing are asserted
    // separately, so the message tells which of the two went wrong.
    const auto functionPointer = library.as<UIControllerFactoryFunction>();
    INSTALL_ASSERT_MSG(functionPointer, L"Unable to get function pointer to recreate installUIControl");
    auto installUIControl = functionPointer();
    INSTALL_ASSERT_MSG(installUIControl, L"Dialog supplied function getUIController returned empty");
    return installUIControl;
}

}  // namespace

// Reads the binary folder from the bank at the moment of the call, so the property must be set by
// then, and the bank must not be null. startProgressMonitor has no bank and passes its folder to
// BindUIControllerFrom directly.
std::shared_ptr<IInstallUIControl> BindUIController(
    const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations,
    const std::shared_ptr<IPropertyProvider>& bank) {
    return BindUIControllerFrom(dialogDeclarations, bank->getValue(L"$ui.binary.dir"));
}

wxUILifecycle::wxUILifecycle(std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations)
    : dialogDeclarations_(std::move(dialogDeclarations)) {}

std::shared_ptr<IUILayer> wxUILifecycle::CreateUILayer(const UILayerArguments& arguments) {
    // weak_from_this needs a lifecycle owned by a shared_ptr. Without one the pointer is empty,
    // and the layer's Start would skip handing over the controller.
    return std::make_shared<wxUILayerSeq2>(arguments, weak_from_this());
}

std::shared_ptr<IUILayer> wxUILifecycle::CreateUILayer3(const UILayerArguments& arguments) {
    // Copies the pointer held now, which may be null.
    return std::make_shared<wxUILayerSeq3>(arguments, control_);
}

std::shared_ptr<IProgressMonitor> wxUILifecycle::CreateProgressMonitor(const ProgressMonitorArguments&) {
    return std::make_shared<DoNothingProgressMonitor>();
}

std::shared_ptr<IProgressMonitor> wxUILifecycle::startProgressMonitor(const ProgressMonitorArguments& arguments) {
    // A controller already present is reused. With neither controller nor declarations nothing is
    // bound, and the assertion below reports it.
    if (!control_ && dialogDeclarations_) {
        // No wizard was shown before the install (its pages ran silently): bring one up.
        InstallLog::Info("Binding the installUIControl for the install phase");
        // Kept in the lifecycle, so a second call reuses it and a sequence 3 layer created
        // afterwards receives it and can finish the wizard.
        control_ = BindUIControllerFrom(dialogDeclarations_, arguments.uiBinaryFolder);
        control_->Start();
    }
    const auto& installUIControl = control_;
    INSTALL_ASSERT_MSG(installUIControl, L"wxUILifecycle::startProgressMonitor has a NULL installUIControl");
    return installUIControl->CreateProgressMonitor(std::make_shared<StringFormattingContext>(arguments.stringResolver));
}

void wxUILifecycle::SetPageSequence(const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations2,
                                    const std::shared_ptr<IPropertyBank>& propertyBank,
                                    const std::shared_ptr<IPropertyProvider>& savedProperties) {
    control_ = BindUIController(dialogDeclarations2, propertyBank);
    // Without saved properties the controller gets an empty page sequence.
    const std::wstring pageSequence = savedProperties ? savedProperties->getValue(kUIPageSequenceKey) : std::wstring();
    // The wizard is started before it is told its sequence, the same order as when a layer starts
    // and then shows its first page.
    control_->Start();
    control_->SetPageSequence(pageSequence);
}

StringFormattingContext::StringFormattingContext(std::shared_ptr<IStringResolver> strings)
    : strings_(std::move(strings)) {}

std::wstring StringFormattingContext::FormatString(const std::wstring& text, const std::wstring&) {
    // Without a resolver the text is passed through unchanged.
    return strings_ ? strings_->Translate(text) : text;
}

// Repeats validation until the page passes, its warnings are accepted, or the page shown again
// ends with a code other than 0. There is no limit on the number of rounds. The dialog reference
// must have an id.
int ValidateWxDialog(const std::shared_ptr<IProductContext>& productContext,
                     const std::shared_ptr<IProductContext>& dialogContext,
                     const std::shared_ptr<IPropertyBank>& writeBank,
                     const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
                     const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations,
                     const std::shared_ptr<const InstallModel::ValidatorDeclarationMap>& validatorDeclarations,
                     const std::shared_ptr<IPropertyResolver>& propertyResolver, IInstallUIControl& control) {
    const std::wstring dialogId = *dialogRef->getId();
    const auto references = GetValidatorRefs(dialogRef, dialogDeclarations);
    for (;;) {
        // Built anew in each round, after the page may have written new values to the bank.
        const auto view = UILayerUtils::ValidationView(productContext, writeBank);
        const auto results = RunValidatorRefs(*references, validatorDeclarations, view, propertyResolver);
        if (results->empty()) return 0;

        bool showAgain = false;
        // back() needs the non-empty list established above. With a warning followed by a blocking
        // failure, only the last entry's message is shown and the warning waits for a later round.
        const ValidatorResult& last = results->back();
        if (last.code == 1 && last.severity == L"block") {
            // A blocking failure keeps the page whatever the controller answers; only its
            // message is shown (the run stopped there).
            (void)control.ShowValidationMessage(UILayerUtils::ValidationMessageText(*dialogContext, last), dialogId,
                                                true);
            showAgain = true;
        } else {
            // Messages appear in order until the controller answers true. If the second of three
            // is answered that way, the third isn't shown; if none is, the page counts as
            // accepted.
            for (const auto& result : *results) {
                if (result.code != 1) continue;
                if (control.ShowValidationMessage(UILayerUtils::ValidationMessageText(*dialogContext, result), dialogId,
                                                  false)) {
                    showAgain = true;
                    break;
                }
            }
        }
        if (!showAgain) return 0;
        // The page shown again writes through its own context, so its new values land in the
        // write bank and are validated before they go anywhere.
        const DialogResult again = control.ShowDialogAgain(dialogId, dialogContext);
        // Code 0 means Next was chosen again, which leads back to the top of the loop, not to the
        // caller.
        if (again.code != 0) return again.code;
    }
}
