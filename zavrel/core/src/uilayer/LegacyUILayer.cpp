// LegacyUILayer.cpp — the layer of products with old-style pages: each page runs through its
// dialog runtime on a UI session's thread, which writes the page's values itself.
#include <zavrel/core/ui/UISession.h>
#include <zavrel/core/uilayer/UILayers.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

namespace {

// Wraps one UI session: Start creates it, ShowDialogRef runs pages in it and Stop ends it. Start
// has to come first, as the other two assert that the session exists.
class LegacyUILayer final : public IUILayer {
public:
    LegacyUILayer(std::shared_ptr<const InstallModel::DialogDeclarationMap> dialogDeclarations,
                  std::shared_ptr<IPropertyResolver> propertyResolver,
                  std::shared_ptr<IPropertyAttributeProvider> attributeProvider, bool silent)
        : dialogDeclarations_(std::move(dialogDeclarations)),
          propertyResolver_(std::move(propertyResolver)),
          attributeProvider_(std::move(attributeProvider)),
          silent_(silent) {}

    void Start() override {
        session_ = CreateMFCUISession(silent_);
        (void)session_->Start();
    }

    void Stop() override {
        INSTALL_ASSERT_MSG(session_ != nullptr, L"The LegacyUILayer must be started before it is stopped");
        (void)session_->Stop();
    }

    DialogResult ShowDialogRef2(const std::shared_ptr<IProductContext>&,
                                const std::shared_ptr<InstallModel::IDialogRef2>&, bool) override {
        // No return statement follows, so this method relies on AssertionFailed not coming back.
        AssertionFailed("false", __FILE__, __LINE__,
                        L"Using IDialogRef2 to reference dialogs in the LegacyUILayer is unsupported");
    }

    // The back flag is not passed on: the dialog runtime does not read it.
    DialogResult ShowDialogRef(const std::shared_ptr<IProductContext>& context,
                               const std::shared_ptr<InstallModel::IDialogRef>& dialogRef, bool) override {
        INSTALL_ASSERT_MSG(session_ != nullptr, L"The LegacyUILayer must be started before it shows a dialog");
        // Blocks until the dialog runtime gives its answer as a number. The declarations go along
        // because the reference alone is passed, not a looked-up page.
        const int answer = session_->RunDialogRuntime(context, dialogDeclarations_, dialogRef, nullptr,
                                                      attributeProvider_, propertyResolver_);
        // The numbers pass through unchanged: 0 is Next, 1 Back and 2 Cancel. An answer of 7, say,
        // is logged and becomes 0, so the sequence goes on. The bank is null in every case, even
        // for Next, so a caller must not expect page values in the result.
        switch (answer) {
            case 0: return {0, nullptr};
            case 1: return {1, nullptr};
            case 2: return {2, nullptr};
            default: InstallLog::Error("Unknown dialog result type.  Returning Next"); return {0, nullptr};
        }
    }

private:
    std::shared_ptr<IUISession> session_;
    std::shared_ptr<const InstallModel::DialogDeclarationMap> dialogDeclarations_;
    std::shared_ptr<IPropertyResolver> propertyResolver_;
    std::shared_ptr<IPropertyAttributeProvider> attributeProvider_;
    // Read only by Start, which passes it to the new session.
    bool silent_;
};

}  // namespace

// The layer comes back without a session; the caller has to call Start before showing a page.
std::shared_ptr<IUILayer> CreateLegacyUILayer(
    std::shared_ptr<const InstallModel::DialogDeclarationMap> dialogDeclarations,
    std::shared_ptr<IPropertyResolver> propertyResolver, std::shared_ptr<IPropertyAttributeProvider> attributeProvider,
    bool silent) {
    return std::make_shared<LegacyUILayer>(std::move(dialogDeclarations), std::move(propertyResolver),
                                           std::move(attributeProvider), silent);
}
