// DUActionContexts.cpp — the output context and the "$du$action" bank of DU actions.
#include "sequence/DUActionContexts.h"

#include <zavrel/core/properties/Property.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

namespace {
// Gives an action of a DU two things: an action context whose written properties are renamed, and
// a property bank answering "$du$action". The context looks an output id up in its map and passes
// the write to the inner context under the mapped id, while its other calls go through to the
// inner context. The bank builds a longer id from its DU's resolved id and reads that from the
// special properties; getValue goes through getProperty, so both follow the same rules.
constexpr const wchar_t* kDUActionId = L"$du$action";
}

DUSequenceExecutor::ActionWithOutputContext::ActionWithOutputContext(
    std::shared_ptr<IActionContext> inner, std::shared_ptr<const SequenceExecutorUtil::TextMap> outputs)
    : inner_(std::move(inner)), outputs_(std::move(outputs)) {
    // The other methods use both pointers without a further test, so null is refused here.
    INSTALL_ASSERT(inner_ != nullptr);
    INSTALL_ASSERT(outputs_ != nullptr);
}

void DUSequenceExecutor::ActionWithOutputContext::LogMessage(Severity severity, const std::wstring& message) {
    inner_->LogMessage(severity, message);
}

std::shared_ptr<std::wstring> DUSequenceExecutor::ActionWithOutputContext::GetArgument(const std::wstring& name) {
    return inner_->GetArgument(name);
}

void DUSequenceExecutor::ActionWithOutputContext::SetProperty(const std::wstring& outputId, const std::wstring& value) {
    // With outputs mapping "result" to "MY_PROP", setting "result" to "1" sets "MY_PROP" to "1" on
    // the inner context.
    const auto propertyId = SequenceExecutorUtil::FindMappedValue(*outputs_, outputId);
    if (!propertyId) {
        InstallLog::Error(L"Action is trying to set an invalid output id: " + outputId);
        return;
    }
    inner_->SetProperty(*propertyId, value);
}

void DUSequenceExecutor::ActionWithOutputContext::PercentComplete(std::int32_t percent) { inner_->PercentComplete(percent); }

bool DUSequenceExecutor::ActionWithOutputContext::IsCanceled() { return inner_->IsCanceled(); }

void DUSequenceExecutor::ActionWithOutputContext::RaiseUserError(const std::wstring& text,
                                                                 std::shared_ptr<std::list<std::wstring>> texts,
                                                                 std::int32_t flags) {
    // The engine's contexts are all user error handlers (the second base of the default one).
    auto* handler = dynamic_cast<IUserErrorHandler*>(inner_.get());
    // The cast gives null when the inner object is not also an IUserErrorHandler; a context that
    // raises user errors must not wrap such an object.
    INSTALL_ASSERT(handler != nullptr);
    handler->RaiseUserError(text, std::move(texts), flags);
}

std::shared_ptr<std::vector<std::wstring>> DUSequenceExecutor::ActionWithOutputContext::GetSecretValues() {
    return SecretValuesOf(inner_.get());
}

DUSequenceExecutor::DUProductInfoSpecialPropertyBank::DUProductInfoSpecialPropertyBank(
    const RevisionedID& duId, std::shared_ptr<IPropertyBank> specials)
    : duId_(duId), specials_(std::move(specials)) {}

std::shared_ptr<Property> DUSequenceExecutor::DUProductInfoSpecialPropertyBank::getProperty(const std::wstring& id) {
    if (StringUtil::ToLowerAscii(id) != kDUActionId || !specials_) return nullptr;
    // For a DU whose resolved id is X, this reads "$du$X$action".
    const auto value = specials_->getValue(L"$du$" + duId_.GetResolvedID().w_str() + L"$action");
    // The property carries the id as the caller spelled it, not the lower-case constant.
    return std::make_shared<Property>(id, value);
}

std::shared_ptr<std::vector<std::wstring>> DUSequenceExecutor::DUProductInfoSpecialPropertyBank::getPropertyIds() {
    return std::make_shared<std::vector<std::wstring>>(std::vector<std::wstring>{kDUActionId});
}

std::wstring DUSequenceExecutor::DUProductInfoSpecialPropertyBank::getValue(const std::wstring& id) {
    const auto property = getProperty(id);
    // An unknown id and missing special properties both read as an empty text.
    return property ? property->GetValue() : std::wstring();
}

void DUSequenceExecutor::DUProductInfoSpecialPropertyBank::setProperty(const std::shared_ptr<Property>& property) {
    InstallLog::Error(L"Attempt to set property (id: " + (property ? property->GetId() : std::wstring()) +
                      L") on a DUProductInfoSpecialPropertyBank.");
}

void DUSequenceExecutor::DUProductInfoSpecialPropertyBank::setValue(const std::wstring& id, const std::wstring&) {
    InstallLog::Error(L"Attempt to set property (id: " + id + L") on a DUProductInfoSpecialPropertyBank.");
}
