// HeadlessPages.cpp — a page library for the tests that opens no window: it exports the page
// factories ("GetSharedDialog", "LxDialog"), the progress page factory ("GetProgressMonitor"),
// the old-style entry ("DialogDispatch") and the UI controller factory ("GetUIController"),
// and behaves as a script says. Every call is recorded with the thread it came on, so a test
// can tell which calls crossed to a UI thread.
//
// Script: the file named by ZAVREL_UI_SCRIPT, read again on every call, in the one UI script
// format (platform::ui::UiScript; docs/platform.md, "The UI script"), whose page keys the
// scripted user of the page model reads from the same file. Sections start with "[<dialog id
// or name>]"; the section "[progress]" is the progress page's. The keys this library reads:
//     output <id>=<value>  written when the page ends with Next (pages and the controller
//                          through the context's SetProperty, DialogDispatch through the UI
//                          context's SetValue), in script order;
//     button next|back|cancel
//                          how the page ends (default next); DialogDispatch answers 0, 1, 2;
//                          a page also knows "escape" (on Show it posts the Escape key to its
//                          own thread, whose handler must hand it to the page first: the page
//                          then cancels) and "wait" (it presses nothing; a test sends keys);
//     then                 the user's next press: the output and button lines after it tell
//                          what a page does when it is re-armed (a completion event kept after
//                          it was shown, as after a rejected Next); a page re-armed with no
//                          press left ends with Cancel. The controller uses a dialog's presses
//                          in order over its ShowDialog and ShowDialogAgain calls: ShowDialog
//                          repeats the last one, ShowDialogAgain with no press left cancels;
//     exit <n>             DialogDispatch answers the exit state n as it stands (wins over
//                          button; 5 also stands for a page that crashed);
//     validate             DialogDispatch runs the context's validators after writing; a
//                          failing blocking one makes it answer 4, as a page library does
//                          that validates itself and hands no results back;
//     read <id>            DialogDispatch records the value its context's bank gives;
//     answer <n>           the answers to the page's messages (validation messages), in order;
//                          the last one repeats (default 0);
//     misanswer            (pages) the page answers true to every message, errors included, as
//                          a faulty page library would;
//     canceled true        (progress) isCanceled answers true;
//     fail beginTask       (progress) beginTask throws std::runtime_error, as a progress page
//                          does whose window cannot be made.
// A page made (or an old-style dialog run) for the n-th time (counted per id or name from 1,
// afresh whenever the script's file name or text changes) follows the section "[<id>#<n>]" when the script has one, else "[<id>]".
// A page id or dialog name without a section is unknown: the page factories show the box
// "Unable to find the dialog <id> in Frollin.dll" and return null; DialogDispatch answers 3.
//
// Record: lines appended to the file named by ZAVREL_HEADLESS_PAGES_RECORD (when set), each
// "<thread id> <entry> <details>" with the host thread id (as platform::currentThreadId
// gives it), e.g. "4711 beginTask Installing 100".
#include <zavrel/core/progress/IProgressMonitor.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/ui/DialogRuntime.h>
#include <zavrel/core/ui/PageLibrary.h>
#include <zavrel/core/ui/UIContext.h>

#include <platform/MessageBox.h>
#include <platform/ScriptedUser.h>
#include <platform/ThreadMessages.h>
#include <platform/Utf8.h>

#include <Poco/Event.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#define HEADLESS_EXPORT extern "C" __attribute__((visibility("default")))

