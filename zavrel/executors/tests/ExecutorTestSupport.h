// ExecutorTestSupport.h — what the executor's tests share: a logger that keeps its lines, an
// engine-side action context that records every call, execute data, and an engine folder in a
// temporary system root with the agent and the test action libraries in place.
#pragma once

#include "AgentExecuteData.h"

#include <zavrel/core/action/IActionContext.h>

#include "ShortAgentWaits.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace executortest {

/// A logger that keeps the text of every line.
struct CollectingLogger final : ILogger {
    std::vector<std::wstring> lines;
    void LogMessage(Severity, const std::wstring& message) override { lines.push_back(message); }
};

/// The engine's side of a run: answers arguments from a map and records everything the action
/// does, as the sequence executor's context would receive it.
class RecordingContext : public IActionContext, public IUserErrorHandler {
public:
    std::map<std::wstring, std::wstring> arguments;
    bool canceled = false;

    std::vector<std::pair<Severity, std::wstring>> logLines;
    std::vector<std::pair<std::wstring, std::wstring>> properties;
    std::vector<int> percents;
    std::vector<std::wstring> userErrors;  // "text|flags|arg|arg..."

    void LogMessage(Severity severity, const std::wstring& message) override { logLines.emplace_back(severity, message); }
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        const auto found = arguments.find(name);
        return found == arguments.end() ? nullptr : std::make_shared<std::wstring>(found->second);
    }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { properties.emplace_back(name, value); }
    void PercentComplete(std::int32_t percent) override { percents.push_back(percent); }
    bool IsCanceled() override { return canceled; }
    void RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts, std::int32_t flags) override {
        std::wstring entry = text + L"|" + std::to_wstring(flags);
        for (const auto& t : *texts) entry += L"|" + t;
        userErrors.push_back(entry);
    }

    bool logged(const std::wstring& piece) const {
        for (const auto& [severity, text] : logLines)
            if (text.find(piece) != std::wstring::npos) return true;
        return false;
    }
    std::wstring property(const std::wstring& name) const {
        for (const auto& [key, value] : properties)
            if (key == name) return value;
        return L"<none>";
    }
};

inline std::shared_ptr<AgentExecuteData> actionData(const std::wstring& library, const std::wstring& entry,
                                                    const std::wstring& objectModel = L"32") {
    return std::make_shared<AgentExecuteData>(L"TestAction", L"sharedlib", library, entry, objectModel);
}

/// A temporary system root with the engine folder C:\Zavrel\ (the agent in it and in its
/// plat64 folder) and the test action libraries in C:\acts\, and the agent's waits shortened.
class EngineFolder {
public:
    static inline const std::wstring kEngineFolder = L"C:\\Zavrel\\";
    static inline const std::wstring kActions = L"C:\\acts\\";
    static inline const std::wstring kTestActions = L"C:\\acts\\ZavrelTestActions.dll";
    static inline const std::wstring kAgentActions = L"C:\\acts\\KelvashTestActions.dll";

    explicit EngineFolder(bool withAgent = true, bool withPlat64Agent = true) {
        namespace fs = std::filesystem;
        const fs::path engine = root_.path() / "drives" / "c" / "Zavrel";
        const fs::path actions = root_.path() / "drives" / "c" / "acts";
        fs::create_directories(engine / "plat64");
        fs::create_directories(actions);
        // Links, not copies: the agent finds its own libraries beside its real file.
        const fs::path build = testprograms::buildFolder();
        if (withAgent) fs::create_symlink(build / "Wendra", engine / "Wendra");
        if (withPlat64Agent) fs::create_symlink(build / "plat64" / "Wendra", engine / "plat64" / "Wendra");
        fs::create_symlink(build / "libZavrelTestActions.so", actions / "libZavrelTestActions.so");
        fs::create_symlink(build / "libKelvashTestActions.so", actions / "libKelvashTestActions.so");
    }

    const std::filesystem::path& root() const { return root_.path(); }

    /// A context for an out-of-process run (no product name) in this engine folder.
    std::shared_ptr<RecordingContext> context(bool inProcess = false) const {
        auto context = std::make_shared<RecordingContext>();
        context->arguments[L"$zavrel$folder"] = kEngineFolder;
        if (inProcess) context->arguments[L"$product.shortname"] = L"TestProduct";
        return context;
    }

private:
    testsupport::TempSystemRoot root_;
    testsupport::ShortAgentWaits waits_;
};

}  // namespace executortest
