// SilentUILayer.cpp — the layer of silent runs with new-style pages: no page is shown; each
// page's validators all run over the properties the run already has, and any failure cancels.
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/uilayer/UILayers.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/validation/ValidatorRefs.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

namespace {

// Answers each page with a result code worked out from its validators instead of from a user.
// ShowDialogRef2 collects the page's validator references, runs them with the maps and resolver
// given at construction, logs what failed and returns the verdict. The layer changes none of its
// own members between calls, so Start and Stop have nothing to set up or release.
class SilentUILayer final : public IUILayer {
public:
    SilentUILayer(std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations,
                  std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations,
                  std::shared_ptr<IPropertyResolver> propertyResolver)
        : dialogDeclarations_(std::move(dialogDeclarations)),
          validatorDeclarations_(std::move(validatorDeclarations)),
          propertyResolver_(std::move(propertyResolver)) {}

    void Start() override {}
    void Stop() override {}

    DialogResult ShowDialogRef2(const std::shared_ptr<IProductContext>& context,
                                const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef, bool) override {
        const auto references = GetValidatorRefs(dialogRef, dialogDeclarations_);
        // The validators read the product's properties only; their writes go to a bank that
        // is dropped.
        const auto view = ChainedPropertyBank::Create(std::shared_ptr<IPropertyProvider>(context),
                                                      std::make_shared<BasicPropertyBank>());
        // Serves only the log texts below; the validators run without it. The language argument is
        // fixed here, not taken from the run.
        DialogStringResolver strings(view, propertyResolver_, L"en");
        strings.SetDialog(*dialogRef->getId(), view);
        const auto results = RunAllValidatorRefs(*references, validatorDeclarations_, view, propertyResolver_);
        bool failed = false;
        // Only code 1 counts as a failure. The loop goes on after the first one so that every
        // failing validator leaves its message in the log: codes 0, 1, 1 log two messages and
        // return 2, while an empty result list returns 0.
        for (const auto& result : *results) {
            if (result.code != 1) continue;
            failed = true;
            InstallLog::Error("Validator failed:");
            InstallLog::Error(FormatValidationMessage(strings.Translate(result.message), result));
        }
        return {failed ? 2 : 0, nullptr};
    }

    DialogResult ShowDialogRef(const std::shared_ptr<IProductContext>&,
                               const std::shared_ptr<InstallModel::IDialogRef>&, bool) override {
        // There is no return statement after this call, so it must not come back.
        AssertionFailed("false", "SilentUILayer", __LINE__, L"");
    }

private:
    std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations_;
    std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations_;
    std::shared_ptr<IPropertyResolver> propertyResolver_;
};

}  // namespace

// The class is local to this file, so callers hold the layer only through IUILayer.
std::shared_ptr<IUILayer> CreateSilentUILayer(
    std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations,
    std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations,
    std::shared_ptr<IPropertyResolver> propertyResolver) {
    return std::make_shared<SilentUILayer>(std::move(dialogDeclarations), std::move(validatorDeclarations),
                                           std::move(propertyResolver));
}
