// SiltorTestSupport.h — an emulated machine with engine folders, the JRE DU and Java actions,
// and a recording action context, for the Java executor's tests and benchmarks.
//
// One Java virtual machine per process: its class path names archives of the machine made
// here, so the machine (one system root) lives for the whole process, made on first use.
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>

#include "TempSystemRoot.h"

#include <platform/HostPath.h>
#include <zavrel/shared/StringConversion.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace siltortest {

namespace fs = std::filesystem;

/// The engine folder of a layout with the JRE DU and the executor's archives.
inline const std::wstring kEngineFolder = L"C:\\Zavrel\\zavrel\\";
/// The DU folder whose "actions" folder holds testactions.jar.
inline const std::wstring kDuFolder = L"C:\\Zavrel\\dunit\\test.java-4.0-core-nu\\";

/// What an engine folder gets.
struct EngineParts {
    bool runtime = true;           ///< the JRE DU beside it, linked to the system JDK
    bool archives = true;          ///< the three archives of the executor
    bool missingMethod = false;    ///< siltor.jar holds a class without executeAction
};

/// The process's emulated machine.
class JavaMachine {
public:
    static JavaMachine& instance() {
        static JavaMachine machine;
        return machine;
    }

    const fs::path& root() const { return root_.path(); }

    /// Set once a test of this process has set up the executor; the set-up test needs a process
    /// without a virtual machine (CTest runs each suite in a process of its own).
    bool executorSetUp = false;

    /// Lays out an engine folder (a Windows path ending with "\") with the parts asked for.
    void layOutEngine(const std::wstring& engineFolder, const EngineParts& parts) {
        const fs::path engine = platform::toHostPath(engineFolder);
        fs::create_directories(engine / "java");
        if (parts.archives) {
            for (const char* archive : {"actioncontext.jar", "actionhelper.jar", "siltor.jar"})
                fs::copy_file(fs::path(SILTOR_TEST_ARCHIVES) / archive, engine / "java" / archive,
                              fs::copy_options::overwrite_existing);
        }
        if (parts.missingMethod)
            fs::copy_file(fs::path(SILTOR_TEST_ACTION_ARCHIVES) / "nomethod" / "siltor.jar", engine / "java" / "siltor.jar",
                          fs::copy_options::overwrite_existing);
        if (parts.runtime) {
            const fs::path runtime = platform::toHostPath(engineFolder + L"..\\dunit\\tp.sun.jre.dudir.rt-1.6.0-core-64");
            fs::create_directories(runtime);
            if (!fs::exists(runtime / "jre")) fs::create_directory_symlink(SILTOR_TEST_JDK, runtime / "jre");
        }
    }

private:
    JavaMachine() {
        layOutEngine(kEngineFolder, {});
        const fs::path actions = platform::toHostPath(kDuFolder + L"actions");
        fs::create_directories(actions);
        fs::copy_file(fs::path(SILTOR_TEST_ACTION_ARCHIVES) / "testactions.jar", actions / "testactions.jar");
    }

    testsupport::TempSystemRoot root_;
};

/// One log line an action wrote through its context.
struct LoggedLine {
    Severity severity;
    std::wstring text;
    bool operator==(const LoggedLine&) const = default;
};

/// An action context that answers arguments from a map and records everything else. The
/// argument "throw" makes GetArgument throw, as a failing engine context would.
class RecordingContext final : public IActionContext, public IUserErrorHandler {
public:
    explicit RecordingContext(std::map<std::wstring, std::wstring> arguments) : arguments_(std::move(arguments)) {}

    void LogMessage(Severity severity, const std::wstring& text) override { lines.push_back({severity, text}); }
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        if (name == L"throw") throw std::runtime_error("the context cannot read 'throw'");
        const auto found = arguments_.find(name);
        return found != arguments_.end() ? std::make_shared<std::wstring>(found->second) : nullptr;
    }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { properties[name] = value; }
    void PercentComplete(std::int32_t percent) override { percents.push_back(percent); }
    bool IsCanceled() override { return canceled; }
    void RaiseUserError(const std::wstring&, std::shared_ptr<std::list<std::wstring>>, std::int32_t) override {}

    std::vector<LoggedLine> lines;
    std::map<std::wstring, std::wstring> properties;
    std::vector<std::int32_t> percents;
    bool canceled = false;

private:
    std::map<std::wstring, std::wstring> arguments_;
};

/// The five texts of one run.
class ExecuteData final : public IActionExecuteData {
public:
    ExecuteData(std::wstring sourceType, std::wstring sourceName, std::wstring entryPoint)
        : sourceType_(std::move(sourceType)), sourceName_(std::move(sourceName)), entryPoint_(std::move(entryPoint)) {}

    std::shared_ptr<std::wstring> GetActionId() override { return std::make_shared<std::wstring>(L"JavaTestAction"); }
    std::shared_ptr<std::wstring> GetSourceType() override { return std::make_shared<std::wstring>(sourceType_); }
    std::shared_ptr<std::wstring> GetSourceName() override { return std::make_shared<std::wstring>(sourceName_); }
    std::shared_ptr<std::wstring> GetEntryPoint() override { return std::make_shared<std::wstring>(entryPoint_); }
    std::shared_ptr<std::wstring> GetObjectModel() override { return std::make_shared<std::wstring>(L"nu"); }

private:
    std::wstring sourceType_;
    std::wstring sourceName_;
    std::wstring entryPoint_;
};

/// A run of one of the test actions (com.quenex.siltortest.TestActions) from testactions.jar.
inline std::shared_ptr<ExecuteData> testAction(const std::wstring& method) {
    return std::make_shared<ExecuteData>(L"java", L"testactions.jar", L"com.quenex.siltortest.TestActions." + method);
}

/// A recording context of the test DU with the given further arguments.
inline std::shared_ptr<RecordingContext> duContext(std::map<std::wstring, std::wstring> arguments = {}) {
    arguments.emplace(L"$du.dir", kDuFolder);
    return std::make_shared<RecordingContext>(std::move(arguments));
}

}  // namespace siltortest
