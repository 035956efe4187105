// Oxbel.cpp — the validating window as recorded state, and the windowless progress monitor.
//
// One lock guards the window and the record, so the record's order is the order in which the
// calls took effect, whichever threads made them.
#include <oxbel/Oxbel.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace {

struct Framework {
    std::mutex mutex;
    oxbel::ValidatingDialogState window;
    std::vector<std::wstring> calls;
};

Framework& framework() {
    static Framework instance;
    return instance;
}

class ValidatingDialog final : public IValidatingDialog {
public:
    void Create() override {
        std::lock_guard<std::mutex> lock(framework().mutex);
        framework().window.exists = true;
        framework().calls.emplace_back(L"Create");
    }
    void Show() override {
        std::lock_guard<std::mutex> lock(framework().mutex);
        framework().window.visible = framework().window.exists;
        framework().calls.emplace_back(L"Show");
    }
    void Hide() override {
        std::lock_guard<std::mutex> lock(framework().mutex);
        framework().window.visible = false;
        framework().calls.emplace_back(L"Hide");
    }
    void SetCaption(std::wstring caption) override {
        std::lock_guard<std::mutex> lock(framework().mutex);
        framework().calls.push_back(L"SetCaption " + caption);
        framework().window.caption = std::move(caption);
    }
};

// The one window object; what it stands for (exists, visible) is the framework's state, so the
// pointer handed out stays valid for the process.
ValidatingDialog theWindow;

class WindowlessProgressMonitor final : public IProgressMonitor {
public:
    void beginTask(const std::wstring& name, int totalWork) override {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = name;
        total_ = totalWork;
        worked_ = 0;
    }
    int remainingWork() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return total_ > worked_ ? total_ - worked_ : 0;
    }
    void worked(int units) override {
        std::lock_guard<std::mutex> lock(mutex_);
        worked_ += units;
    }
    void done() override {
        std::lock_guard<std::mutex> lock(mutex_);
        worked_ = total_;
    }
    void setTaskName(const std::wstring& name) override {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = name;
    }
    void subTask(const std::wstring& /*name*/) override {}
    bool isCanceled() override { return canceled_; }
    void setCanceled(bool canceled) override { canceled_ = canceled; }
    void enableCancel(bool /*enable*/) override {}

private:
    std::mutex mutex_;
    std::wstring task_;
    long long total_ = 0;
    long long worked_ = 0;
    std::atomic<bool> canceled_{false};
};

}  // namespace

extern "C" IValidatingDialog* GetValidatingDialog() noexcept {
    std::lock_guard<std::mutex> lock(framework().mutex);
    framework().window.exists = true;
    framework().calls.emplace_back(L"GetValidatingDialog");
    return &theWindow;
}

extern "C" void DeleteValidatingDialog() noexcept {
    std::lock_guard<std::mutex> lock(framework().mutex);
    framework().window = {};
    framework().calls.emplace_back(L"DeleteValidatingDialog");
}

extern "C" std::shared_ptr<IProgressMonitor> GetProgressMonitor(
    const std::wstring& /*title*/, const std::wstring& /*uiResourceFolder*/, const std::wstring& /*billboardFile*/,
    const std::wstring& /*cancelButtonText*/, const std::wstring& /*cancelCaption*/,
    const std::wstring& /*cancelMessage*/, const std::wstring& /*cancelAndResumeText*/,
    const std::wstring& /*cancelAndExitText*/, std::shared_ptr<IStringResolver> /*stringResolver*/,
    int /*style*/) noexcept {
    try {
        return std::make_shared<WindowlessProgressMonitor>();
    } catch (...) {
        return nullptr;  // out of memory: the engine goes on with its silent monitor
    }
}

namespace oxbel {

std::vector<std::wstring> ValidatingDialogCalls() {
    std::lock_guard<std::mutex> lock(framework().mutex);
    return framework().calls;
}

void ClearValidatingDialogCalls() {
    std::lock_guard<std::mutex> lock(framework().mutex);
    framework().calls.clear();
}

ValidatingDialogState ValidatingDialog() {
    std::lock_guard<std::mutex> lock(framework().mutex);
    return framework().window;
}

}  // namespace oxbel
