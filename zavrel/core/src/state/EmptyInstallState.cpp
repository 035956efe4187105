// EmptyInstallState.cpp — the install state of a machine on which nothing is installed, and
// its processed form.
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>

namespace EmptyInstallState {
namespace {

/// Holds nothing; every answer is a new, empty object the caller may change.
class EmptyInstallStateImpl final : public IInstallState {
public:
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override { return std::make_shared<InstallEntryList>(); }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override { return std::make_shared<InstallEntryList>(); }
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring&) const override {
        return std::make_shared<std::vector<std::wstring>>();
    }
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID&) const override {
        return std::make_shared<DUHaveInfoList>();
    }
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring&) const override {
        return std::make_shared<std::vector<RevisionedID>>();
    }
    std::wstring GetDUFolder(const RevisionedID&) const override { return {}; }
    std::vector<std::wstring> GetInstalledProducts() const override { return {}; }
};

}  // namespace

std::shared_ptr<IProcessedInstallState> GetProcessedInstallState() {
    return ::GetProcessedInstallState(std::make_shared<EmptyInstallStateImpl>(), std::make_shared<InstallModelManager>(),
                                      false, NoFinalizationCache, L"");
}

}  // namespace EmptyInstallState
