// SkettoTestSupport.h — an action context that records what an action did.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace skettotest {

struct UserError {
    std::wstring id;
    std::vector<std::wstring> texts;
    std::int32_t flags = 0;
};

class RecordingContext final : public IActionContext, public IUserErrorHandler {
public:
    explicit RecordingContext(std::map<std::wstring, std::wstring> arguments = {}) : arguments_(std::move(arguments)) {}

    void LogMessage(Severity severity, const std::wstring& message) override { lines.emplace_back(severity, message); }
    /// A name that is not given answers with a null pointer, as a foreign executor might.
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        const auto found = arguments_.find(name);
        return found == arguments_.end() ? nullptr : std::make_shared<std::wstring>(found->second);
    }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { properties[name] = value; }
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    void RaiseUserError(const std::wstring& id, std::shared_ptr<std::list<std::wstring>> texts, std::int32_t flags) override {
        errors.push_back({id, texts ? std::vector<std::wstring>(texts->begin(), texts->end()) : std::vector<std::wstring>{}, flags});
    }

    bool logged(Severity severity, const std::wstring& text) const {
        for (const auto& line : lines)
            if (line.first == severity && line.second == text) return true;
        return false;
    }
    bool loggedContaining(const std::wstring& piece) const {
        for (const auto& line : lines)
            if (line.second.find(piece) != std::wstring::npos) return true;
        return false;
    }
    int count(Severity severity) const {
        int n = 0;
        for (const auto& line : lines) n += line.first == severity ? 1 : 0;
        return n;
    }

    std::vector<std::pair<Severity, std::wstring>> lines;
    std::map<std::wstring, std::wstring> properties;
    std::vector<UserError> errors;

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

}  // namespace skettotest
