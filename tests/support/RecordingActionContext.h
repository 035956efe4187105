// RecordingActionContext.h — test support for action libraries: an action context and a product
// context that record what an action logged, set and raised, and a runner that checks the action
// let its context go.
#pragma once

#include <zavrel/core/action/IActionContext.h>
#include <zavrel/core/action/IActionExecuteData.h>
#include <zavrel/core/action/ISecretValues.h>
#include <zavrel/core/properties/IProductContext.h>

#include <platform/Utf8.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace actiontest {

struct UserError {
    std::wstring id;
    std::vector<std::wstring> texts;
    std::int32_t flags = 0;
};

/// The recording every test context shares: the calls of IActionContext and IUserErrorHandler
/// recorded (lines, properties, user errors), arguments answered from a table, the values posed
/// as hidden properties declared through ISecretValues, and the checks a test makes on them.
/// `Interfaces` are the context interfaces the recording stands for; together they must hold
/// IActionContext and IUserErrorHandler.
template <class... Interfaces>
class Recording : public Interfaces..., public ISecretValues {
public:
    explicit Recording(std::map<std::wstring, std::wstring> arguments = {}) : arguments_(std::move(arguments)) {}
    // Test contexts derive from either recording context: whichever pointer owns one, its own
    // members are destroyed with it.
    virtual ~Recording() = default;

    void LogMessage(Severity severity, const std::wstring& message) override { lines.emplace_back(severity, message); }
    /// A name that is not given answers with a null pointer, as a foreign executor might, or with
    /// the empty text when `missingArgumentIsEmpty` is set, as the engine's contexts do.
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        if (throwOnArgument || (!throwOnArgumentName.empty() && name == throwOnArgumentName))
            throw std::runtime_error("argument store is gone");
        const auto found = arguments_.find(name);
        if (found != arguments_.end()) return std::make_shared<std::wstring>(found->second);
        return missingArgumentIsEmpty ? std::make_shared<std::wstring>() : nullptr;
    }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { properties[name] = value; }
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return canceled; }
    void RaiseUserError(const std::wstring& id, std::shared_ptr<std::list<std::wstring>> texts, std::int32_t flags) override {
        errors.push_back({id, texts ? std::vector<std::wstring>(texts->begin(), texts->end()) : std::vector<std::wstring>{}, flags});
    }
    /// The values posed as hidden properties (`secrets`), as an engine context declares them.
    std::shared_ptr<std::vector<std::wstring>> GetSecretValues() override {
        return std::make_shared<std::vector<std::wstring>>(secrets);
    }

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
    /// The texts of the lines at the severity, in the order they were logged.
    std::vector<std::wstring> texts(Severity severity) const {
        std::vector<std::wstring> out;
        for (const auto& line : lines)
            if (line.first == severity) out.push_back(line.second);
        return out;
    }
    /// Every line as "<severity> <text>", for a failure message.
    std::string all() const {
        std::wstring text;
        for (const auto& line : lines) text += std::to_wstring(static_cast<int>(line.first)) + L" " + line.second + L"\n";
        return platform::toUtf8(text);
    }

    std::vector<std::pair<Severity, std::wstring>> lines;
    std::map<std::wstring, std::wstring> properties;
    std::vector<UserError> errors;
    std::vector<std::wstring> secrets;
    /// GetArgument throws for every name.
    bool throwOnArgument = false;
    /// GetArgument throws for this name only (none when empty).
    std::wstring throwOnArgumentName;
    bool missingArgumentIsEmpty = false;
    /// What IsCanceled answers: the user asked to cancel the installation.
    bool canceled = false;

protected:
    std::map<std::wstring, std::wstring> arguments_;
};

/// An action context that records what an action logged, set and raised. A test that needs
/// other answers overrides the call.
class RecordingContext : public Recording<IActionContext, IUserErrorHandler> {
public:
    using Recording::Recording;
};

/// A product context that records as RecordingContext does. Its product calls answer as a run
/// with nothing in it: no installed products, no states, an empty property bank, texts as they
/// stand; the feature tree is `root` and the disk cost `diskCost` (folder and size, an empty
/// list when none is posed). A test that needs another answer overrides the call.
class RecordingProductContext : public Recording<IProductContext> {
public:
    using Recording::Recording;

    std::shared_ptr<Property> getProperty(const std::wstring&) override { return nullptr; }
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override { return std::make_shared<std::vector<std::wstring>>(); }
    std::wstring getValue(const std::wstring&) override { return L""; }
    std::shared_ptr<std::list<std::wstring>> GetInstalledProducts() override { return std::make_shared<std::list<std::wstring>>(); }
    std::shared_ptr<IFeatureInfo> GetRootFeature() override { return root; }
    InstalledState GetDUInstalledState(const std::wstring&) override { return InstalledState::Absent; }
    InstallingState GetDUInstallingState(const std::wstring&) override { return InstallingState::NoChange; }
    std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> GetDiskCost() override {
        auto list = std::make_shared<std::list<std::shared_ptr<DiskCostInfo>>>();
        for (const auto& [folder, size] : diskCost)
            list->push_back(std::make_shared<DiskCostInfo>(DiskCostInfo{std::make_shared<std::wstring>(folder), size}));
        return list;
    }
    std::wstring FormatString(const std::wstring& text, const std::wstring&) override { return text; }

    std::shared_ptr<IFeatureInfo> root;
    std::vector<std::pair<std::wstring, std::int64_t>> diskCost;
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

/// The declaration data of one action of a native library: source type "sharedlib", object
/// model "32", the library's Windows path and the entry point.
class ExecuteData final : public IActionExecuteData {
public:
    ExecuteData(std::wstring library, std::wstring entry) : library_(std::move(library)), entry_(std::move(entry)) {}
    std::shared_ptr<std::wstring> GetActionId() override { return std::make_shared<std::wstring>(L"Action"); }
    std::shared_ptr<std::wstring> GetSourceType() override { return std::make_shared<std::wstring>(L"sharedlib"); }
    std::shared_ptr<std::wstring> GetSourceName() override { return std::make_shared<std::wstring>(library_); }
    std::shared_ptr<std::wstring> GetEntryPoint() override { return std::make_shared<std::wstring>(entry_); }
    std::shared_ptr<std::wstring> GetObjectModel() override { return std::make_shared<std::wstring>(L"32"); }

private:
    std::wstring library_;
    std::wstring entry_;
};

}  // namespace actiontest
