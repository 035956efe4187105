// MFCUILayer.cpp — the dialog road: a page made by its library's factory on the UI thread,
// shown there, its Next validated on the main thread, its values handed back only when
// accepted.
//
// Order of requests while one page is shown: 7 (create), 2 (close the previous page, once the
// new one exists), 1 (show, until a button); after each button 3 (disable); after a rejected
// Next 6 (each message), 4 (enable) and 5 (re-arm, until a button), then 3 again.
//
// A UI thread that stops under a page (every request is abandoned then) ends the showing as a
// Cancel with an Error line: the product sequence rolls back rather than going on with values
// nobody accepted.
#include "uilayer/MFCUILayer.h"

#include <zavrel/core/uilayer/UILayers.h>
#include <zavrel/core/util/DynamicLibrary.h>
#include <zavrel/core/validation/ValidatorRefs.h>

#include <platform/MessageBox.h>
#include <platform/Utf8.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

namespace {

// Page results as a page reports them.
constexpr int kPageBack = 0;
constexpr int kPageNext = 1;
constexpr int kPageCancel = 2;

DialogResult Cancelled(const std::wstring& dialogId) {
    InstallLog::Error(L"The UI thread stopped while the dialog " + dialogId + L" was shown; cancelling");
    return {2, nullptr};
}

}  // namespace

MFCUILayer::MFCUILayer(std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations,
                       std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations,
                       std::shared_ptr<IPropertyResolver> propertyResolver,
                       std::shared_ptr<IPropertyBank> propertyBank, std::shared_ptr<IStringResolver> stringResolver)
    : dialogDeclarations_(std::move(dialogDeclarations)),
      validatorDeclarations_(std::move(validatorDeclarations)),
      propertyResolver_(std::move(propertyResolver)),
      propertyBank_(std::move(propertyBank)),
      stringResolver_(std::move(stringResolver)) {}

void MFCUILayer::Start() {
    thread_ = std::make_unique<WinUIThread>(std::make_shared<MFCDialogsMessageHandler>());
    thread_->Start();
}

void MFCUILayer::Stop() {
    if (!thread_) return;
    if (currentPage_ && !SendPageRequest(PageRequestKind::kClose, currentPage_))
        InstallLog::Error("The current dialog could not be closed before the UI thread stopped");
    thread_->Stop();
}

bool MFCUILayer::SendPageRequest(unsigned kind, const std::shared_ptr<IMFCDialog>& page) {
    PageRequest request(page);
    switch (kind) {
        case PageRequestKind::kShow:
        case PageRequestKind::kRearm: return thread_->Send(kind, request, {&request.handled, &request.completion});
        case PageRequestKind::kClose: return thread_->Send(kind, request, {&request.handled, &request.closed});
        default: return thread_->Send(kind, request, {&request.handled});
    }
}

DialogResult MFCUILayer::ShowDialogRef2(const std::shared_ptr<IProductContext>& context,
                                        const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef, bool goingBack) {
    INSTALL_ASSERT_MSG(thread_ != nullptr, L"The MFCUILayer must be started before it shows a dialog");
    const auto dialogId = std::make_shared<std::wstring>(*dialogRef->getId());
    const auto& dialogDeclarations = dialogDeclarations_;
    INSTALL_ASSERT(dialogDeclarations->find(*dialogId) != dialogDeclarations->end());
    const auto declaration = dialogDeclarations->at(*dialogId);
    const auto sourceType = declaration->getSourceType();
    INSTALL_ASSERT(*sourceType == L"sharedlib");
    const std::wstring libraryName = *declaration->getSourceName();
    const std::wstring entryPoint = declaration->getEntryPoint() ? *declaration->getEntryPoint() : std::wstring();

    // The name is used as declared: no separator and no extension is added.
    const DynamicLibrary library(context->getValue(L"$ui.binary.dir") + libraryName, entryPoint);
    const auto functionPointer = library.as<PageFactoryFunction>();
    if (!functionPointer)
        platform::showMessageBox("Error",
                                 platform::toUtf8(L"Unable to find function " + entryPoint + L" in library " + libraryName),
                                 platform::MessageBoxIcon::None);
    INSTALL_ASSERT(functionPointer);

    const auto showing = UILayerUtils::PrepareDialogShowing(*dialogId, dialogRef, declaration, context, propertyResolver_);

    CreatePageRequest create;
    create.dialogId = dialogId;
    create.factory = functionPointer;
    create.context = showing.context;
    create.goingBack = goingBack ? 1 : 0;
    if (!thread_->Send(PageRequestKind::kCreatePage, create, {&create.done})) return Cancelled(*dialogId);
    if (!create.page) {
        InstallLog::Error(L"The page factory " + entryPoint + L" of " + libraryName + L" made no page for the dialog " +
                          *dialogId + L"; cancelling");
        return {2, nullptr};
    }
    // The old page goes only once the new one exists.
    if (currentPage_ && !SendPageRequest(PageRequestKind::kClose, currentPage_)) return Cancelled(*dialogId);
    currentPage_ = create.page;
    if (!SendPageRequest(PageRequestKind::kShow, currentPage_)) return Cancelled(*dialogId);

    const auto answer = AwaitAcceptedAnswer(currentPage_, dialogRef, context, showing);
    if (!answer) return Cancelled(*dialogId);
    // The page stays current and disabled until the next dialog replaces it or Stop closes it.
    switch (*answer) {
        case kPageNext: return {0, showing.writeBank};
        case kPageBack: return {1, nullptr};
        case kPageCancel: return {2, nullptr};
        default:
            // Not a Next: its values were never validated, so none go on.
            InstallLog::Error("Unknown dialog result type.  Returning Next");
            return {0, nullptr};
    }
}

