// MFCUISession.cpp — the UI session: its thread's message map, the requests the calling thread
// waits for, the progress page's binding and the message box of the message dialogs.
//
// Every request is a record and a Poco::Event made by the calling thread, posted as the
// message's wParam and lParam; the session's thread sets the event when the request is done,
// and only then does the caller release both. The event is the only synchronisation: what the
// thread wrote before setting it (lastDialogResult, a failure it caught) is visible to the
// caller after its wait. A request that throws on the thread still sets its event; the caller
// raises the failure again, so the thread never ends by an exception nor leaves a caller waiting.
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

#include <exception>

namespace {

// What the session's thread hands back besides the event: the failure of a request that
// threw there, raised again on the waiting thread (an exception may not end the thread).
struct RequestOutcome {
    std::exception_ptr failure;
};

struct DialogRuntimeRequest : RequestOutcome {
    std::shared_ptr<IProductContext> productContext;
    std::shared_ptr<const InstallModel::DialogDeclarationMap> dialogDeclarations;
    std::shared_ptr<InstallModel::IDialogRef> dialogRef;
    std::shared_ptr<void> reserved;
    std::shared_ptr<IPropertyAttributeProvider> attributeProvider;
    std::shared_ptr<IPropertyResolver> propertyResolver;
};

struct BeginTaskRequest : RequestOutcome {
    std::shared_ptr<IProgressMonitor> monitor;
    const std::wstring* taskName;
    int totalWork;
};

struct DoneRequest : RequestOutcome {
    std::shared_ptr<IProgressMonitor> monitor;
};

Poco::Event& EventOf(const platform::ThreadMessage& message) { return *reinterpret_cast<Poco::Event*>(message.lParam); }

// On the session's thread: does the request's work and sets its event, also when the work
// throws (the failure goes back to the waiting caller).
template <typename Request, typename Work>
void Serve(const platform::ThreadMessage& message, Work work) {
    Request& request = *reinterpret_cast<Request*>(message.wParam);
    try {
        work(request);
    } catch (...) {
        request.failure = std::current_exception();
    }
    EventOf(message).set();
}

// Posts one request to the session's thread, waits for it to be done and raises again what
// it threw there.
void PostAndWait(MFCUIThread& thread, unsigned message, RequestOutcome& request, const void* record) {
    Poco::Event done(Poco::Event::EVENT_AUTORESET);
    const bool ret = thread.Post(message, record, &done);
    INSTALL_ASSERT(ret != 0);
    done.wait();
    if (request.failure) std::rethrow_exception(request.failure);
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
        case UISessionMessages::kRunDialogRuntime:
            Serve<DialogRuntimeRequest>(message, [this](const DialogRuntimeRequest& request) {
                lastDialogResult_ = RunOldStyleDialog(request.productContext, request.dialogDeclarations,
                                                      request.dialogRef, request.reserved, request.attributeProvider,
                                                      request.propertyResolver);
            });
            break;
        case UISessionMessages::kBeginTask:
            Serve<BeginTaskRequest>(message, [](const BeginTaskRequest& request) {
                request.monitor->beginTask(*request.taskName, request.totalWork);
            });
            break;
        case UISessionMessages::kDone:
            Serve<DoneRequest>(message, [](const DoneRequest& request) { request.monitor->done(); });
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
    DialogRuntimeRequest request{{},       productContext,    dialogDeclarations, dialogRef,
                                 reserved, attributeProvider, propertyResolver};
    PostAndWait(*thread_, UISessionMessages::kRunDialogRuntime, request, &request);
    return thread_->lastDialogResult();
}

int MFCUISession::ShowMessageBox(const IMessageDialogOptions& options) { return ::ShowMessageBox(options); }

void ThreadProxyProgressMonitor::beginTask(const std::wstring& name, int totalWork) {
    BeginTaskRequest request{{}, monitor_, &name, totalWork};
    PostAndWait(*thread_, UISessionMessages::kBeginTask, request, &request);
}

void ThreadProxyProgressMonitor::done() {
    DoneRequest request{{}, monitor_};
    PostAndWait(*thread_, UISessionMessages::kDone, request, &request);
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
