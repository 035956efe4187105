// DrevanTestSupport.h — an emulated machine with an engine folder holding Drevan.pm and a DU
// whose "actions" folder holds the test scripts, a recording action context, and the texts of
// one run, for the Perl executor's tests and benchmark.
//
// The executor is one per process and keeps the engine folder of its first set-up, so the
// machine (one system root) lives for the whole process, made on first use.
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>

#include "TempSystemRoot.h"

#include <platform/HostPath.h>
#include <zavrel/shared/StringConversion.h>

#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <ostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace drevantest {

namespace fs = std::filesystem;

/// The engine folder; Drevan.pm lies in its "setuplibs" folder.
inline const std::wstring kEngineFolder = L"C:\\Zavrel\\zavrel\\";
/// The DU folder whose "actions" folder holds the test scripts.
inline const std::wstring kDuFolder = L"C:\\Zavrel\\dunit\\test.perl-4.0-core-nu\\";

/// The process's emulated machine.
class PerlMachine {
public:
    static PerlMachine& instance() {
        static PerlMachine machine;
        return machine;
    }

    const fs::path& root() const { return root_.path(); }
    fs::path host(const std::wstring& windowsPath) const { return platform::toHostPath(windowsPath); }

private:
    PerlMachine() {
        const fs::path setuplibs = host(kEngineFolder + L"setuplibs");
        fs::create_directories(setuplibs);
        fs::copy_file(DREVAN_TEST_MODULE, setuplibs / "Drevan.pm");
        const fs::path actions = host(kDuFolder + L"actions");
        fs::create_directories(actions);
        for (const auto& script : fs::directory_iterator(DREVAN_TEST_SCRIPTS))
            fs::copy_file(script.path(), actions / script.path().filename());
    }

    testsupport::TempSystemRoot root_;
};

/// One log line an action wrote through its context.
struct LoggedLine {
    Severity severity;
    std::wstring text;
    bool operator==(const LoggedLine&) const = default;
    friend void PrintTo(const LoggedLine& line, std::ostream* out) {
        *out << static_cast<int>(line.severity) << ": " << PocoWrapper::toNarrow(line.text);
    }
};

/// One user error an action raised.
struct RaisedError {
    std::wstring text;
    std::list<std::wstring> texts;
    std::int32_t flags;
    bool operator==(const RaisedError&) const = default;
    friend void PrintTo(const RaisedError& error, std::ostream* out) {
        *out << PocoWrapper::toNarrow(error.text) << " [";
        for (const auto& text : error.texts) *out << "\"" << PocoWrapper::toNarrow(text) << "\" ";
        *out << "] " << error.flags;
    }
};

/// An action context that answers arguments from a map and records everything else, with the
/// names it was asked for. The argument "throw" makes GetArgument throw, as a failing engine
/// context would; `onArgument` runs before every answer (threads wait there).
class RecordingContext final : public IActionContext, public IUserErrorHandler {
public:
    explicit RecordingContext(std::map<std::wstring, std::wstring> arguments = {}) : arguments_(std::move(arguments)) {}

    void LogMessage(Severity severity, const std::wstring& text) override { lines.push_back({severity, text}); }
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        asked.push_back(name);
        if (onArgument) onArgument(name);
        if (name == L"throw") throw std::runtime_error("the context cannot read 'throw'");
        const auto found = arguments_.find(name);
        return found != arguments_.end() ? std::make_shared<std::wstring>(found->second) : nullptr;
    }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { properties[name] = value; }
    void PercentComplete(std::int32_t percent) override { percents.push_back(percent); }
    bool IsCanceled() override { return canceled; }
    void RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts,
                        std::int32_t flags) override {
        errors.push_back({text, texts ? *texts : std::list<std::wstring>{}, flags});
    }

    std::vector<LoggedLine> lines;
    std::vector<std::wstring> asked;
    std::map<std::wstring, std::wstring> properties;
    std::vector<std::int32_t> percents;
    std::vector<RaisedError> errors;
    bool canceled = false;
    std::function<void(const std::wstring&)> onArgument;

private:
    std::map<std::wstring, std::wstring> arguments_;
};

/// The five texts of one run.
class ExecuteData final : public IActionExecuteData {
public:
    ExecuteData(std::wstring sourceType, std::wstring sourceName, std::wstring entryPoint)
        : sourceType_(std::move(sourceType)), sourceName_(std::move(sourceName)), entryPoint_(std::move(entryPoint)) {}

    std::shared_ptr<std::wstring> GetActionId() override { return std::make_shared<std::wstring>(L"PerlTestAction"); }
    std::shared_ptr<std::wstring> GetSourceType() override { return std::make_shared<std::wstring>(sourceType_); }
    std::shared_ptr<std::wstring> GetSourceName() override { return std::make_shared<std::wstring>(sourceName_); }
    std::shared_ptr<std::wstring> GetEntryPoint() override { return std::make_shared<std::wstring>(entryPoint_); }
    std::shared_ptr<std::wstring> GetObjectModel() override { return std::make_shared<std::wstring>(L"nu"); }

private:
    std::wstring sourceType_;
    std::wstring sourceName_;
    std::wstring entryPoint_;
};

/// A run of one routine of a test script, named by its full path (so the run reads no DU folder).
inline std::shared_ptr<ExecuteData> testAction(const std::wstring& routine, const std::wstring& script = L"actions.pl") {
    return std::make_shared<ExecuteData>(L"perl", kDuFolder + L"actions\\" + script, routine);
}

/// A recording context of the test DU with the given further arguments.
inline std::shared_ptr<RecordingContext> duContext(std::map<std::wstring, std::wstring> arguments = {}) {
    arguments.emplace(L"$du.dir", kDuFolder);
    return std::make_shared<RecordingContext>(std::move(arguments));
}

}  // namespace drevantest
