// DUActionContexts.h — what a DU action gets beyond the default action context: outputs written
// under the property ids its reference maps them to, and "$du$action" for its own DU.
#pragma once

#include <zavrel/core/action/IActionContext.h>
#include <zavrel/core/action/ISecretValues.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/sequence/DUSequenceExecutor.h>
#include <zavrel/core/sequence/SequenceExecutorUtil.h>

#include <memory>
#include <string>

/// Passes everything to the inner context (which is also the user error handler), except that a
/// property an action sets is taken as an output id: written under the property id it maps to,
/// or, when it maps to none, logged at Error ("Action is trying to set an invalid output id: ")
/// and dropped. The secrets it gives are those of the inner context.
class DUSequenceExecutor::ActionWithOutputContext final : public IActionContext,
                                                          public IUserErrorHandler,
                                                          public ISecretValues {
public:
    ActionWithOutputContext(std::shared_ptr<IActionContext> inner,
                            std::shared_ptr<const SequenceExecutorUtil::TextMap> outputs);
    ~ActionWithOutputContext() = default;

    void LogMessage(Severity severity, const std::wstring& message) override;
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override;
    void SetProperty(const std::wstring& outputId, const std::wstring& value) override;
    void PercentComplete(std::int32_t percent) override;
    bool IsCanceled() override;
    void RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts,
                        std::int32_t flags) override;
    std::shared_ptr<std::vector<std::wstring>> GetSecretValues() override;

private:
    std::shared_ptr<IActionContext> inner_;
    std::shared_ptr<const SequenceExecutorUtil::TextMap> outputs_;
};

/// Answers the one id "$du$action" (ASCII letter case ignored) with the value the special
/// properties give for "$du$<resolved id of the DU>$action"; read-only (writes are logged at
/// Error and dropped).
class DUSequenceExecutor::DUProductInfoSpecialPropertyBank final : public IPropertyBank {
public:
    DUProductInfoSpecialPropertyBank(const RevisionedID& duId, std::shared_ptr<IPropertyBank> specials);

    std::shared_ptr<Property> getProperty(const std::wstring& id) override;
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override;
    std::wstring getValue(const std::wstring& id) override;
    void setProperty(const std::shared_ptr<Property>& property) override;
    void setValue(const std::wstring& id, const std::wstring& value) override;

private:
    RevisionedID duId_;
    std::shared_ptr<IPropertyBank> specials_;
};
