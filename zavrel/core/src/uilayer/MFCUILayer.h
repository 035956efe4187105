// MFCUILayer.h — the UI layer of interactive runs with new-style pages (private to the engine
// core and its tests; callers use CreateMFCUILayer).
#pragma once

#include <zavrel/core/ui/UILayer.h>
#include <zavrel/core/uilayer/DialogProductContext.h>

#include "uilayer/WinUIThread.h"

#include <memory>
#include <optional>

class MFCUILayer final : public IUILayer {
public:
    MFCUILayer(std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations,
               std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations,
               std::shared_ptr<IPropertyResolver> propertyResolver, std::shared_ptr<IPropertyBank> propertyBank,
               std::shared_ptr<IStringResolver> stringResolver);

    /// Starts the UI thread.
    void Start() override;
    /// Closes the current page and stops the UI thread.
    void Stop() override;
    DialogResult ShowDialogRef2(const std::shared_ptr<IProductContext>& context,
                                const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef, bool goingBack) override;
    /// Not supported: a fatal assertion.
    DialogResult ShowDialogRef(const std::shared_ptr<IProductContext>& context,
                               const std::shared_ptr<InstallModel::IDialogRef>& dialogRef, bool goingBack) override;

    /// The UI thread; null before Start.
    WinUIThread* thread() const { return thread_.get(); }

private:
    /// The user's answer on the current page, looping over rejected Nexts; nullopt when the UI
    /// thread stopped under the page.
    std::optional<int> AwaitAcceptedAnswer(const std::shared_ptr<IMFCDialog>& page,
                                           const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
                                           const std::shared_ptr<IProductContext>& productContext,
                                           const UILayerUtils::DialogShowing& showing);
    /// Whether the validators accept the page's values; nullopt when the UI thread stopped.
    std::optional<bool> Validate(const std::shared_ptr<IMFCDialog>& page,
                                 const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
                                 const std::shared_ptr<IProductContext>& productContext,
                                 const UILayerUtils::DialogShowing& showing);
    /// Posts one page request and waits for it: false when the UI thread did not carry it out.
    bool SendPageRequest(unsigned kind, const std::shared_ptr<IMFCDialog>& page);

    std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations_;
    std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations_;
    std::shared_ptr<IPropertyResolver> propertyResolver_;
    std::shared_ptr<IPropertyBank> propertyBank_;       // kept, not read
    std::shared_ptr<IStringResolver> stringResolver_;  // kept, not read
    std::unique_ptr<WinUIThread> thread_;
    std::shared_ptr<IMFCDialog> currentPage_;
};
