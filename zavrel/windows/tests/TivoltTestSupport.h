// TivoltTestSupport.h — a logger that keeps its lines, and the engine's real action context.
#pragma once

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IPropertyAttributeProvider.h>
#include <zavrel/core/sequence/ActionContexts.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/shared/ILogger.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tivolttest {

class RecordingLogger final : public ILogger {
public:
    void LogMessage(Severity severity, const std::wstring& message) override { lines.emplace_back(severity, message); }

    /// The messages without the date and time that LogMessage puts in front ("YYYY/MM/DD, hh:mm:ss: ").
    std::vector<std::wstring> texts() const {
        std::vector<std::wstring> out;
        for (const auto& line : lines) out.push_back(line.second.size() >= 22 ? line.second.substr(22) : line.second);
        return out;
    }
    bool anyContains(const std::wstring& piece) const {
        for (const auto& line : lines)
            if (line.second.find(piece) != std::wstring::npos) return true;
        return false;
    }

    std::vector<std::pair<Severity, std::wstring>> lines;
};

/// The engine's default action context over a map of arguments, logging to `logger`.
inline std::shared_ptr<IActionContext> makeContext(const std::shared_ptr<ILogger>& logger,
                                                   const std::map<std::wstring, std::wstring>& arguments = {}) {
    return CreateDefaultActionContext(nullptr, CreateMapArgProvider(arguments), logger, nullptr, L"test.scope", nullptr);
}

/// Declarations by qualified id, in any letter case as the engine's ids are: true means
/// declared hidden, false declared visible.
class DeclaredProperties final : public IPropertyAttributeProvider {
public:
    explicit DeclaredProperties(const std::map<std::wstring, bool>& hidden) {
        for (const auto& [id, isHidden] : hidden) hidden_[lower(id)] = isHidden;
    }
    std::shared_ptr<IPropertyAttributes> GetPropertyAttributes(const std::wstring& id) const override {
        const auto found = hidden_.find(lower(id));
        return found == hidden_.end() ? nullptr : CreatePropertyAttributes(id, found->second, true, nullptr, nullptr);
    }

private:
    static std::wstring lower(std::wstring id) {
        for (wchar_t& c : id)
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        return id;
    }
    std::map<std::wstring, bool> hidden_;
};

/// The engine's default action context over a bank holding `values`, with `declarations`
/// saying which of them are hidden.
inline std::shared_ptr<IActionContext> makeContextWithProperties(const std::shared_ptr<ILogger>& logger,
                                                                 const std::map<std::wstring, std::wstring>& arguments,
                                                                 const std::map<std::wstring, std::wstring>& values,
                                                                 const std::map<std::wstring, bool>& declarations) {
    auto bank = std::make_shared<BasicPropertyBank>();
    for (const auto& [id, value] : values) bank->setValue(id, value);
    return CreateDefaultActionContext(bank, CreateMapArgProvider(arguments), logger, nullptr, L"test.scope", nullptr,
                                      nullptr, std::make_shared<DeclaredProperties>(declarations));
}

}  // namespace tivolttest
