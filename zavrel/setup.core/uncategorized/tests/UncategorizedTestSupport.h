// UncategorizedTestSupport.h — an action context that records what an action did, and readers of
// the machine database's registry for the checks.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <platform/Registry.h>
#include <platform/Utf8.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace uncategorizedtest {

class RecordingContext final : public IActionContext {
public:
    explicit RecordingContext(std::map<std::wstring, std::wstring> arguments = {}) : arguments_(std::move(arguments)) {}

    void LogMessage(Severity severity, const std::wstring& message) override { lines.emplace_back(severity, message); }
    /// A name that is not given answers with a null pointer, as a foreign executor might.
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        if (throwOnArgument) throw std::runtime_error("argument store is gone");
        const auto found = arguments_.find(name);
        return found == arguments_.end() ? nullptr : std::make_shared<std::wstring>(found->second);
    }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { properties[name] = value; }
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }

    bool logged(Severity severity, const std::wstring& text) const {
        for (const auto& line : lines)
            if (line.first == severity && line.second == text) return true;
        return false;
    }
    /// A line at the severity that ends with the text (the helper library's lines begin with the date).
    bool loggedEnding(Severity severity, const std::wstring& text) const {
        for (const auto& line : lines)
            if (line.first == severity && line.second.size() >= text.size() &&
                line.second.compare(line.second.size() - text.size(), text.size(), text) == 0)
                return true;
        return false;
    }
    std::string all() const {
        std::wstring text;
        for (const auto& line : lines) text += std::to_wstring(static_cast<int>(line.first)) + L" " + line.second + L"\n";
        return platform::toUtf8(text);
    }

    std::vector<std::pair<Severity, std::wstring>> lines;
    std::map<std::wstring, std::wstring> properties;
    bool throwOnArgument = false;

private:
    std::map<std::wstring, std::wstring> arguments_;
};

using ActionEntry = std::int32_t (*)(std::shared_ptr<IActionContext>);

/// Runs the entry with a fresh recording context; checks that the action let the context go.
struct ActionRun {
    std::shared_ptr<RecordingContext> context;
    std::int32_t result = -1;
    long useCountAfter = 0;
};
inline ActionRun runAction(ActionEntry entry, std::map<std::wstring, std::wstring> arguments = {}) {
    ActionRun run;
    run.context = std::make_shared<RecordingContext>(std::move(arguments));
    run.result = entry(run.context);
    run.useCountAfter = run.context.use_count();
    return run;
}

inline const std::wstring kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

/// One value of the product's entry, or nothing when the key or the value is missing.
inline std::optional<platform::registry::Value> entryValue(platform::registry::Hive hive, const std::wstring& code,
                                                           const std::wstring& name) {
    platform::registry::Value value;
    if (platform::registry::readValue(hive, kUninstallKey + L"{" + code + L"}", name, value) != 0) return std::nullopt;
    return value;
}

inline bool entryExists(platform::registry::Hive hive, const std::wstring& code) {
    return platform::registry::openKey(hive, kUninstallKey + L"{" + code + L"}") == 0;
}

}  // namespace uncategorizedtest
