// DefaultActionContext.cpp — the engine's plain action context.
#include "sequence/DefaultActionContext.h"

#include <zavrel/core/progress/IProgressMonitor.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/sequence/RawArgFormatter.h>
#include <zavrel/core/ui/MessageDialogHelper.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>

// Serves a running action from collaborators handed in once: it reads arguments, writes
// properties, forwards log lines, answers cancellation and reports user errors. An argument
// travels from the provider through the formatter, which also gets the bank, scope and resolver,
// into a cache owned by the context. A later SetProperty therefore does not alter an argument
// already read. Create stores its inputs unchecked: logger, bank and resolver must be set before
// the methods using them are called, while the argument provider, progress monitor and dialogs may
// be null.
std::shared_ptr<DefaultActionContext> DefaultActionContext::Create(
    std::shared_ptr<IPropertyBank> bank, std::shared_ptr<IArgProvider> argProvider, std::shared_ptr<ILogger> logger,
    std::shared_ptr<IPropertyResolver> resolver, const std::wstring& scope,
    std::shared_ptr<IProgressMonitor> progressMonitor, std::shared_ptr<IMessageDialogProvider> messageDialogs,
    std::shared_ptr<IPropertyAttributeProvider> attributes) {
    // The constructor is private, so std::make_shared could not reach it; new works inside this
    // static member.
    std::shared_ptr<DefaultActionContext> context(new DefaultActionContext());
    context->argProvider_ = std::move(argProvider);
    context->logger_ = std::move(logger);
    context->bank_ = std::move(bank);
    context->resolver_ = std::move(resolver);
    context->scope_ = scope;
    context->progressMonitor_ = std::move(progressMonitor);
    context->messageDialogs_ = std::move(messageDialogs);
    context->attributes_ = std::move(attributes);
    return context;
}

void DefaultActionContext::LogMessage(Severity severity, const std::wstring& message) {
    logger_->LogMessage(severity, message);
}

std::shared_ptr<std::wstring> DefaultActionContext::GetArgument(const std::wstring& name) {
    // Names match exactly here, so "Dir" and "dir" would be two entries, each fetched and
    // formatted on its own.
    if (const auto cached = argCache_.find(name); cached != argCache_.end()) return cached->second;
    auto raw = argProvider_ ? argProvider_->GetArg(name) : nullptr;
    // A missing provider and an unknown name both end here. The empty text is formatted and cached
    // like a real value, so asking twice for the same unknown name logs one Error line.
    if (!raw) {
        InstallLog::Error(L"Attempt to read non-context argument: " + name);
        raw = std::make_shared<std::wstring>();
    }
    auto value = RawArgFormatter::Format(*raw, bank_, scope_, resolver_);
    argCache_[name] = value;
    return value;
}

void DefaultActionContext::SetProperty(const std::wstring& name, const std::wstring& value) {
    // The name is qualified with the same scope that argument formatting uses; the value is passed
    // on unformatted.
    bank_->setValue(resolver_->GetQualifiedId(name, scope_), value);
}

void DefaultActionContext::PercentComplete(std::int32_t) {}

// Without a monitor the answer is false, so the action is never told to stop.
bool DefaultActionContext::IsCanceled() { return progressMonitor_ && progressMonitor_->isCanceled(); }

void DefaultActionContext::RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts,
                                          std::int32_t flags) {
    // An action raises a user error when something needs the user's attention; it is never
    // dropped, even where no dialog can be shown.
    InstallLog::Error(L"User error raised by action (flags " + std::to_wstring(flags) + L"): " + text);
    if (texts)
        for (const std::wstring& detail : *texts) InstallLog::Error(L"  " + detail);
    // The dialog shows only the main text; flags and details go to the log, written first. The
    // dialog's result is discarded, so the action gets no answer back.
    if (messageDialogs_) (void)MessageDialogHelper::ShowMessageWithDefaultTitle(messageDialogs_, nullptr, text);
}

std::shared_ptr<std::vector<std::wstring>> DefaultActionContext::GetSecretValues() {
    return PropertyUtil::SecretValues(bank_, attributes_);
}

// Callers receive only the IActionContext side; the user error and secret value interfaces of the
// same object are reached by a cast.
std::shared_ptr<IActionContext> CreateDefaultActionContext(std::shared_ptr<IPropertyBank> bank,
                                                           std::shared_ptr<IArgProvider> argProvider,
                                                           std::shared_ptr<ILogger> logger,
                                                           std::shared_ptr<IPropertyResolver> resolver,
                                                           const std::wstring& scope,
                                                           std::shared_ptr<IProgressMonitor> progressMonitor,
                                                           std::shared_ptr<IMessageDialogProvider> messageDialogs,
                                                           std::shared_ptr<IPropertyAttributeProvider> attributes) {
    return DefaultActionContext::Create(std::move(bank), std::move(argProvider), std::move(logger), std::move(resolver),
                                        scope, std::move(progressMonitor), std::move(messageDialogs),
                                        std::move(attributes));
}
