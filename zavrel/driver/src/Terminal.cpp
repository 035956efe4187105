// Terminal.cpp — the run's terminal: phase lines, the progress bar, the log's warnings and
// errors and the closing summary, written under one lock (see Terminal.h for the invariants).
#include <zavrel/driver/Terminal.h>

#include <zavrel/driver/RunEngine.h>

#include <zavrel/core/progress/IProgressMonitor.h>
#include <zavrel/core/ui/MessageDialogOptions.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/Console.h>
#include <platform/Environment.h>
#include <platform/HostPath.h>

#include <algorithm>
#include <mutex>
#include <ostream>
#include <utility>

namespace terminal {

namespace {

constexpr int kBarWidth = 30;
// Lines are kept within a classic console's 80 columns, so a redrawn bar never wraps.
constexpr std::size_t kLineWidth = 79;
// Without a terminal, one percentage line per tenth of the work.
constexpr int kPlainStep = 10;

std::string narrow(const std::wstring& text) { return PocoWrapper::toNarrow(text); }

/// The terminal of the process. Every member is guarded by `mutex`.
struct State {
    std::mutex mutex;
    std::ostream* out = nullptr;
    Settings settings;
    // What the summary tells.
    std::wstring productName, productId, version, installFolder, logFile;
    bool handedOver = false;
    // The log's error and warning lines of the run, for the summary.
    int errorLines = 0;
    int warningLines = 0;
    // The progress of the install phase.
    bool progressActive = false;
    bool barShown = false;
    long long total = 0;
    long long worked = 0;
    int shownStep = -1;  // the tenth of the work of the last plain line
    std::wstring task, subTask;
    std::string shownBar;

    int percent() const {
        if (total <= 0) return 0;
        return static_cast<int>(std::clamp<long long>(worked * 100 / total, 0, 100));
    }

    /// The task and the step under way, as far as they are named.
    std::string progressText() const {
        return narrow(subTask.empty() ? task : task.empty() ? subTask : task + L": " + subTask);
    }

    std::string barLine() const {
        const int done = percent() * kBarWidth / 100;
        std::string line = "[";
        line.append(static_cast<std::size_t>(done), '#');
        line.append(static_cast<std::size_t>(kBarWidth - done), '.');
        line += "] ";
        const std::string number = std::to_string(percent());
        line.append(3 - std::min<std::size_t>(3, number.size()), ' ');
        line += number;
        line += '%';
        const std::string text = progressText();
        if (!text.empty()) line += "  " + text;
        if (line.size() > kLineWidth) {
            // Cut at a character's start, never inside a UTF-8 sequence.
            std::size_t cut = kLineWidth;
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
            line.resize(cut);
        }
        return line;
    }

    void clearBar() {
        if (!barShown) return;
        *out << '\r' << std::string(shownBar.size(), ' ') << '\r';
        barShown = false;
    }

    void drawBar() {
        const std::string line = barLine();
        // A shorter line than the one shown blanks out the rest of it.
        const std::size_t rest = barShown && shownBar.size() > line.size() ? shownBar.size() - line.size() : 0;
        *out << '\r' << line << std::string(rest, ' ') << std::flush;
        shownBar = line;
        barShown = true;
    }

    /// Writes one whole line, keeping a shown bar below it.
    void writeLine(const std::string& line) {
        if (!out) return;
        const bool redrawBar = barShown;
        clearBar();
        *out << line << '\n';
        if (redrawBar) drawBar();
        out->flush();
    }

    /// Shows the progress as it stands: the bar when it changed, else a line per tenth.
    void showProgress() {
        if (!out || !progressActive || settings.echoLog) return;
        if (settings.redraw) {
            if (!barShown || barLine() != shownBar) drawBar();
            return;
        }
        const int step = percent() / kPlainStep;
        if (step == shownStep) return;
        shownStep = step;
        const std::string text = progressText();
        *out << "Progress: " << step * kPlainStep << "%" << (text.empty() ? "" : "  " + text) << '\n' << std::flush;
    }

    void endProgress() {
        if (!progressActive) return;
        worked = total;
        showProgress();
        if (barShown) {
            *out << '\n' << std::flush;
            barShown = false;
        }
        progressActive = false;
    }
};

State& state() {
    static State instance;
    return instance;
}

/// What the log hands the terminal: warnings marked as such, errors as the log writes them;
/// each is counted for the summary (in echo mode the console target shows them).
void logLine(InstallLog::LogLevel level, const std::string& line) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const bool warning = level == InstallLog::LogLevel::Warn;
    ++(warning ? s.warningLines : s.errorLines);
    if (!s.settings.echoLog) s.writeLine(warning ? "Warning: " + line : line);
}

/// Shows the progress of the monitor it wraps.
class ProgressOnTerminal final : public IProgressMonitor {
public:
    explicit ProgressOnTerminal(std::shared_ptr<IProgressMonitor> inner) : inner_(std::move(inner)) {}

    void beginTask(const std::wstring& name, int totalWork) override {
        inner_->beginTask(name, totalWork);
        show([&](State& s) {
            s.progressActive = true;
            s.total = totalWork;
            s.worked = 0;
            s.shownStep = -1;
            s.task = name;
            s.subTask.clear();
        });
    }
    int remainingWork() override { return inner_->remainingWork(); }
    void worked(int units) override {
        inner_->worked(units);
        show([&](State& s) { s.worked += units; });
    }
    void done() override {
        inner_->done();
        State& s = state();
        std::lock_guard lock(s.mutex);
        s.endProgress();
    }
    void setTaskName(const std::wstring& name) override {
        inner_->setTaskName(name);
        show([&](State& s) { s.task = name; });
    }
    void subTask(const std::wstring& name) override {
        inner_->subTask(name);
        show([&](State& s) { s.subTask = name; });
    }
    bool isCanceled() override { return inner_->isCanceled(); }
    void setCanceled(bool canceled) override { inner_->setCanceled(canceled); }
    void enableCancel(bool enable) override { inner_->enableCancel(enable); }

private:
    /// Records a change of the progress and shows the progress as it then stands.
    template <typename Change>
    static void show(Change change) {
        State& s = state();
        std::lock_guard lock(s.mutex);
        change(s);
        s.showProgress();
    }