namespace headless {
namespace {

std::string narrow(const std::wstring& text) { return platform::toUtf8(text); }

/// One press of the user on a page: what it types and which button ends the attempt.
struct Press {
    std::vector<std::pair<std::wstring, std::wstring>> outputs;
    std::wstring button = L"next";
};

/// What the script says of one page.
struct Section {
    bool found = false;
    std::vector<std::pair<std::wstring, std::wstring>> outputs;
    std::wstring button = L"next";
    /// The presses after the first (pages only), in order.
    std::vector<Press> later;
    bool hasExit = false;
    int exit = 0;
    bool validate = false;
    std::vector<std::wstring> reads;
    std::vector<int> answers;
    bool misanswer = false;
    bool canceled = false;
    bool failBeginTask = false;
};

// The script's file: ZAVREL_UI_SCRIPT, or the variable's older name for scripts set up before
// the page model shared the format; null when neither is set.
const char* ScriptPath() {
    const char* path = std::getenv(platform::ui::kUiScriptVariable);
    return path != nullptr ? path : std::getenv("ZAVREL_HEADLESS_PAGES_SCRIPT");
}

Section ReadSection(const std::wstring& name) {
    Section section;
    const char* path = ScriptPath();
    if (path == nullptr) return section;
    const std::optional<platform::ui::UiScript> script = platform::ui::UiScript::load(path);
    if (!script) return section;
    for (const auto& each : script->sections()) {
        if (each.name != name) continue;
        section.found = true;
        for (const auto& line : each.lines) {
            const std::wstring& key = line.key;
            const std::wstring& rest = line.rest;
            if (key == L"then") {
                section.later.emplace_back();
            } else if (key == L"output") {
                const auto equals = rest.find(L'=');
                auto& outputs = section.later.empty() ? section.outputs : section.later.back().outputs;
                if (equals != std::wstring::npos) outputs.emplace_back(rest.substr(0, equals), rest.substr(equals + 1));
            } else if (key == L"button") {
                (section.later.empty() ? section.button : section.later.back().button) = rest;
            } else if (key == L"exit") {
                section.hasExit = true;
                section.exit = std::stoi(rest);
            } else if (key == L"validate") {
                section.validate = true;
            } else if (key == L"read") {
                section.reads.push_back(rest);
            } else if (key == L"answer") {
                section.answers.push_back(std::stoi(rest));
            } else if (key == L"misanswer") {
                section.misanswer = true;
            } else if (key == L"canceled") {
                section.canceled = rest == L"true";
            } else if (key == L"fail") {
                section.failBeginTask = rest == L"beginTask";
            }
        }
    }
    return section;
}

void Record(const std::wstring& entry, const std::wstring& details) {
    static std::mutex mutex;
    const char* path = std::getenv("ZAVREL_HEADLESS_PAGES_RECORD");
    if (path == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex);
    std::ofstream out(path, std::ios::app);
    out << platform::currentThreadId() << ' ' << narrow(entry) << ' ' << narrow(details) << '\n';
}

// 1 Next, 0 Back, 2 Cancel, as a page's GetResult answers.
int PageResultOf(const std::wstring& button) {
    if (button == L"back") return 0;
    if (button == L"cancel") return 2;
    return 1;
}

// 0 Next, 1 Back, 2 Cancel, as DialogDispatch and a DialogResult answer.
int CodeOf(const std::wstring& button) {
    if (button == L"back") return 1;
    if (button == L"cancel") return 2;
    return 0;
}

// The answers to a page's messages, in order; the last repeats.
class Answers {
public:
    explicit Answers(std::vector<int> answers) : answers_(std::move(answers)) {}
    int next() {
        if (answers_.empty()) return 0;
        const int answer = answers_[std::min(next_, answers_.size() - 1)];
        ++next_;
        return answer;
    }

private:
    std::vector<int> answers_;
    std::size_t next_ = 0;
};

// The key message of a pressed key and the Escape key's code (WM_KEYDOWN, VK_ESCAPE).
constexpr std::uint32_t kKeyDown = 0x0100;
constexpr std::uintptr_t kEscapeKey = 0x1B;

class HeadlessPage : public IMFCDialog {
public:
    HeadlessPage(std::wstring id, std::shared_ptr<IProductContext> context, Section section)
        : id_(std::move(id)), context_(std::move(context)), section_(std::move(section)), answers_(section_.answers) {
        presses_.push_back({section_.outputs, section_.button});
        presses_.insert(presses_.end(), section_.later.begin(), section_.later.end());
    }

    // The user acts at once: the first press, or the Escape key sent to the page's own thread.
    void Show() override {
        Record(L"Show", id_);
        shown_ = true;
        Act();
    }
    void Close(Poco::Event* closed) override {
        Record(L"Close", id_);
        if (closed_ == nullptr) closed_ = closed;
        if (Poco::Event* event = std::exchange(closed_, nullptr)) event->set();
    }
    void EnableControls() override { Record(L"EnableControls", id_); }
    void DisableControls(bool wait) override { Record(L"DisableControls", id_ + (wait ? L" wait" : L"")); }
    // Kept after Show, the event re-arms the page: the user presses again.
    void SetCompletionEvent(Poco::Event* completion) override {
        Record(L"SetCompletionEvent", id_);
        if (completion_ == nullptr) completion_ = completion;
        if (shown_) Act();
    }
    int GetResult() override { return result_; }
    bool ShowValidationMessage(const std::wstring& caption, const std::wstring& text, bool isWarning) override {
        const int answer = answers_.next();
        Record(L"ShowValidationMessage", id_ + L" " + caption + L": " + text);
        if (section_.misanswer) return true;
        return isWarning && answer == 1;  // a warning answered No (1) goes on
    }
    // The Escape key runs the page's cancel handling.
    bool PreTranslateMessage(const platform::ThreadMessage& message) override {
        if (message.message != kKeyDown || message.wParam != kEscapeKey) return false;
        Record(L"PreTranslateMessage", id_ + L" escape");
        End(2, {});
        return true;
    }

private:
    void Act() {
        if (next_ >= presses_.size()) {
            Record(L"NoPressLeft", id_);
            End(2, {});
            return;
        }
        const Press& press = presses_[next_++];
        if (press.button == L"wait") return;
        if (press.button == L"escape") {
            (void)platform::postThreadMessage(platform::currentThreadId(), kKeyDown, kEscapeKey);
            return;
        }
        End(PageResultOf(press.button), press.outputs);
    }
    // Next writes the outputs first, then the result is set and the kept event set and forgotten.
    void End(int result, const std::vector<std::pair<std::wstring, std::wstring>>& outputs) {
        result_ = result;
        if (result_ == 1 && context_) {
            for (const auto& [name, value] : outputs) context_->SetProperty(name, value);
        }
        if (Poco::Event* completion = std::exchange(completion_, nullptr)) completion->set();
    }

