// MapContext.h — a product context over a map of properties and UI texts, whose disk cost a test
// can hold back; shared by the page tests and the benchmark.
#pragma once

#include <zavrel/core/properties/IProductContext.h>

#include <Poco/Event.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pagetest {

/// Properties and UI texts as a map. FormatString gives the text of a "#key#" it knows and the
/// text unchanged otherwise. GetDiskCost answers `diskCost`, after `releaseDiskCost` is set when
/// `holdDiskCost` is.
class MapContext final : public IProductContext {
public:
    std::map<std::wstring, std::wstring> properties;
    std::map<std::wstring, std::wstring> texts;
    std::list<std::pair<std::wstring, std::int64_t>> diskCost;
    bool holdDiskCost = false;
    Poco::Event releaseDiskCost{Poco::Event::EVENT_MANUALRESET};
    Poco::Event diskCostAsked{Poco::Event::EVENT_MANUALRESET};
    std::atomic<int> diskCostCalls{0};

    std::shared_ptr<Property> getProperty(const std::wstring&) override { return nullptr; }
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override { return nullptr; }
    std::wstring getValue(const std::wstring& id) override { return get(id); }
    void SetProperty(const std::wstring& id, const std::wstring& value) override {
        std::lock_guard<std::mutex> lock(mutex_);
        properties[id] = value;
    }
    void LogMessage(Severity, const std::wstring&) override {}
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& id) override {
        return std::make_shared<std::wstring>(get(id));
    }
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    void RaiseUserError(const std::wstring&, std::shared_ptr<std::list<std::wstring>>, std::int32_t) override {}
    std::shared_ptr<std::list<std::wstring>> GetInstalledProducts() override { return nullptr; }
    std::shared_ptr<IFeatureInfo> GetRootFeature() override { return nullptr; }
    InstalledState GetDUInstalledState(const std::wstring&) override { return InstalledState::Absent; }
    InstallingState GetDUInstallingState(const std::wstring&) override { return InstallingState::NoChange; }
    std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> GetDiskCost() override {
        ++diskCostCalls;
        diskCostAsked.set();
        if (holdDiskCost) releaseDiskCost.wait();
        auto entries = std::make_shared<std::list<std::shared_ptr<DiskCostInfo>>>();
        for (const auto& [folder, size] : diskCost)
            entries->push_back(std::make_shared<DiskCostInfo>(DiskCostInfo{std::make_shared<std::wstring>(folder), size}));
        return entries;
    }
    std::wstring FormatString(const std::wstring& text, const std::wstring&) override {
        const auto found = texts.find(text);
        return found == texts.end() ? text : found->second;
    }
    std::wstring get(const std::wstring& id) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = properties.find(id);
        return found == properties.end() ? std::wstring() : found->second;
    }
    bool has(const std::wstring& id) {
        std::lock_guard<std::mutex> lock(mutex_);
        return properties.count(id) != 0;
    }

private:
    std::mutex mutex_;
};

}  // namespace pagetest
