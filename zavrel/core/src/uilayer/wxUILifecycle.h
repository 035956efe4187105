// wxUILifecycle.h — the lifecycle of interactive runs whose wizard comes from a page library
// that keeps its own window and page sequence (private to the engine core and its tests;
// callers use CreateUILifecycle).
//
// The engine makes no pages: it binds one UI controller from the page library and hands it
// each page, each validation message and the install's progress page. The wizard lives from
// the controller's Start (the layer of product sequence 2, or SetPageSequence on a resumed
// transaction) to its Finish (the layer of product sequence 3 stopping).
#pragma once

#include <zavrel/core/progress/IProgressMonitor.h>
#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/core/ui/PageLibrary.h>
#include <zavrel/core/ui/UILayer.h>

#include <memory>

class wxUILifecycle final : public BaseUILifecycle,
                            public IUILifecycle,
                            public std::enable_shared_from_this<wxUILifecycle> {
public:
    /// `dialogDeclarations` name the controller factory for a lifecycle that must bind its own
    /// controller when the install's progress opens; may be null.
    explicit wxUILifecycle(std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations = nullptr);

    /// A wxUILayerSeq2, which binds and starts the controller and hands it to this lifecycle.
    std::shared_ptr<IUILayer> CreateUILayer(const UILayerArguments& arguments) override;
    /// A wxUILayerSeq3 over the controller this lifecycle holds now.
    std::shared_ptr<IUILayer> CreateUILayer3(const UILayerArguments& arguments) override;
    /// A monitor that does nothing: the preparation shows no progress page of its own.
    std::shared_ptr<IProgressMonitor> CreateProgressMonitor(const ProgressMonitorArguments& arguments) override;
    void CloseProgressMonitor() override {}
    /// The controller's progress monitor, formatting through the string resolver; the texts are
    /// not used. Without a controller one is bound from the declarations and the arguments' UI
    /// binary folder and started.
    std::shared_ptr<IProgressMonitor> startProgressMonitor(const ProgressMonitorArguments& arguments) override;
    void StopProgressMonitor() override {}
    /// Binds and starts the controller and gives it the page sequence saved before the
    /// transaction ("_$UIPageSequenceKey").
    void SetPageSequence(const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations2,
                         const std::shared_ptr<IPropertyBank>& propertyBank,
                         const std::shared_ptr<IPropertyProvider>& savedProperties) override;

    void SetUIControl(std::shared_ptr<IInstallUIControl> control) { control_ = std::move(control); }
    const std::shared_ptr<IInstallUIControl>& GetUIControl() const { return control_; }

private:
    std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations_;
    std::shared_ptr<IInstallUIControl> control_;
};

/// Does nothing; remainingWork answers 0 and isCanceled false.
class DoNothingProgressMonitor final : public IProgressMonitor {
public:
    void beginTask(const std::wstring&, int) override {}
    int remainingWork() override { return 0; }
    void worked(int) override {}
    void done() override {}
    void setTaskName(const std::wstring&) override {}
    void subTask(const std::wstring&) override {}
    bool isCanceled() override { return false; }
    void setCanceled(bool) override {}
    void enableCancel(bool) override {}
};

/// The context a controller's progress monitor formats its texts through: FormatString is the
/// resolver's translation; everything else answers nothing (unknown DU states).
class StringFormattingContext final : public IProductContext {
public:
    explicit StringFormattingContext(std::shared_ptr<IStringResolver> strings);

    void LogMessage(Severity, const std::wstring&) override {}
    std::shared_ptr<std::wstring> GetArgument(const std::wstring&) override { return nullptr; }
    void SetProperty(const std::wstring&, const std::wstring&) override {}
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    void RaiseUserError(const std::wstring&, std::shared_ptr<std::list<std::wstring>>, std::int32_t) override {}
    std::shared_ptr<std::list<std::wstring>> GetInstalledProducts() override { return nullptr; }
    std::shared_ptr<IFeatureInfo> GetRootFeature() override { return nullptr; }
    InstalledState GetDUInstalledState(const std::wstring&) override { return InstalledState::Unknown_Instance; }
    InstallingState GetDUInstallingState(const std::wstring&) override { return InstallingState::Unknown_Instance; }
    std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> GetDiskCost() override { return nullptr; }
    std::wstring FormatString(const std::wstring& text, const std::wstring& ignored) override;
    std::shared_ptr<Property> getProperty(const std::wstring&) override { return nullptr; }
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override { return nullptr; }
    std::wstring getValue(const std::wstring&) override { return {}; }

private:
    std::shared_ptr<IStringResolver> strings_;
};

/// Validates a page the controller ended with Next, over the product's properties and the
/// page's written values: the answer is the code the layer returns (0 Next, or the Back or
/// Cancel of the page shown again). A blocking failure shows its message and always shows the
/// page again; a warning shows the page again when the controller answers true. A page shown
/// again writes through `dialogContext` into `writeBank`, and is validated again.
int ValidateWxDialog(const std::shared_ptr<IProductContext>& productContext,
                     const std::shared_ptr<IProductContext>& dialogContext,
                     const std::shared_ptr<IPropertyBank>& writeBank,
                     const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
                     const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations,
                     const std::shared_ptr<const InstallModel::ValidatorDeclarationMap>& validatorDeclarations,
                     const std::shared_ptr<IPropertyResolver>& propertyResolver, IInstallUIControl& control);
