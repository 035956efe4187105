// ArgProviders.cpp — the argument providers of action contexts.
#include <zavrel/core/sequence/ArgProviders.h>

#include <zavrel/core/util/StringUtil.h>

#include <cwctype>

namespace {

// Answers action arguments by name, from a map or from a wrapper around another provider.
// MapArgProvider lower-cases names both when it stores and when it looks up, so letter case does
// not matter. SequenceExecutorArgProvider answers names of two or more characters starting with
// "$" itself and passes the rest to its inner provider. The Create functions return both behind
// IArgProvider.
class MapArgProvider final : public IArgProvider {
public:
    explicit MapArgProvider(const std::map<std::wstring, std::wstring>& arguments) {
        // Names that differ only in case share one entry, and the later in map order stays: of
        // "Name" and "name", the value of "name".
        for (const auto& [name, value] : arguments) arguments_[lower(name)] = value;
    }
    std::shared_ptr<std::wstring> GetArg(const std::wstring& name) override {
        const auto found = arguments_.find(lower(name));
        return found != arguments_.end() ? std::make_shared<std::wstring>(found->second) : nullptr;
    }

private:
    static std::wstring lower(std::wstring text) {
        for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        return text;
    }
    std::map<std::wstring, std::wstring> arguments_;
};

class SequenceExecutorArgProvider final : public IArgProvider {
public:
    SequenceExecutorArgProvider(std::shared_ptr<IArgProvider> inner, ContextType contextType)
        : inner_(std::move(inner)), contextType_(contextType) {}
    std::shared_ptr<std::wstring> GetArg(const std::wstring& name) override {
        // A lone "$" is too short for this branch and goes to the inner provider.
        if (name.size() >= 2 && name[0] == L'$') {
            if (StringUtil::ToLowerAscii(name) == L"$internal.contexttype")
                return std::make_shared<std::wstring>(ContextTypeToString(contextType_));
            // "$foo" comes back as "[$foo]", without asking the inner provider.
            return std::make_shared<std::wstring>(L"[" + name + L"]");
        }
        // Without an inner provider, a plain name has no value.
        return inner_ ? inner_->GetArg(name) : nullptr;
    }

private:
    std::shared_ptr<IArgProvider> inner_;
    ContextType contextType_;
};

}  // namespace

std::wstring ContextTypeToString(ContextType contextType) {
    switch (contextType) {
        case ContextType::ActionContext: return L"ActionContext";
        case ContextType::ProductContext: return L"ProductContext";
        case ContextType::UIContext: return L"UIContext";
    }
    // Reached by a value that matches none of the enumerators above.
    return L"*** Unrecognized ContextType ***";
}

std::shared_ptr<IArgProvider> CreateMapArgProvider(const std::map<std::wstring, std::wstring>& arguments) {
    return std::make_shared<MapArgProvider>(arguments);
}

std::shared_ptr<IArgProvider> CreateEmptyArgProvider() { return std::make_shared<MapArgProvider>(std::map<std::wstring, std::wstring>{}); }

std::shared_ptr<IArgProvider> CreateSequenceExecutorArgProvider(std::shared_ptr<IArgProvider> inner,
                                                                ContextType contextType) {
    return std::make_shared<SequenceExecutorArgProvider>(std::move(inner), contextType);
}
