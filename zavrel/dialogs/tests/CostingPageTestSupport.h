// CostingPageTestSupport.h — a machine for the feature and summary page tests: the sample
// package's real feature tree, disk coster and product context over a temporary machine with
// posed drives, a UI thread that owns the pages as the engine's MFC layer has one, and a
// scripted user.
#pragma once

#include "DialogTable.h"
#include "FrollinModule.h"

#include <zavrel/core/cost/DiskCoster.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/sequence/ProductContext.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/state/FeatureInfoTree.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/dialogs/IMFCDialog.h>

#include "state/EnableAllFeatureInfoProvider.h"
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>

#include <platform/HostPath.h>
#include <platform/PageModel.h>
#include <platform/ScriptedUser.h>
#include <platform/ThreadMessages.h>
#include <platform/UiThread.h>

#include <Poco/Event.h>

#include "LogCapture.h"
#include "ScopedEnvironmentVariable.h"
#include "SourceTree.h"
#include "TempSystemRoot.h"
#include "UiJobThread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace costingtest {

namespace fs = std::filesystem;

constexpr std::uint64_t kMB = 1024ull * 1024;
constexpr std::uint64_t kGB = 1024 * kMB;
/// The UI resources folder of the machine.
inline const std::wstring kResources = L"C:\\res\\";
/// The folder key under which the sample package costs everything it installs.
inline const std::wstring kCoreKey = L"setup.core.prime-4.0-core$installdir";

/// The control of that id on a page snapshot (WindowState::control is not exported by the
/// platform library), or null.
inline const platform::ui::ControlState* controlOf(const platform::ui::WindowState& page, int id) {
    for (const auto& control : page.controls)
        if (control.id == id) return &control;
    return nullptr;
}

/// UI texts of the test: "#key#" of `texts` translated, everything else as it stands.
class TestTexts final : public IStringResolver {
public:
    explicit TestTexts(std::map<std::wstring, std::wstring> texts) : texts_(std::move(texts)) {}
    std::wstring Translate(const std::wstring& text) override {
        std::wstring result = text;
        for (const auto& [key, value] : texts_)
            for (std::size_t at; (at = result.find(L"#" + key + L"#")) != std::wstring::npos;)
                result.replace(at, key.size() + 2, value);
        return result;
    }
    bool HasString(const std::wstring& id) override { return texts_.count(id) != 0; }

private:
    std::map<std::wstring, std::wstring> texts_;
};

/// Ids stand as they are: the test's bank holds them qualified already.
class AsGivenResolver final : public IPropertyResolver {
public:
    std::wstring ResolvePropertyId(const std::wstring& id, const std::wstring&) override { return id; }
    std::wstring GetQualifiedId(const std::wstring& id, const std::wstring&) override { return id; }
    bool IsDeclared(const std::wstring&, const std::wstring&) override { return true; }
};

/// The engine's product context with a costing that can be held and whose thread is recorded.
class HeldCostingContext final : public IProductContext {
public:
    explicit HeldCostingContext(std::shared_ptr<IProductContext> inner) : inner_(std::move(inner)) {}

    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    /// Waits until a costing has started (and is held).
    bool waitForCosting() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return costings_ > 0; });
    }
    std::vector<std::uint32_t> costingThreads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

    std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> GetDiskCost() override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++costings_;
            threads_.push_back(platform::currentThreadId());
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_; });
        }
        return inner_->GetDiskCost();
    }
    void LogMessage(Severity severity, const std::wstring& message) override { inner_->LogMessage(severity, message); }
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override { return inner_->GetArgument(name); }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { inner_->SetProperty(name, value); }
    void PercentComplete(std::int32_t percent) override { inner_->PercentComplete(percent); }
    bool IsCanceled() override { return inner_->IsCanceled(); }
    std::shared_ptr<std::list<std::wstring>> GetInstalledProducts() override { return inner_->GetInstalledProducts(); }
    std::shared_ptr<IFeatureInfo> GetRootFeature() override { return inner_->GetRootFeature(); }
    InstalledState GetDUInstalledState(const std::wstring& id) override { return inner_->GetDUInstalledState(id); }
    InstallingState GetDUInstallingState(const std::wstring& id) override { return inner_->GetDUInstallingState(id); }
    std::wstring FormatString(const std::wstring& text, const std::wstring& ignored) override {
        return inner_->FormatString(text, ignored);
    }
    void RaiseUserError(const std::wstring& text, std::shared_ptr<std::list<std::wstring>> texts,
                        std::int32_t flags) override {
        inner_->RaiseUserError(text, std::move(texts), flags);
    }
    std::shared_ptr<Property> getProperty(const std::wstring& id) override { return inner_->getProperty(id); }
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override { return inner_->getPropertyIds(); }
    std::wstring getValue(const std::wstring& id) override { return inner_->getValue(id); }

private:
    std::shared_ptr<IProductContext> inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int costings_ = 0;
    std::vector<std::uint32_t> threads_;
};