    std::wstring id_;
    std::shared_ptr<IProductContext> context_;
    Section section_;
    Answers answers_;
    std::vector<Press> presses_;
    std::size_t next_ = 0;
    bool shown_ = false;
    int result_ = 1;
    Poco::Event* completion_ = nullptr;
    Poco::Event* closed_ = nullptr;
};

class HeadlessMonitor : public IProgressMonitor {
public:
    explicit HeadlessMonitor(bool canceled) : canceled_(canceled) {}
    void beginTask(const std::wstring& name, int totalWork) override {
        Record(L"beginTask", name + L" " + std::to_wstring(totalWork));
        if (ReadSection(L"progress").failBeginTask) throw std::runtime_error("the progress window could not be made");
        std::lock_guard<std::mutex> lock(mutex_);
        remaining_ = totalWork;
    }
    int remainingWork() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return remaining_;
    }
    void worked(int units) override {
        Record(L"worked", std::to_wstring(units));
        std::lock_guard<std::mutex> lock(mutex_);
        remaining_ -= units;
    }
    void done() override { Record(L"done", L""); }
    void setTaskName(const std::wstring& name) override { Record(L"setTaskName", name); }
    void subTask(const std::wstring& name) override { Record(L"subTask", name); }
    bool isCanceled() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return canceled_;
    }
    void setCanceled(bool canceled) override {
        Record(L"setCanceled", canceled ? L"true" : L"false");
        std::lock_guard<std::mutex> lock(mutex_);
        canceled_ = canceled;
    }
    void enableCancel(bool enable) override { Record(L"enableCancel", enable ? L"true" : L"false"); }

private:
    std::mutex mutex_;
    int remaining_ = 0;
    bool canceled_;
};

class HeadlessController : public IInstallUIControl {
public:
    void Start() override { Record(L"Start", L""); }
    void Finish() override { Record(L"Finish", L""); }
    void SetPageSequence(std::wstring pageSequence) override { Record(L"SetPageSequence", pageSequence); }
    DialogResult ShowDialog(std::wstring dialogId, std::shared_ptr<IProductContext> context) override {
        Record(L"ShowDialog", dialogId);
        return Run(dialogId, context, false);
    }
    std::shared_ptr<IProgressMonitor> CreateProgressMonitor(std::shared_ptr<IProductContext>) override {
        Record(L"CreateProgressMonitor", L"");
        return std::make_shared<HeadlessMonitor>(ReadSection(L"progress").canceled);
    }
    bool ShowValidationMessage(std::wstring message, std::wstring dialogId, bool blocking) override {
        auto [at, added] = answers_.try_emplace(dialogId, ReadSection(dialogId).answers);
        const int answer = at->second.next();
        Record(L"ShowValidationMessage", dialogId + (blocking ? L" blocking: " : L" warning: ") + message);
        return answer == 1;
    }
    DialogResult ShowDialogAgain(std::wstring dialogId, std::shared_ptr<IProductContext> context) override {
        Record(L"ShowDialogAgain", dialogId);
        return Run(dialogId, context, true);
    }

private:
    // The values of a Next are written through the context; the result carries none. The
    // dialog's presses are used in order by ShowDialog and ShowDialogAgain alike; the last
    // one repeats.
    DialogResult Run(const std::wstring& dialogId, const std::shared_ptr<IProductContext>& context, bool again) {
        const Section section = ReadSection(dialogId);
        std::vector<Press> presses{{section.outputs, section.button}};
        presses.insert(presses.end(), section.later.begin(), section.later.end());
        std::size_t& next = presses_[dialogId];
        if (again && next >= presses.size()) {
            Record(L"NoPressLeft", dialogId);
            return {2, nullptr};
        }
        const Press& press = presses[std::min(next, presses.size() - 1)];
        ++next;
        DialogResult result;
        result.code = CodeOf(press.button);
        if (result.code == 0 && context) {
            for (const auto& [name, value] : press.outputs) context->SetProperty(name, value);
        }
        return result;
    }

    std::map<std::wstring, std::size_t> presses_;
    std::map<std::wstring, Answers> answers_;
};

