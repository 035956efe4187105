// MFCUISession.cpp — the UI session: its thread's message map, the requests the calling thread
// waits for, the progress page's binding and the message box of the message dialogs.
//
// Every request is a record and a Poco::Event made by the calling thread, posted as the
// message's wParam and lParam; the session's thread sets the event when the request is done,
// and only then does the caller release both. The event is the only synchronisation: what the
// thread wrote before setting it (lastDialogResult) is visible to the caller after its wait.
#include "ui/MFCUISession.h"

#include <zavrel/core/progress/SilentProgressMonitorFactory.h>
#include <zavrel/core/ui/DialogRuntime.h>
#include <zavrel/core/ui/MessageBox.h>
#include <zavrel/core/ui/PageLibrary.h>
#include <zavrel/core/util/DynamicLibrary.h>

#include <platform/SharedLibrary.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <Poco/Event.h>

namespace {

struct DialogRuntimeRequest {
    std::shared_ptr<IProductContext> productContext;
    std::shared_ptr<const InstallModel::DialogDeclarationMap> dialogDeclarations;
    std::shared_ptr<InstallModel::IDialogRef> dialogRef;
    std::shared_ptr<void> reserved;
    std::shared_ptr<IPropertyAttributeProvider> attributeProvider;
    std::shared_ptr<IPropertyResolver> propertyResolver;
};

struct BeginTaskRequest {
    std::shared_ptr<IProgressMonitor> monitor;
    const std::wstring* taskName;
    int totalWork;
};

struct DoneRequest {
    std::shared_ptr<IProgressMonitor> monitor;
};

template <typename Request>
const Request& RequestOf(const platform::ThreadMessage& message) {
    return *reinterpret_cast<const Request*>(message.wParam);
}

Poco::Event& EventOf(const platform::ThreadMessage& message) { return *reinterpret_cast<Poco::Event*>(message.lParam); }

// Posts one request to the session's thread and waits for it to be done.
void PostAndWait(MFCUIThread& thread, unsigned message, const void* request) {
    Poco::Event done(Poco::Event::EVENT_AUTORESET);
    const bool ret = thread.Post(message, request, &done);
    INSTALL_ASSERT(ret != 0);
    done.wait();
}

std::shared_ptr<IProgressMonitor> SilentMonitorInstead(const std::wstring& why) {
    InstallLog::Error(why + L"; the progress is logged instead of shown");
    return CreateSilentProgressMonitor();
}

}  // namespace

MFCUIThread::MFCUIThread() : thread_([this](const platform::ThreadMessage& message) { OnMessage(message); }) {}

void MFCUIThread::Start() { thread_.Start(); }

bool MFCUIThread::Stop() {
    if (!thread_.Post(UISessionMessages::kQuit)) return false;
    return thread_.Join();
}

bool MFCUIThread::Post(unsigned message, const void* request, const void* event) {
    return thread_.Post(message, reinterpret_cast<std::uintptr_t>(request), reinterpret_cast<std::intptr_t>(event));
}

void MFCUIThread::OnMessage(const platform::ThreadMessage& message) {
    switch (message.message) {
        case UISessionMessages::kRunDialogRuntime: {
            const auto& request = RequestOf<DialogRuntimeRequest>(message);
            lastDialogResult_ = RunOldStyleDialog(request.productContext, request.dialogDeclarations, request.dialogRef,
                                                  request.reserved, request.attributeProvider,
                                                  request.propertyResolver);
            EventOf(message).set();
            break;
        }
        case UISessionMessages::kBeginTask: {
            const auto& request = RequestOf<BeginTaskRequest>(message);
            request.monitor->beginTask(*request.taskName, request.totalWork);
            EventOf(message).set();
            break;
        }
        case UISessionMessages::kDone:
            RequestOf<DoneRequest>(message).monitor->done();
            EventOf(message).set();
            break;
        case UISessionMessages::kQuit: platform::UiThread::PostQuit(); break;
        default: break;
    }
}

