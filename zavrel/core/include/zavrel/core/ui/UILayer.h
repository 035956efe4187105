// UILayer.h — the wizard's page layer as the product sequence executor sees it: starting and
// stopping it, showing one page of either kind and taking the user's answer; the layer that
// shows nothing (page-less runs such as prerequisites); the ids an old page reads and writes;
// the UI lifecycle the engine run talks to between the product sequences; and the UI session
// that runs old pages and the progress window on a thread of its own.
#pragma once

#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/core/seed/IDialogRef.h>
#include <zavrel/core/seed/IDialogRef2.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class IMessageDialogOptions;
class IProgressMonitor;
class IPropertyAttributeProvider;
class IPropertyResolver;
class IStringResolver;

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

/// The layer arguments of a lifecycle, in the order the lifecycle's operations take them.
struct UILayerArguments {
    std::shared_ptr<const InstallModel::DialogDeclarationMap> dialogDeclarations;
    std::shared_ptr<const InstallModel::DialogDeclaration2Map> dialogDeclarations2;
    std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations;
    std::shared_ptr<IPropertyResolver> propertyResolver;
    std::shared_ptr<IPropertyAttributeProvider> attributeProvider;
    /// The product property bank, special properties included.
    std::shared_ptr<IPropertyBank> propertyBank;
    std::shared_ptr<IStringResolver> stringResolver;
};

/// The monitor arguments: where the progress page's library lies and the texts it shows.
struct ProgressMonitorArguments {
    std::wstring engineFolder;  ///< not read by any session
    std::wstring uiBinaryFolder;  ///< the folder of the page libraries
    std::wstring title;
    std::wstring uiResourceFolder;
    std::wstring billboardFile;
    std::wstring cancelButtonText;
    std::wstring cancelCaption;
    std::wstring cancelAndResumeText;
    std::wstring cancelMessage;
    std::wstring cancelAndExitText;
    std::shared_ptr<IStringResolver> stringResolver;
};

/// What the engine run talks to between the product sequences: the layers of product
/// sequences 2 and 3, and the progress pages of the preparation and of the install.
class IUILifecycle {
public:
    virtual ~IUILifecycle() = default;
    /// The layer of product sequence 2.
    virtual std::shared_ptr<IUILayer> CreateUILayer(const UILayerArguments& arguments) = 0;
    /// The layer of product sequence 3.
    virtual std::shared_ptr<IUILayer> CreateUILayer3(const UILayerArguments& arguments) = 0;
    /// Opens the progress page shown while the engine prepares the install.
    virtual std::shared_ptr<IProgressMonitor> CreateProgressMonitor(const ProgressMonitorArguments& arguments) = 0;
    /// Closes the page that CreateProgressMonitor or startProgressMonitor opened.
    virtual void CloseProgressMonitor() = 0;
    /// Opens the progress page of the install transaction.
    virtual std::shared_ptr<IProgressMonitor> startProgressMonitor(const ProgressMonitorArguments& arguments) = 0;
    virtual void StopProgressMonitor() = 0;
    /// Used when product sequence 2 is skipped because a transaction resumes: a user interface
    /// that keeps its own page sequence restores it from the properties saved before the
    /// transaction.
    virtual void SetPageSequence(const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations2,
                                 const std::shared_ptr<IPropertyBank>& propertyBank,
                                 const std::shared_ptr<IPropertyProvider>& savedProperties) = 0;
};

/// The second base of the lifecycles; no operations, no data.
class BaseUILifecycle {};

/// A UI session: a user-interface thread of its own on which old pages run and the progress
/// window is made and removed, and the message boxes of the message dialogs (shown on the
/// calling thread, with no started session).
class IUISession {
public:
    virtual ~IUISession() = default;
    /// Starts the session's thread and returns once it takes messages; answers 0.
    virtual int Start() = 0;
    /// Ends the thread and waits for it; answers 0. The session must have been started.
    virtual int Stop() = 0;
    /// Binds the progress page of the library folder and returns a monitor whose window is
    /// made and removed on the session's thread. `style` is 1 for the preparation, 0 for the
    /// install transaction; it is handed to the page's factory. The session must have been
    /// started.
    virtual std::shared_ptr<IProgressMonitor> CreateProgressMonitor(const ProgressMonitorArguments& arguments,
                                                                    int style) = 0;
    /// Called after the session's monitor was closed and before Stop; the answer is not used.
    virtual bool ProgressMonitorClosed() = 0;
    /// Runs one old page on the session's thread and waits for it; answers 0 Next, 1 Back or
    /// 2 Cancel. `reserved` is always null.
    virtual int RunDialogRuntime(const std::shared_ptr<IProductContext>& productContext,
                                 const std::shared_ptr<const InstallModel::DialogDeclarationMap>& dialogDeclarations,
                                 const std::shared_ptr<InstallModel::IDialogRef>& dialogRef,
                                 const std::shared_ptr<void>& reserved,
                                 const std::shared_ptr<IPropertyAttributeProvider>& attributeProvider,
                                 const std::shared_ptr<IPropertyResolver>& propertyResolver) = 0;
    /// Shows a message box on the calling thread: the index of the pressed button, or -1.
    virtual int ShowMessageBox(const IMessageDialogOptions& options) = 0;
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