// How many pages were made for the id since the script last changed, this one included.
int CountShowing(const std::wstring& id) {
    static std::mutex mutex;
    static std::string lastScript;
    static std::map<std::wstring, int> showings;
    const char* path = ScriptPath();
    std::string script = path == nullptr ? std::string() : std::string(path) + '\n';
    if (path != nullptr) {
        std::ifstream in(path);
        script.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (script != lastScript) {
        lastScript = script;
        showings.clear();
    }
    return ++showings[id];
}

std::shared_ptr<IMFCDialog> MakePage(const wchar_t* entry, const wchar_t* libraryName,
                                     const std::shared_ptr<std::wstring>& dialogId,
                                     const std::shared_ptr<IProductContext>& context, std::int32_t goingBack) {
    const std::wstring id = dialogId ? *dialogId : std::wstring();
    Record(entry, id + L" back=" + std::to_wstring(goingBack));
    Section section = ReadSection(id + L"#" + std::to_wstring(CountShowing(id)));
    if (!section.found) section = ReadSection(id);
    if (!section.found) {
        platform::showMessageBox("Error", "Unable to find the dialog " + narrow(id) + " in " + narrow(libraryName),
                                 platform::MessageBoxIcon::Error);
        return nullptr;
    }
    return std::make_shared<HeadlessPage>(id, context, std::move(section));
}

}  // namespace
}  // namespace headless

HEADLESS_EXPORT std::shared_ptr<IMFCDialog> GetSharedDialog(std::shared_ptr<std::wstring> dialogId,
                                                            std::shared_ptr<IProductContext> context,
                                                            std::int32_t goingBack) noexcept try {
    return headless::MakePage(L"GetSharedDialog", L"Frollin.dll", dialogId, context, goingBack);
} catch (...) {
    return nullptr;
}

HEADLESS_EXPORT std::shared_ptr<IMFCDialog> LxDialog(std::shared_ptr<std::wstring> dialogId,
                                                     std::shared_ptr<IProductContext> context,
                                                     std::int32_t goingBack) noexcept try {
    return headless::MakePage(L"LxDialog", L"LxDialogs.dll", dialogId, context, goingBack);
} catch (...) {
    return nullptr;
}

HEADLESS_EXPORT std::shared_ptr<IProgressMonitor> GetProgressMonitor(
    const std::wstring& title, const std::wstring& uiResourceFolder, const std::wstring& billboardFile,
    const std::wstring& cancelButtonText, const std::wstring& cancelCaption, const std::wstring& cancelMessage,
    const std::wstring& cancelAndResumeText, const std::wstring& cancelAndExitText, std::shared_ptr<IStringResolver>,
    int style) noexcept try {
    headless::Record(L"GetProgressMonitor", L"style=" + std::to_wstring(style) + L" " + title + L"|" +
                                                uiResourceFolder + L"|" + billboardFile + L"|" + cancelButtonText +
                                                L"|" + cancelCaption + L"|" + cancelMessage + L"|" +
                                                cancelAndResumeText + L"|" + cancelAndExitText);
    return std::make_shared<headless::HeadlessMonitor>(headless::ReadSection(L"progress").canceled);
} catch (...) {
    return nullptr;
}

HEADLESS_EXPORT int DialogDispatch(const std::wstring& dialogName, int* left, int* top,
                                   std::shared_ptr<IUIContext> context) noexcept try {
    using namespace headless;
    Record(L"DialogDispatch", dialogName + L" " + std::to_wstring(*left) + L"," + std::to_wstring(*top));
    Section section = ReadSection(dialogName + L"#" + std::to_wstring(CountShowing(dialogName)));
    if (!section.found) section = ReadSection(dialogName);
    if (!section.found) return DialogExitState::kUnknownDialogName;
    for (const auto& id : section.reads) Record(L"read", id + L"=" + context->GetPropertyBank()->getValue(id));
    const int code = section.hasExit ? section.exit : CodeOf(section.button);
    if (code == DialogExitState::kNext) {
        for (const auto& [name, value] : section.outputs) context->SetValue(name, value);
        if (section.validate) {
            const auto bank = context->GetValidatorBank();
            const auto optional = context->GetOptionalWriteProperties();
            for (const auto& validator : bank->Validators()) {
                if (!validator->validate(optional) && validator->GetSeverity() == 2) {
                    Record(L"validation failed", validator->GetMessage());
                    return DialogExitState::DES_WritePropertiesIsNotValidated;
                }
            }
        }
        *left = 10;
        *top = 20;
    }
    return code;
} catch (...) {
    return DialogExitState::kCrashed;
}

HEADLESS_EXPORT std::shared_ptr<IInstallUIControl> GetUIController() noexcept try {
    headless::Record(L"GetUIController", L"");
    return std::make_shared<headless::HeadlessController>();
} catch (...) {
    return nullptr;
}