int MFCUISession::Start() {
    thread_ = std::make_shared<MFCUIThread>();
    thread_->Start();
    return 0;
}

int MFCUISession::Stop() {
    const bool ret = thread_ && thread_->Stop();
    INSTALL_ASSERT(ret != 0);
    // The thread is joined: std::thread offers no wait that could end otherwise.
    InstallLog::Info("UI thread has terminated properly");
    thread_.reset();
    return 0;
}

std::shared_ptr<IProgressMonitor> MFCUISession::CreateProgressMonitor(const ProgressMonitorArguments& arguments,
                                                                      int style) {
    INSTALL_ASSERT_MSG(thread_ != nullptr, L"The UI session must be started before its progress monitor is made");
    return std::make_shared<ThreadProxyProgressMonitor>(thread_, BindProgressMonitor(silent_, arguments, style));
}

int MFCUISession::RunDialogRuntime(const std::shared_ptr<IProductContext>& productContext,
                                   const std::shared_ptr<const InstallModel::DialogDeclarationMap>& dialogDeclarations,
                                   const std::shared_ptr<InstallModel::IDialogRef>& dialogRef,
                                   const std::shared_ptr<void>& reserved,
                                   const std::shared_ptr<IPropertyAttributeProvider>& attributeProvider,
                                   const std::shared_ptr<IPropertyResolver>& propertyResolver) {
    INSTALL_ASSERT_MSG(thread_ != nullptr, L"The UI session must be started before it runs a dialog");
    const DialogRuntimeRequest request{productContext, dialogDeclarations, dialogRef,
                                       reserved,       attributeProvider,  propertyResolver};
    PostAndWait(*thread_, UISessionMessages::kRunDialogRuntime, &request);
    return thread_->lastDialogResult();
}

int MFCUISession::ShowMessageBox(const IMessageDialogOptions& options) { return ::ShowMessageBox(options); }

void ThreadProxyProgressMonitor::beginTask(const std::wstring& name, int totalWork) {
    const BeginTaskRequest request{monitor_, &name, totalWork};
    PostAndWait(*thread_, UISessionMessages::kBeginTask, &request);
}

void ThreadProxyProgressMonitor::done() {
    const DoneRequest request{monitor_};
    PostAndWait(*thread_, UISessionMessages::kDone, &request);
}

std::shared_ptr<IUISession> CreateMFCUISession(bool silent) { return std::make_shared<MFCUISession>(silent); }

std::shared_ptr<IProgressMonitor> BindProgressMonitor(bool silent, const ProgressMonitorArguments& arguments,
                                                      int style) {
    InstallLog::Info("Getting progress monitor from UI library");
    if (silent) return CreateSilentProgressMonitor();

    std::wstring library = arguments.uiBinaryFolder + L"Frollin.dll";
    // The second framework is consulted only when the first library's file is missing; a
    // first library without the entry is not passed over.
    if (!platform::SharedLibrary::fileExists(library)) library = arguments.uiBinaryFolder + L"Oxbel.dll";

    const DynamicLibrary binding(library, L"GetProgressMonitor");
    const auto factory = binding.as<ProgressMonitorFactoryFunction>();
    if (factory == nullptr) {
        InstallLog::Error("GetProgressMonitor found that functionPointer == NULL");
        return SilentMonitorInstead(L"No progress page in " + library);
    }
    std::shared_ptr<IProgressMonitor> monitor;
    try {
        // The cancel message comes before the cancel-and-resume text in this call.
        monitor = factory(arguments.title, arguments.uiResourceFolder, arguments.billboardFile,
                          arguments.cancelButtonText, arguments.cancelCaption, arguments.cancelMessage,
                          arguments.cancelAndResumeText, arguments.cancelAndExitText, arguments.stringResolver, style);
    } catch (...) {
        return SilentMonitorInstead(L"GetProgressMonitor of " + library + L" failed with an exception");
    }
    if (!monitor) return SilentMonitorInstead(L"GetProgressMonitor of " + library + L" returned no monitor");
    return monitor;
}
