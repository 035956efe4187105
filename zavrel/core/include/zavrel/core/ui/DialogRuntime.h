// DialogRuntime.h — running old-style pages: the runtimes that show a page through its
// library's "DialogDispatch" or, in a silent run, check its write properties against its
// validators; the exit states they answer; and the run of one page reference with its
// validation summaries and generic message dialogs.
//
// A runtime is made for one page run and dropped at its end. Page runs happen on the UI
// session's thread (UISession.h), one at a time.
#pragma once

#include <zavrel/core/ui/UIContext.h>
#include <zavrel/core/ui/UILayer.h>

#include <memory>
#include <string>

class IMessageDialogProvider;

/// The exit states of a runtime, of execute and of "DialogDispatch".
namespace DialogExitState {
inline constexpr int kNext = 0;
inline constexpr int kBack = 1;
inline constexpr int kCancelled = 2;
/// The library does not know the page's name.
inline constexpr int kUnknownDialogName = 3;
/// The page's write properties did not pass validation.
inline constexpr int DES_WritePropertiesIsNotValidated = 4;
inline constexpr int kCrashed = 5;
/// Also: the library or its entry could not be bound, or a message could not be shown.
inline constexpr int kUnknownError = 6;
}  // namespace DialogExitState

/// "DialogDispatch": shows the page `dialogName` modally on the calling thread and answers an
/// exit state (3 for a name the library does not know). `left` and `top` place the window (a
/// negative value leaves it where it is) and receive its edges when the answer is 0. The
/// library borrows `context` for the call. No exception leaves it.
using DialogDispatchFunction = int (*)(const std::wstring& dialogName, int* left, int* top,
                                       std::shared_ptr<IUIContext> context);

/// What execute answers: the exit state and, only for a silent validation that failed, what
/// the validators found.
struct DialogRuntimeResult {
    int exitState = DialogExitState::kUnknownError;
    std::shared_ptr<ValidationResults> validationResults;
};

/// The validation results as the user is told them.
struct ValidationSummary {
    bool blocking = false;
    std::wstring warnings;
    std::wstring errors;
};

/// A way of running an old-style page.
class dialogRuntime {
public:
    /// The kind of a generic message dialog (not the message types of MessageDialogOptions).
    enum MessageDialogType : int { Error = 0, Warning = 1, Information = 2 };

    virtual ~dialogRuntime() = default;

    /// Shows a generic message and answers the user's choice: 0 go on (or show the page
    /// again after an error), 1 show the page again after a warning, 2 stop.
    virtual int executeMessageDialog(int type, std::wstring text);
    /// Runs the page; answers an exit state.
    virtual int runDialog() = 0;

    /// The folders are kept with a trailing backslash.
    void SetResourceDir(const std::wstring& folder);
    void SetBinaryDir(const std::wstring& folder);
    /// The page's library file name without ".dll" and its name inside the library.
    void SetDialog(const std::wstring& library, const std::wstring& dialogName);
    void SetContext(std::shared_ptr<IUIContext> context);
    /// Where a message the runtime shows goes (runtimes that show pages); not set: nowhere.
    void SetMessageDialogProvider(std::shared_ptr<IMessageDialogProvider> provider);

    /// The one way a runtime is run: asserts that what it needs is set, runs the page (or, for
    /// a validating runtime, checks its write properties) and answers the exit state. A library
    /// that does not know the page's name (3) is a fatal assertion.
    DialogRuntimeResult execute();
    /// Runs the context's validators over its optional write properties.
    std::shared_ptr<ValidationResults> writePropertiesIsValidate();

protected:
    dialogRuntime(int left, int top, bool validate) : windowLeft(left), windowTop(top), validateOnly(validate) {}

    int windowLeft;
    int windowTop;
    std::wstring m_resourceDir;
    std::wstring m_binaryDir;
    std::shared_ptr<IUIContext> context;
    std::wstring m_dialogDLL;
    std::wstring m_dialogName;
    bool validateOnly;
    std::shared_ptr<IMessageDialogProvider> messages;
};

/// "SILENT": a validating runtime that shows nothing; "MFC": the page library's
/// "DialogDispatch". Any other type logs "Requested unsupported dialogRuntime type: <type>,
/// returning a SILENT runtime" and gives a silent runtime that does not validate.
std::shared_ptr<dialogRuntime> CreateDialogRuntime(std::wstring type, int left, int top);

/// The runtime of a built context: silent ("$isSilent" true) or the page's first "mfc"
/// layout (exact type); null when a run that is not silent has no such layout. Its folders
/// are "$ui.resources.dir" and "$ui.binary.dir"; `messages` is where its messages go.
std::shared_ptr<dialogRuntime> BuildDialogRuntime(const UIContextParts& parts,
                                                  std::shared_ptr<IMessageDialogProvider> messages);

/// Runs the page of an old-style reference and answers 0 Next, 1 Back or 2 Cancel. Failed
/// validations are told through generic message dialogs; a page library that answers 4
/// without results is told as a blocking error and cancels.
int RunOldStyleDialog(const std::shared_ptr<IProductContext>& productContext,
                      const std::shared_ptr<const InstallModel::DialogDeclarationMap>& dialogDeclarations,
                      const std::shared_ptr<InstallModel::IDialogRef>& dialogRef, const std::shared_ptr<void>& reserved,
                      const std::shared_ptr<IPropertyAttributeProvider>& attributeProvider,
                      const std::shared_ptr<IPropertyResolver>& propertyResolver);

/// The warnings and errors of the results, each message formatted by the context and ended
/// by a line feed; blocking when any error. `results` must be set (assertion).
ValidationSummary SummarizeValidationResults(const std::shared_ptr<ValidationResults>& results,
                                             const std::shared_ptr<IUIContext>& context);

/// Shows `text` through the generic message page "ShowMessageDialog.dialog" of the given
/// kind and answers its runtime's answer (error: 0 or 2; warning: 0, 1 or 2; information: 0),
/// or 6 when the kind is unknown, no runtime can be made or the message cannot be shown.
int ShowGenericMessageDialog(const std::shared_ptr<IProductContext>& productContext,
                             const std::shared_ptr<const InstallModel::DialogDeclarationMap>& dialogDeclarations,
                             int type, const std::wstring& text,
                             const std::shared_ptr<IPropertyAttributeProvider>& attributeProvider,
                             const std::shared_ptr<IPropertyResolver>& propertyResolver);
