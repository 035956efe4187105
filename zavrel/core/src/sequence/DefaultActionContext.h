// DefaultActionContext.h — the engine's plain action context (see ActionContexts.h).
//
// Calls may come from an executor's own thread while the engine's thread waits in
// ExecuteAction; they arrive one at a time, so nothing here locks.
#pragma once

#include <zavrel/core/action/ISecretValues.h>
#include <zavrel/core/sequence/ActionContexts.h>

#include <map>

class DefaultActionContext final : public IActionContext, public IUserErrorHandler, public ISecretValues {
public:
    static std::shared_ptr<DefaultActionContext> Create(std::shared_ptr<IPropertyBank> bank,
                                                        std::shared_ptr<IArgProvider> argProvider,
                                                        std::shared_ptr<ILogger> logger,
                                                        std::shared_ptr<IPropertyResolver> resolver,
                                                        const std::wstring& scope,
                                                        std::shared_ptr<IProgressMonitor> progressMonitor,
                                                        std::shared_ptr<IMessageDialogProvider> messageDialogs = nullptr,
                                                        std::shared_ptr<IPropertyAttributeProvider> attributes = nullptr);
    ~DefaultActionContext() = default;

    void LogMessage(Severity severity, const std::wstring& message) override;
    /// Never null: an argument the provider does not know logs an Error line and reads as
    /// the empty text. The first answer for a name is kept for the context's life.
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override;
    void SetProperty(const std::wstring& name, const std::wstring& value) override;
    /// Progress of a DU action is not shown.
    void PercentComplete(std::int32_t percent) override;
    bool IsCanceled() override;
    void RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts,
                        std::int32_t flags) override;
    /// Read afresh on every call, so a value an action set a moment ago is covered.
    std::shared_ptr<std::vector<std::wstring>> GetSecretValues() override;

private:
    DefaultActionContext() = default;

    std::shared_ptr<IArgProvider> argProvider_;
    std::shared_ptr<ILogger> logger_;
    std::shared_ptr<IPropertyBank> bank_;
    std::shared_ptr<IPropertyResolver> resolver_;
    std::wstring scope_;
    std::shared_ptr<IProgressMonitor> progressMonitor_;
    std::shared_ptr<IMessageDialogProvider> messageDialogs_;
    std::shared_ptr<IPropertyAttributeProvider> attributes_;
    std::map<std::wstring, std::shared_ptr<std::wstring>> argCache_;
};
