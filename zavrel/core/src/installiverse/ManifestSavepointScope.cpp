#include <zavrel/core/installiverse/ManifestSavepointScope.h>

#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <exception>

ManifestSavepointScope::ManifestSavepointScope(std::shared_ptr<IManifestDB> manifest, std::wstring name)
    : manifest_(std::move(manifest)), name_(std::move(name)), uncaughtAtEntry_(std::uncaught_exceptions()) {
    manifest_->SaveTransactionPoint(name_);
}

void ManifestSavepointScope::Release() {
    released_ = true;
    try {
        manifest_->ReleaseTransactionPoint(name_);
    } catch (...) {
        // Not durable: take the point's writes back so none of them is committed later (a
        // refused outermost point is already rolled back by the manifest and gone).
        try {
            const auto open = manifest_->GetTransactionPointStack();
            if (std::find(open.begin(), open.end(), name_) != open.end()) {
                manifest_->RollbackToTransactionPoint(name_);
                manifest_->ReleaseTransactionPoint(name_);
            }
        } catch (const std::exception& e) {
            InstallLog::Error(L"Could not close the manifest transaction point " + name_ + L": " +
                              std::wstring(e.what(), e.what() + std::char_traits<char>::length(e.what())));
        }
        throw;
    }
}

ManifestSavepointScope::~ManifestSavepointScope() {
    if (released_) return;
    const bool failing = std::uncaught_exceptions() > uncaughtAtEntry_;
    try {
        // A failed operation must not leave half its rows: undo them before the point goes.
        if (failing) manifest_->RollbackToTransactionPoint(name_);
        manifest_->ReleaseTransactionPoint(name_);
    } catch (const std::exception& e) {
        InstallLog::Error(L"Could not close the manifest transaction point " + name_ + L": " +
                          std::wstring(e.what(), e.what() + std::char_traits<char>::length(e.what())));
    } catch (...) {
        InstallLog::Error(L"Could not close the manifest transaction point " + name_);
    }
}
