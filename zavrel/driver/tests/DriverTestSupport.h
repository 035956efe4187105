// DriverTestSupport.h — what the run-step tests share: a message dialog provider that records
// what the run shows and answers as told, and an engine folder C:\Zavrel\ in a temporary
// system root laid out as the build lays it out (native executor, agent, plat64 agent, the
// port-test library), linked to the built files.
#pragma once

#include <zavrel/core/properties/IPropertyAttributeProvider.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/ui/MessageDialogProvider.h>

#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace drivertest {

/// Records every message and answers `answer`.
class RecordingDialogs final : public IMessageDialogProvider {
public:
    struct Shown {
        std::wstring title;
        std::wstring message;
        std::vector<std::wstring> values;
        int defaultValue = 0;
    };
    int answer = 0;
    std::vector<Shown> shown;

    int DisplayMessage(const IMessageDialogOptions& options) override {
        shown.push_back({options.GetTitle(), options.GetMessage(), options.GetValues(), options.GetDefaultValue()});
        return answer;
    }
};

/// A resolver over a table of plain names (letter case ignored, as the seeds' names are) and
/// the qualified ids they declare; any other id is not declared and qualifies to itself.
class TableResolver final : public IPropertyResolver {
public:
    std::map<std::wstring, std::wstring> declared;

    std::wstring ResolvePropertyId(const std::wstring& id, const std::wstring&) override {
        if (const std::wstring* found = find(id)) return *found;
        return id.find(L'$') == std::wstring::npos ? std::wstring() : id;
    }
    std::wstring GetQualifiedId(const std::wstring& id, const std::wstring&) override {
        const std::wstring* found = find(id);
        return found ? *found : id;
    }
    bool IsDeclared(const std::wstring& id, const std::wstring&) override { return find(id) != nullptr; }

private:
    const std::wstring* find(const std::wstring& id) const {
        for (const auto& [name, qualified] : declared)
            if (lower(name) == lower(id)) return &qualified;
        return nullptr;
    }
    static std::wstring lower(std::wstring text) {
        for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
        return text;
    }
};

/// Declared attributes by id (exact id); undeclared ids have none.
class TableAttributes final : public IPropertyAttributeProvider {
public:
    /// Declares `id`, hidden or not, with a description ("" for none).
    void declare(const std::wstring& id, bool hidden, const std::wstring& description = L"") {
        table_[id] = CreatePropertyAttributes(
            id, hidden, true, description.empty() ? nullptr : std::make_shared<const std::wstring>(description), nullptr);
    }
    std::shared_ptr<IPropertyAttributes> GetPropertyAttributes(const std::wstring& id) const override {
        const auto found = table_.find(id);
        return found == table_.end() ? nullptr : found->second;
    }

private:
    std::map<std::wstring, std::shared_ptr<IPropertyAttributes>> table_;
};

/// Every engine log ("zavrel.log") under a system root's drives, oldest first, one after the
/// other: a log moves with the install root, so a run's lines may sit in more than one file.
inline std::string engineLogsUnder(const std::filesystem::path& drives) {
    namespace fs = std::filesystem;
    std::vector<fs::path> logs;
    for (const auto& entry : fs::recursive_directory_iterator(drives))
        if (entry.path().filename() == "zavrel.log") logs.push_back(entry.path());
    std::sort(logs.begin(), logs.end(),
              [](const fs::path& a, const fs::path& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
    std::string text;
    for (const auto& log : logs) text += testsupport::readFile(log);
    return text;
}

/// A copy of the sample install package as the build lays it out, at C:\Packages\Sample\ of the
/// system root (links copied as links: the package's programs find their libraries beside their
/// real files). Answers the package's host folder, empty when the build holds no package.
inline std::filesystem::path copyBuiltSamplePackage(const std::filesystem::path& systemRoot) {
    namespace fs = std::filesystem;
    const fs::path built = testprograms::buildFolder().parent_path() / "packages" / "Sample";
    if (!fs::is_directory(built)) return {};
    const fs::path package = systemRoot / "drives/c/Packages/Sample";
    fs::create_directories(package.parent_path());
    fs::copy(built, package, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return package;
}

/// A fresh system root with a copy of the sample install package (as the build lays it out) at
/// C:\Packages\Sample\, and direct runs of its engine.
class SamplePackageMachine {
public:
    SamplePackageMachine() : package_(copyBuiltSamplePackage(root_.path())) {}

    struct Run {
        int code = -1;       ///< the exit code, or 128 + the signal that ended the engine
        std::string output;  ///< standard output and error
        std::string log;     ///< C:\logs\zavrel.log as the run left it
    };

    /// The command (a shell text) that runs the package's engine with -engine, -bootstrapper,
    /// -l C:\logs and `arguments`.
    std::string engineCommand(const std::string& arguments) const {
        return (package_ / "zavrel/Zavrel").string() +
               " -engine 'C:\\Packages\\Sample\\zavrel\\' -bootstrapper 'C:\\Packages\\Sample\\' -l 'C:\\logs' " + arguments;
    }
    /// Runs the engine as engineCommand says, from the system root.
    Run runEngine(const std::string& arguments) const {
        const std::filesystem::path out = root_.path() / "run.out";
        const std::string command =
            "cd " + root_.path().string() + " && " + engineCommand(arguments) + " > " + out.string() + " 2>&1";
        const int status = std::system(command.c_str());
        Run run;
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.output = testsupport::readFile(out);
        run.log = testsupport::readFile(drive() / "logs/zavrel.log");
        return run;
    }

    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path drive() const { return root_.path() / "drives/c"; }
    const std::filesystem::path& package() const { return package_; }

private:
    testsupport::TempSystemRoot root_;
    std::filesystem::path package_;
};

/// The engine folder's parts, each present unless left out.
struct EngineParts {
    bool executor = true;
    bool agent = true;
    bool portTestLibrary = true;
};

/// A temporary system root with the engine folder C:\Zavrel\. The agent's waits keep their
/// defaults: a missing agent fails at once without them, and a started one may be slow to connect
/// on a loaded machine.
class EngineFolder {
public:
    static inline const std::wstring kFolder = L"C:\\Zavrel\\";

    explicit EngineFolder(EngineParts parts = {}) {
        namespace fs = std::filesystem;
        const fs::path engine = hostFolder();
        fs::create_directories(engine / "plat64");
        // Links, not copies: each program finds its own libraries beside its real file.
        const fs::path build = testprograms::buildFolder();
        if (parts.executor) fs::create_symlink(build / "libKelvash.so", engine / "libKelvash.so");
        if (parts.agent) {
            fs::create_symlink(build / "Wendra", engine / "Wendra");
            fs::create_symlink(build / "Wendra", engine / "plat64" / "Wendra");
        }
        if (parts.portTestLibrary) fs::create_symlink(build / "libcobrix.so", engine / "libcobrix.so");
    }

    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path hostFolder() const { return root_.path() / "drives" / "c" / "Zavrel"; }

private:
    testsupport::TempSystemRoot root_;
};

}  // namespace drivertest
