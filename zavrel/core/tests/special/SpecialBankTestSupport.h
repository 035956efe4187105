// SpecialBankTestSupport.h — small in-memory install states, feature info trees and a log
// capture for the special property bank tests.
#pragma once

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/state/IFeatureInfo.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/shared/InstallLog.h>

#include <platform/HostPath.h>

#include <ScopedEnvironmentVariable.h>
#include <LogCapture.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace specialtest {

/// An install state held in memory: enabled entries, instances per product id and one
/// revision per DU.
class MemoryInstallState final : public IProcessedInstallState {
public:
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override {
        return std::make_shared<InstallEntryList>(enabled);
    }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override {
        return std::make_shared<InstallEntryList>();
    }
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& id) const override {
        const auto it = instances.find(id);
        return std::make_shared<std::vector<std::wstring>>(it == instances.end() ? std::vector<std::wstring>() : it->second);
    }
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID&) const override {
        return std::make_shared<const DUHaveInfoList>();
    }
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring&) const override {
        return std::make_shared<std::vector<RevisionedID>>(dus.begin(), dus.end());
    }
    std::wstring GetDUFolder(const RevisionedID&) const override { return {}; }
    std::vector<std::wstring> GetInstalledProducts() const override { return {}; }
    std::shared_ptr<std::set<RevisionedID>> GetRevisionedDUIds() const override {
        return std::make_shared<std::set<RevisionedID>>(dus);
    }
    std::shared_ptr<InstallModel::IDUIndex> GetDUIndex() const override { return nullptr; }

    InstallEntryList enabled;
    std::map<std::wstring, std::vector<std::wstring>> instances;
    std::set<RevisionedID> dus;
};

/// A feature info node with a fixed id, children and installing state.
class MemoryFeatureInfo final : public IFeatureInfo, public std::enable_shared_from_this<MemoryFeatureInfo> {
public:
    explicit MemoryFeatureInfo(std::wstring id, InstallingState state = InstallingState::NoChange)
        : id_(std::move(id)), state_(state) {}

    std::shared_ptr<MemoryFeatureInfo> add(std::shared_ptr<MemoryFeatureInfo> child) {
        child->parent_ = weak_from_this();
        children_.push_back(child);
        return child;
    }

    std::shared_ptr<std::wstring> GetId() override { return std::make_shared<std::wstring>(id_); }
    std::shared_ptr<std::wstring> GetName() override { return std::make_shared<std::wstring>(id_); }
    std::shared_ptr<std::wstring> GetDescription() override { return std::make_shared<std::wstring>(); }
    std::shared_ptr<IFeatureInfo> GetParent() override { return parent_.lock(); }
    std::shared_ptr<FeatureInfoList> GetChildren() override {
        return std::make_shared<FeatureInfoList>(children_.begin(), children_.end());
    }
    bool IsEnabled() override { return true; }
    InstalledState GetInstalledState() override { return InstalledState::Absent; }
    InstallingState GetInstallingState(bool) override { return state_; }
    void SetInstallingState(const InstallingState& state) override { state_ = state; }
    InstallModel::FeatureDisplay GetDisplay() override { return InstallModel::FeatureDisplay::Expand; }
    InstallModel::FeatureDefaultState GetDefaultState() override { return InstallModel::FeatureDefaultState::Install; }
    std::shared_ptr<IInstance> GetInstance() override { return nullptr; }

private:
    std::wstring id_;
    InstallingState state_;
    std::weak_ptr<IFeatureInfo> parent_;
    std::vector<std::shared_ptr<IFeatureInfo>> children_;
};

/// A fresh system root with the installer log captured in a file of its system drive.
class LogCapture {
public:
    /// Everything logged so far.
    std::string text() const { return capture_.text(); }
    /// How many times a text occurs in the log so far.
    std::size_t count(const std::string& needle) const { return static_cast<std::size_t>(capture_.count(needle)); }

private:
    testsupport::TempSystemRoot root_;
    testsupport::LogCapture capture_{root_.path()};
};

/// One id read from a bank: the value it must give (nullopt: no property) and an Error line
/// the read must write (nullptr: the read writes no Error line).
struct IdCase {
    const wchar_t* id;
    std::optional<std::wstring> value;
    const char* logLine;
};

/// Reads every id of the table from the bank and checks value, returned id and log.
inline void expectIdCases(IPropertyBank& bank, const LogCapture& log, const std::vector<IdCase>& cases) {
    for (const IdCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.id, c.id + std::wcslen(c.id)));
        const std::size_t errorsBefore = log.count("Error: ");
        const std::size_t linesBefore = c.logLine ? log.count(c.logLine) : 0;
        const auto property = bank.getProperty(c.id);
        if (!c.value) {
            EXPECT_EQ(property, nullptr);
        } else {
            ASSERT_NE(property, nullptr);
            EXPECT_EQ(property->GetId(), c.id);
            EXPECT_EQ(property->GetValue(), *c.value);
        }
        if (c.logLine) EXPECT_EQ(log.count(c.logLine), linesBefore + 1);
        else EXPECT_EQ(log.count("Error: "), errorsBefore);
    }
}

/// Runs a statement with the log also written to the console, so that a death test sees the
/// assertion line on standard error.
#define SPECIALTEST_WITH_CONSOLE_LOG(statement)                                \
    do {                                                                       \
        InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Error);          \
        statement;                                                             \
    } while (false)

}  // namespace specialtest
