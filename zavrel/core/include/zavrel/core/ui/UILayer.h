// UILayer.h — the wizard's page layer as the product sequence executor sees it: starting and
// stopping it, showing one page of either kind and taking the user's answer; the layer that
// shows nothing (page-less runs such as prerequisites); and the ids an old page reads and
// writes.
#pragma once

#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/core/seed/IDialogRef.h>
#include <zavrel/core/seed/IDialogRef2.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

/// What a page answered: the code (0 forward, 1 back, 2 cancel; other codes are the caller's
/// to judge) and the values the user entered (null when the page returns none; old pages
/// write through the context instead).
struct DialogResult {
    std::int32_t code = 0;
    std::shared_ptr<IPropertyProvider> values;
};

class IUILayer {
public:
    virtual ~IUILayer() = default;
    /// Opens the layer; called once per root product sequence run.
    virtual void Start() = 0;
    /// Closes the layer; called once per run, also when the run ends by an exception.
    virtual void Stop() = 0;
    /// Shows a new page and blocks until it closes. `goingBack` is set when the run's last
    /// movement was back or cancel.
    virtual DialogResult ShowDialogRef2(const std::shared_ptr<IProductContext>& context,
                                        const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef,
                                        bool goingBack) = 0;
    /// Shows an old page and blocks until it closes.
    virtual DialogResult ShowDialogRef(const std::shared_ptr<IProductContext>& context,
                                       const std::shared_ptr<InstallModel::IDialogRef>& dialogRef, bool goingBack) = 0;
};

/// Shows nothing: Start and Stop do nothing, every page answers code 0 without values.
class EmptyUILayer final : public IUILayer {
public:
    void Start() override {}
    void Stop() override {}
    DialogResult ShowDialogRef2(const std::shared_ptr<IProductContext>&,
                                const std::shared_ptr<InstallModel::IDialogRef2>&, bool) override {
        return {};
    }
    DialogResult ShowDialogRef(const std::shared_ptr<IProductContext>&,
                               const std::shared_ptr<InstallModel::IDialogRef>&, bool) override {
        return {};
    }
};

namespace UILayerUtils {

/// Adds to `ids` the ids (ASCII-lower-cased) of the properties the old page `dialogName` reads
/// and writes (GetDialogPropertyIds): from its declaration among `declarations` (may be null),
/// else from its page file in `dialogFolder` (the page's id and ".xml"); a page found in
/// neither adds nothing.
void CollectDialogIds(const std::wstring& dialogName,
                      const std::shared_ptr<const InstallModel::DialogDeclarationMap>& declarations,
                      const std::wstring& dialogFolder, std::set<std::wstring>& ids);

}  // namespace UILayerUtils