std::optional<int> MFCUILayer::AwaitAcceptedAnswer(const std::shared_ptr<IMFCDialog>& page,
                                                   const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
                                                   const std::shared_ptr<IProductContext>& productContext,
                                                   const UILayerUtils::DialogShowing& showing) {
    for (;;) {
        const int answer = page->GetResult();
        if (!SendPageRequest(PageRequestKind::kDisable, page)) return std::nullopt;
        if (answer != kPageNext) return answer;
        const auto accepted = Validate(page, dialogRef, productContext, showing);
        if (!accepted) return std::nullopt;
        if (*accepted) return answer;
        // Rejected: this attempt's values become what the page reads below its next ones.
        showing.keepBank->Clear();
        if (const auto ids = showing.writeBank->getPropertyIds())
            for (const auto& id : *ids) showing.keepBank->setValue(id, showing.writeBank->getValue(id));
        showing.writeBank->Clear();
        if (!SendPageRequest(PageRequestKind::kEnable, page)) return std::nullopt;
        if (!SendPageRequest(PageRequestKind::kRearm, page)) return std::nullopt;
    }
}

std::optional<bool> MFCUILayer::Validate(const std::shared_ptr<IMFCDialog>& page,
                                         const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
                                         const std::shared_ptr<IProductContext>& productContext,
                                         const UILayerUtils::DialogShowing& showing) {
    const auto references = GetValidatorRefs(dialogRef, dialogDeclarations_);
    const auto view = UILayerUtils::ValidationView(productContext, showing.writeBank);
    const auto results = RunValidatorRefs(*references, validatorDeclarations_, view, propertyResolver_);
    if (results->empty()) return true;

    // Shows one failure's message; the answer is true when a warning was answered No.
    auto ask = [&](const ValidatorResult& result, bool isWarning) -> std::optional<bool> {
        ValidationMessageRequest message;
        message.page = page;
        message.caption = showing.context->FormatString(L"#ValidationCaption#", std::wstring());
        message.text = UILayerUtils::ValidationMessageText(*showing.context, result);
        message.isWarning = isWarning;
        if (!thread_->Send(PageRequestKind::kValidationMessage, message, {&message.done})) return std::nullopt;
        return message.answer;
    };

    const ValidatorResult& last = results->back();
    if (last.code == 1 && last.severity == L"block") {
        // A blocking failure keeps the page whatever the answer; only its message is shown.
        if (!ask(last, false)) return std::nullopt;
        return false;
    }
    // A warning's box asks Yes or No: No (answer true) goes on, Yes keeps the page for the user
    // to correct it, as the pages' own validation boxes do with the same heading.
    for (const auto& result : *results) {
        if (result.code != 1) continue;
        // Only a warning can be answered so as to go on; any other failure keeps the page.
        const bool isWarning = result.severity == L"warn";
        const auto answer = ask(result, isWarning);
        if (!answer) return std::nullopt;
        if (!isWarning || !*answer) return false;
    }
    return true;
}

DialogResult MFCUILayer::ShowDialogRef(const std::shared_ptr<IProductContext>&,
                                       const std::shared_ptr<InstallModel::IDialogRef>&, bool) {
    AssertionFailed("false", __FILE__, __LINE__, L"Using IDialogRef to reference dialogs in the MFCUILayer is unsupported");
}

std::shared_ptr<IUILayer> CreateMFCUILayer(
    std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations,
    std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations,
    std::shared_ptr<IPropertyResolver> propertyResolver, std::shared_ptr<IPropertyBank> propertyBank,
    std::shared_ptr<IStringResolver> stringResolver) {
    return std::make_shared<MFCUILayer>(std::move(dialogDeclarations), std::move(validatorDeclarations),
                                        std::move(propertyResolver), std::move(propertyBank),
                                        std::move(stringResolver));
}
