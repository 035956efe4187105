// ProductActionContextAdapter.h — the context a Perl action of a product sequence gets: the
// product context, with the product commands behind argument names that start with "@@".
//
// A product command is an argument name "@@word" or "@@word:arg1:...": the word (letter case
// ignored) names the command, the arguments follow the colons (the last one takes the rest of
// the text, colons included). The reply is returned as the argument's value. Commands never
// throw for bad input: they log at Error in the installer log and reply nothing (argument count,
// unknown command) or the empty text (unknown feature, unknown state word).
#pragma once

#include <zavrel/core/properties/IProductContext.h>

#include <list>
#include <memory>
#include <string>

namespace drevan {

class ProductActionContextAdapter final : public IActionContext, public IUserErrorHandler {
public:
    /// `product` must not be null.
    explicit ProductActionContextAdapter(std::shared_ptr<IProductContext> product) : product_(std::move(product)) {}

    void LogMessage(Severity severity, const std::wstring& text) override { product_->LogMessage(severity, text); }
    /// A product command for a name longer than "@@" that starts with it; otherwise the product
    /// context's argument.
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override;
    void SetProperty(const std::wstring& name, const std::wstring& value) override { product_->SetProperty(name, value); }
    void PercentComplete(std::int32_t percent) override { product_->PercentComplete(percent); }
    bool IsCanceled() override { return product_->IsCanceled(); }
    void RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts,
                        std::int32_t flags) override {
        static_cast<IUserErrorHandler&>(*product_).RaiseUserError(text, std::move(texts), flags);
    }

private:
    std::shared_ptr<IProductContext> product_;
};

/// Runs one product command (`argString` starts with "@@" and is longer; anything else fails
/// an assertion). The reply, or null for no reply.
std::shared_ptr<std::wstring> DoProductContextGetArgumentCommand(IProductContext& product, const std::wstring& argString);

}  // namespace drevan