/// The machine: drives C and D (100 GB each, `freeC` and `freeD` free), the sample package at
/// C:\pkg\ with its feature tree (defaults applied, nothing installed), the coster, and the
/// engine's product context whose core folder is `coreFolder`.
class CostingMachine : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* drive : {"c", "d"}) fs::create_directories(root.path() / "drives" / drive);
        poseDrive('C', 100 * kGB, 50 * kGB);
        poseDrive('D', 100 * kGB, 50 * kGB);
        fs::copy(testsupport::sourceTreeFolder() / "samples" / "package", platform::toHostPath(L"C:\\pkg"),
                 fs::copy_options::recursive);
        product = manager->GetProductModel(L"C:\\pkg\\dunit\\quenex.reports-4.0-core-nu\\");
        ASSERT_NE(product, nullptr);
        records = CreateFeatureInfoTree(product->getRootFeature(), std::make_shared<const std::set<std::wstring>>(),
                                        std::make_shared<EnableAllFeatureInfoProvider>(), true, true);
        // The check icons of the feature pages, 16 x 16, in the UI resources folder.
        const std::string icon("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\0\0\0\0\x16\0\0\0", 22);
        for (const char* name : {"featureSelectedAll", "featureSelectedSome", "featureUnselected", "featureDisabled"})
            testsupport::writeFile(platform::toHostPath(kResources) / (std::string(name) + ".ico"), icon);
        coster = std::make_shared<DiskCoster::DiskCoster>(EmptyInstallState::GetProcessedInstallState(), product,
                                                          manager, L"C:\\pkg\\dunit\\", installData);
        user.install();
    }
    void TearDown() override { user.uninstall(); }

    /// Poses a drive's size and free space.
    void poseDrive(char letter, std::uint64_t size, std::uint64_t free) {
        const std::string suffix(1, letter);
        posed.push_back(std::make_unique<testsupport::ScopedEnvironmentVariable>("ZAVREL_DRIVE_SIZE_" + suffix,
                                                                                  std::to_string(size).c_str()));
        posed.push_back(std::make_unique<testsupport::ScopedEnvironmentVariable>("ZAVREL_DRIVE_FREE_" + suffix,
                                                                                  std::to_string(free).c_str()));
    }

    /// The context a page gets: the engine's product context over the records, with `arguments`
    /// as the page's properties and the core folder on `coreFolder`; without the tree there is
    /// nothing to cost either.
    std::shared_ptr<HeldCostingContext> makeContext(std::map<std::wstring, std::wstring> arguments,
                                                    const std::wstring& coreFolder, bool withTree = true) {
        arguments.emplace(L"$ui.resources.dir", kResources);
        auto bank = std::make_shared<BasicPropertyBank>();
        bank->setValue(kCoreKey, coreFolder);
        auto inner = std::make_shared<ProductContext>(
            withTree ? records : nullptr, bank, CreateMapArgProvider(arguments), nullptr,
            std::make_shared<AsGivenResolver>(), std::make_shared<TestTexts>(texts),
            withTree ? coster : nullptr);
        return std::make_shared<HeldCostingContext>(inner);
    }

    /// Makes a page on the UI thread (in the library's module state), arms it and shows it.
    std::shared_ptr<IMFCDialog> showPage(PageMaker* make, const std::wstring& dialogId,
                                         std::shared_ptr<IProductContext> context) {
        std::shared_ptr<IMFCDialog> page;
        EXPECT_TRUE(ui.run([&] {
            frollin::ModuleScope scope;
            page = make(dialogId, context);
            page->SetCompletionEvent(&completion);
            page->Show();
        })) << "the UI thread took no job";
        return page;
    }
    void closePage(const std::shared_ptr<IMFCDialog>& page) {
        Poco::Event closed;
        EXPECT_TRUE(ui.run([&] { page->Close(&closed); })) << "the UI thread took no job";
        EXPECT_TRUE(closed.tryWait(10000));
    }
    /// The costing dialog opened over the page and has filled its rows.
    bool costingDialogShown() { return user.waitForActive(L"DlgDiskCosting") && user.settle(); }
    /// The page ended (the completion event) within a few seconds.
    bool ended() { return completion.tryWait(10000); }
    /// The page did not end while the UI thread went idle.
    bool stillOpen() {
        (void)platform::ui::waitUntilIdle(ui.threadId());
        return !completion.tryWait(50);
    }

    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    std::vector<std::unique_ptr<testsupport::ScopedEnvironmentVariable>> posed;
    std::shared_ptr<InstallModelManager> manager = std::make_shared<InstallModelManager>();
    std::shared_ptr<InstallData> installData = std::make_shared<InstallData>(L"C:\\engine\\", L"C:\\pkg\\", nullptr);
    std::shared_ptr<InstallModel::IProduct> product;
    std::shared_ptr<IFeatureInfo> records;
    std::shared_ptr<DiskCoster::DiskCoster> coster;
    std::map<std::wstring, std::wstring> texts{{L"Drive Select", L"Install to"},
                                               {L"Disk Costing", L"Disk space"},
                                               {L"feature.reports.name", L"Quenex Reports"},
                                               {L"feature.server.name", L"Report server"},
                                               {L"feature.server.description", L"The server."},
                                               {L"feature.samples.name", L"Samples"},
                                               {L"prereq.diskspace.server.reason", L"Too little space."}};
    platform::ui::ScriptedUser user;
    testsupport::UiJobThread ui;
    Poco::Event completion;
};

}  // namespace costingtest
