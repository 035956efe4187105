// PlenkoTestSupport.h — a product context that records what an action did and answers a posed
// disk cost, and the executor's view of the library.
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>
#include <RecordingActionContext.h>
#include <zavrel/core/properties/IProductContext.h>

#include <TestPrograms.h>

#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace plenkotest {

class RecordingContext final : public IProductContext {
public:
    explicit RecordingContext(std::map<std::wstring, std::wstring> arguments) : arguments_(std::move(arguments)) {}

    void LogMessage(Severity severity, const std::wstring& message) override { lines.emplace_back(severity, message); }
    /// A name that is not given answers with a null pointer, as a foreign executor might.
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        if (throwOnArgument == name) throw std::runtime_error("argument store gone");
        const auto found = arguments_.find(name);
        return found == arguments_.end() ? nullptr : std::make_shared<std::wstring>(found->second);
    }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { properties[name] = value; }
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    void RaiseUserError(const std::wstring&, std::shared_ptr<std::list<std::wstring>>, std::int32_t) override {}
    std::shared_ptr<Property> getProperty(const std::wstring&) override { return nullptr; }
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override { return std::make_shared<std::vector<std::wstring>>(); }
    std::wstring getValue(const std::wstring&) override { return L""; }
    std::shared_ptr<std::list<std::wstring>> GetInstalledProducts() override { return nullptr; }
    std::shared_ptr<IFeatureInfo> GetRootFeature() override { return nullptr; }
    InstalledState GetDUInstalledState(const std::wstring&) override { return {}; }
    InstallingState GetDUInstallingState(const std::wstring&) override { return {}; }
    std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> GetDiskCost() override {
        auto list = std::make_shared<std::list<std::shared_ptr<DiskCostInfo>>>();
        for (const auto& [folder, size] : diskCost)
            list->push_back(std::make_shared<DiskCostInfo>(DiskCostInfo{std::make_shared<std::wstring>(folder), size}));
        return list;
    }
    std::wstring FormatString(const std::wstring& text, const std::wstring&) override { return text; }

    bool logged(Severity severity, const std::wstring& text) const {
        for (const auto& line : lines)
            if (line.first == severity && line.second == text) return true;
        return false;
    }
    std::vector<std::wstring> texts(Severity severity) const {
        std::vector<std::wstring> out;
        for (const auto& line : lines)
            if (line.first == severity) out.push_back(line.second);
        return out;
    }
    std::wstring all() const {
        std::wstring out;
        for (const auto& line : lines) out += line.second + L"\n";
        return out;
    }

    std::vector<std::pair<Severity, std::wstring>> lines;
    std::map<std::wstring, std::wstring> properties;
    std::vector<std::pair<std::wstring, std::int64_t>> diskCost;
    std::wstring throwOnArgument;

private:
    std::map<std::wstring, std::wstring> arguments_;
};

/// The declaration of one Plenko action as the executor reads it.
inline std::shared_ptr<IActionExecuteData> PlenkoAction(const std::wstring& entry) {
    return std::make_shared<actiontest::ExecuteData>(L"C:\\acts\\Plenko.dll", entry);
}

/// Lays the built library and the libraries it loads into `<drive>/acts`, where the executor
/// finds "C:\acts\Plenko.dll" when `drive` is the system root's drive C.
inline void LinkActionLibrary(const std::filesystem::path& drive) {
    std::filesystem::create_directories(drive / "acts");
    for (const char* file : {"libPlenko.so", "libTivolt.so", "libNembra.so", "libMorvane.so", "libzavrel_platform.so"})
        std::filesystem::create_symlink(testprograms::buildFolder() / file, drive / "acts" / file);
}

}  // namespace plenkotest