    std::shared_ptr<IProgressMonitor> inner_;
};

/// Shows the notices and questions its provider answers without a person.
class MessagesOnTerminal final : public IMessageDialogProvider {
public:
    explicit MessagesOnTerminal(std::shared_ptr<IMessageDialogProvider> inner) : inner_(std::move(inner)) {}

    int DisplayMessage(const IMessageDialogOptions& options) override {
        const int answer = inner_->DisplayMessage(options);
        // Types 1 and 2 are the warnings and errors the log shows on the terminal itself.
        const MessageDialogType type = options.GetType();
        if (type == 1 || type == 2) return answer;
        std::wstring line = L"Message: " + options.GetTitle();
        if (!options.GetTitle().empty() && !options.GetMessage().empty()) line += L": ";
        line += options.GetMessage();
        const auto values = options.GetValues();
        if (values.size() > 1 && answer >= 0 && static_cast<std::size_t>(answer) < values.size())
            line += L" (answered: " + values[static_cast<std::size_t>(answer)] + L")";
        Phase(line);
        return answer;
    }

private:
    std::shared_ptr<IMessageDialogProvider> inner_;
};

void attachToLog(const State& s) {
    if (s.settings.echoLog) InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Info);
    InstallLog::AddLineTarget(InstallLog::LogLevel::Warn, logLine);
}

}  // namespace

Settings ChooseSettings(bool debugOption) {
    Settings settings;
    const auto echo = platform::getEnvironmentVariable(L"ZAVREL_ECHO_LOG");
    settings.echoLog = debugOption || (echo && StringUtil::IsTrue(*echo));
    settings.redraw = platform::standardOutputIsTerminal();
    return settings;
}

void Start(const Settings& settings, std::ostream& out) {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.out = &out;
        s.settings = settings;
        s.productName.clear();
        s.productId.clear();
        s.version.clear();
        s.installFolder.clear();
        s.logFile.clear();
        s.handedOver = false;
        s.errorLines = 0;
        s.warningLines = 0;
        s.progressActive = false;
        s.barShown = false;
    }
    // Outside the lock: adding a target may log (the log's lines come back here).
    attachToLog(s);
}

void Stop() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.out && s.barShown) *s.out << '\n' << std::flush;
    s.barShown = false;
    s.progressActive = false;
    s.out = nullptr;
}

void AttachLog() {
    State& s = state();
    if (!s.out) return;
    attachToLog(s);
}

void Phase(const std::wstring& line) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.settings.echoLog) return;
    s.writeLine(narrow(line));
}

void NoteProduct(const std::wstring& name, const std::wstring& id, const std::wstring& version) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.productName = name;
    s.productId = id;
    s.version = version;
}

void NoteInstallFolder(const std::wstring& folder) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.installFolder = folder;
}

void NoteLogFile(const std::wstring& path) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.logFile = path;
}

void NoteHandOver() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.handedOver = true;
}

std::shared_ptr<IProgressMonitor> ShowProgress(std::shared_ptr<IProgressMonitor> monitor) {
    if (!monitor) return monitor;
    return std::make_shared<ProgressOnTerminal>(std::move(monitor));
}

void EndProgress() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.barShown) *s.out << '\n' << std::flush;
    s.barShown = false;
    s.progressActive = false;
}

std::shared_ptr<IMessageDialogProvider> ShowMessages(std::shared_ptr<IMessageDialogProvider> provider) {
    if (!provider) return provider;
    return std::make_shared<MessagesOnTerminal>(std::move(provider));
}

std::wstring ExitCodeMeaning(int exitCode) {
    switch (exitCode) {
        case kExitCompleted: return L"the run completed";
        case kExitError: return L"the run ended on an error; the log says which";
        case kExitCancelled: return L"the run was cancelled";
        case kExitException: return L"an unexpected exception ended the run; the log says which";
        default: return L"not a code of this engine";
    }
}

void Summary(int exitCode) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.out || s.handedOver) return;
    s.clearBar();
    s.progressActive = false;
    std::ostream& out = *s.out;
    out << "Summary:\n";
    if (!s.productId.empty()) {
        const std::wstring product = s.productName.empty() ? s.productId : s.productName + L" (" + s.productId + L")";
        out << "  Product:        " << narrow(product) << '\n';
    }
    if (!s.version.empty()) out << "  Version:        " << narrow(s.version) << '\n';
    if (!s.installFolder.empty()) out << "  Install folder: " << narrow(s.installFolder) << '\n';
    if (!s.logFile.empty()) {
        out << "  Log file:       " << narrow(s.logFile) << '\n';
        out << "                  " << platform::toHostPath(s.logFile).string() << '\n';
    }
    if (s.errorLines > 0 || s.warningLines > 0)
        out << "  Logged:         " << s.errorLines << " error line(s), " << s.warningLines << " warning line(s)\n";
    out << "  Exit code:      " << exitCode << " (" << narrow(ExitCodeMeaning(exitCode)) << ")\n" << std::flush;
}

}  // namespace terminal
