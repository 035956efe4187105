// ScriptedUser.cpp — the user of the page model: the script reader, the installed user's
// reactions to pages shown and re-armed, its answers to boxes and folder browsers, and the
// C++ actions, each carried out on the page's thread.
//
// Invariants:
//   1. One user at most is installed (Installed::user); its State is shared with its model
//      listener and with the work it queued, so work that runs after the user was uninstalled
//      or destroyed still finds valid state (and does nothing more than log).
//   2. A page's presses run one line at a time on its thread, the next line queued only after
//      the previous one returned, so a line that opens a modal page waits for it to end.
#include "pages/ModelInternal.h"

#include <platform/ScriptedUser.h>
#include <platform/Utf8.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace platform::ui {

// ---- the script --------------------------------------------------------------------------

std::vector<ScriptLine> ScriptSection::press(std::size_t n) const {
    // "then" lines separate the presses and belong to none. For the lines "click 1", "then",
    // "click 2", press(0) holds "click 1" and press(1) holds "click 2"; an n past the last press
    // gives an empty list.
    std::vector<ScriptLine> out;
    std::size_t at = 0;
    for (const auto& line : lines) {
        if (line.key == L"then") {
            ++at;
            continue;
        }
        if (at == n) out.push_back(line);
    }
    return out;
}

std::size_t ScriptSection::pressCount() const {
    // One more than the number of "then" lines, so even a section without lines has one press,
    // which is empty.
    std::size_t count = 1;
    for (const auto& line : lines) count += line.key == L"then" ? 1 : 0;
    return count;
}

// Gathers from the whole section, across its "then" lines: answers are numbered over all presses
// of a page and not per press.
std::vector<std::wstring> ScriptSection::values(std::wstring_view key) const {
    std::vector<std::wstring> out;
    for (const auto& line : lines) {
        if (line.key == key) out.push_back(line.rest);
    }
    return out;
}

std::optional<UiScript> UiScript::parse(std::string_view utf8, std::wstring* error) {
    UiScript script;
    ScriptSection* current = nullptr;
    int number = 0;
    std::size_t start = 0;
    // `<=` lets an empty text go through the loop once; the breaks at end == utf8.size() are what
    // finish the reading.
    while (start <= utf8.size()) {
        const std::size_t end = std::min(utf8.find('\n', start), utf8.size());
        std::string_view raw = utf8.substr(start, end - start);
        start = end + 1;
        // Counted before blank and comment lines are skipped, so the numbers in errors and in
        // ScriptLine match what an editor shows, starting at 1.
        ++number;
        // The files are read in binary mode, so a Windows line end leaves its '\r' here; kept, it
        // would stop "[name]\r" from being seen as a section.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        if (raw.empty() || raw.front() == '#') {
            if (end == utf8.size()) break;
            continue;
        }
        const std::wstring line = fromUtf8(raw);
        if (line.front() == L'[' && line.back() == L']' && line.size() >= 2) {
            const std::wstring name = line.substr(1, line.size() - 2);
            // A section named twice is one section: its lines are read in file order.
            current = nullptr;
            for (auto& section : script.sections_) {
                if (section.name == name) current = &section;
            }
            if (current == nullptr) {
                // Adding a section can move the others in memory, so `current` is taken anew right
                // after. No section is added anywhere else while `current` is in use.
                script.sections_.push_back(ScriptSection{name, {}});
                current = &script.sections_.back();
            }
        } else if (current == nullptr) {
            if (error != nullptr) *error = L"line " + std::to_wstring(number) + L" is outside any section";
            return std::nullopt;
        } else {
            // The key ends at the first blank and the rest is kept as written: "type 5=a b" gives
            // the key "type" and the rest "5=a b". A line without a blank is all key.
            const auto blank = line.find(L' ');
            current->lines.push_back(ScriptLine{line.substr(0, blank),
                                                blank == std::wstring::npos ? std::wstring() : line.substr(blank + 1),
                                                number});
        }
        if (end == utf8.size()) break;
    }
    return script;
}

std::optional<UiScript> UiScript::load(const std::filesystem::path& file, std::wstring* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error != nullptr) *error = L"cannot read " + file.wstring();
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), error);
}

const ScriptSection* UiScript::find(std::wstring_view name, int showing) const {
    // Searched in two passes so that a numbered section wins wherever it stands in the file: the
    // second showing of "Start" takes "[Start#2]" if there is one, else "[Start]". The pointer
    // returned belongs to this script's list.
    const std::wstring numbered = std::wstring(name) + L"#" + std::to_wstring(showing);
    for (const auto& section : sections_) {
        if (section.name == numbered) return &section;
    }
    for (const auto& section : sections_) {
        if (section.name == name) return &section;
    }
    return nullptr;
}

// ---- the user's state ----------------------------------------------------------------------

struct ScriptedUser::State {
    // Guards the fields below except `listener`, which install() and uninstall() change under the
    // slot's mutex. It is not recursive, so note() must not be called with it held.
    mutable std::mutex mutex;
    std::optional<UiScript> script;
    // How often each label has been shown since the script was set; this gives the number after
    // '#' in a section name.
    std::map<std::wstring, int> showings;
    // What one open page has used up of its section. The three positions advance independently:
    // presses by startPress, answers and folders by scriptValue.
    struct PageRun {
        const ScriptSection* section = nullptr;
        std::wstring label;
        std::size_t nextPress = 0;
        std::size_t nextAnswer = 0;
        std::size_t nextFolder = 0;
    };
    // An entry exists from a window's first showing until it is destroyed, also when no section
    // matches it.
    std::map<WindowHandle, PageRun> runs;
    // Answers given from C++, with a position of their own; nextScriptBox counts through the
    // script's "[boxes]" section instead.
    std::vector<int> boxAnswers;
    std::size_t nextBox = 0;
    std::size_t nextScriptBox = 0;
    // An empty element is an answer as well: the user cancels the browser.
    std::vector<std::optional<std::wstring>> folderAnswers;
    std::size_t nextFolder = 0;
    std::size_t nextScriptFolder = 0;
    std::vector<BoxRecord> boxes;
    std::vector<FolderRecord> folders;
    std::vector<std::wstring> log;
    int listener = 0;

    /// Keeps a line of log(); what the user could not do also goes to standard error, so an
    /// unattended run shows where its script went wrong.
    void note(std::wstring line, bool failed = false) {
        if (failed) {
            std::fprintf(stderr, "[scripted user] %s\n", toUtf8(line).c_str());
            std::fflush(stderr);
        }
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(std::move(line));
    }
};

namespace {

// The user and its state are set and cleared together under the mutex. The state is shared, so
// whoever fetched it can go on using it after an uninstall; `user` is a bare pointer that owns
// nothing.
struct Installed {
    std::mutex mutex;
    ScriptedUser* user = nullptr;
    std::shared_ptr<ScriptedUser::State> state;
};

Installed& installedSlot() {
    static Installed instance;
    return instance;
}

std::shared_ptr<ScriptedUser::State> installedState() {
    Installed& slot = installedSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.state;
}

// The next of `values` from `next` on; the last one repeats.
template <typename T>
std::optional<T> nextRepeating(const std::vector<T>& values, std::size_t& next) {
    // With the values 6 and 7, successive calls give 6, 7, 7, 7. `next` goes on counting past the
    // end and is clamped at each use. An empty list gives nothing and does not move `next`.
    if (values.empty()) return std::nullopt;
    const T& value = values[std::min(next, values.size() - 1)];
    ++next;
    return value;
}

std::wstring labelOf(const WindowState& page) {
    return page.name.empty() ? std::to_wstring(page.templateId) : page.name;
}

// The page the user looks at when a box or browser comes: the calling thread's active page,
// else the process's.
WindowHandle pageInFront() {
    // Handle 0 stands for no window, and thread id 0 asks for the whole process. The result can
    // still be 0 when no page is active at all.
    WindowHandle front = activeWindow(currentThreadId());
    return front != 0 ? front : activeWindow(0);
}

std::uint32_t keyOf(const std::wstring& name) {
    if (name == L"escape") return kKeyEscape;
    if (name == L"return" || name == L"enter") return kKeyReturn;
    if (name == L"space") return kKeySpace;
    // Base 0 accepts decimal and prefixed numbers, so "27" and "0x1B" are the same key. A name
    // that is neither known nor a number throws, which runLines reports as a line it cannot read.
    return static_cast<std::uint32_t>(std::stoul(name, nullptr, 0));
}

// "<id>=<text>" or "<id> <text>": the id and the text.
std::pair<int, std::wstring> idAndText(const std::wstring& rest) {
    // Cuts at whichever comes first, '=' or blank, so later ones stay in the text: "5=a=b" gives 5
    // and "a=b", and "5" alone gives an empty text. An id that is no number throws.
    const auto cut = rest.find_first_of(L"= ");
    const int id = std::stoi(rest.substr(0, cut));
    return {id, cut == std::wstring::npos ? std::wstring() : rest.substr(cut + 1)};
}

// What a log line shows of `text` typed into control `controlId` of the window: "********"
// for a password edit, so that a secret a script types reaches neither log() nor standard error.
std::wstring typedForLog(WindowHandle window, int controlId, const std::wstring& text) {
    const std::optional<WindowState> page = windowState(window);
    const ControlState* control = page ? page->control(controlId) : nullptr;
    // The class is checked along with the bit because the low style bits mean different things in
    // different window classes.
    const bool secret = control != nullptr && control->className == L"Edit" && (control->style & kEditPassword) != 0;
    return secret ? std::wstring(L"********") : text;
}

// The line as log() shows it (see typedForLog).
std::wstring lineForLog(WindowHandle window, const ScriptLine& line) {
    std::wstring rest = line.rest;
    if (line.key == L"type") {
        try {
            const auto [id, text] = idAndText(rest);
            // Put together again with '=', so "type 5 abc" is logged as "type 5=abc". Lines with
            // other keys keep their text unchanged.
            rest = std::to_wstring(id) + L"=" + typedForLog(window, id, text);
        } catch (const std::exception&) {
            // Not a line the user could carry out: it is shown as written.
        }
    }
    return line.key + (rest.empty() ? L"" : L" " + rest);
}

// Carries out one line of a press on the page's thread. False (with the reason) when the
// user could not do it; lines that are no action (answers, the tests' page library's keys)
// answer true and do nothing.
bool perform(Dialog& page, const ScriptLine& line, std::wstring& why) {
    const std::wstring& key = line.key;
    const std::wstring& rest = line.rest;
    using Tree = ModelAccess::TreeInput;
    // An empty callback: a script has nobody waiting for the moment of acceptance, unlike the C++
    // actions that go through act().
    const Accepted none;
    if (key == L"click") return ModelAccess::userClick(page, std::stoi(rest), none, why);
    if (key == L"type") {
        auto [id, text] = idAndText(rest);
        return ModelAccess::userType(page, id, std::move(text), none, why);
    }
    if (key == L"check" || key == L"uncheck") {
        auto [id, state] = idAndText(rest);
        // "check 5" sets state 1 and "check 5=2" sets state 2, while "uncheck" sets 0 whatever
        // follows the id.
        const int want = key == L"uncheck" ? 0 : state.empty() ? 1 : std::stoi(state);
        return ModelAccess::userCheck(page, id, want, none, why);
    }
    if (key == L"select") {
        // An '=' anywhere selects by text, with -1 in place of the index: "select 5=Blue". Without
        // one, "select 5 2" selects by index.
        const auto equals = rest.find(L'=');
        if (equals != std::wstring::npos) {
            const std::wstring text = rest.substr(equals + 1);
            return ModelAccess::userSelect(page, std::stoi(rest.substr(0, equals)), -1, &text, none, why);
        }
        auto [id, index] = idAndText(rest);
        return ModelAccess::userSelect(page, id, std::stoi(index), nullptr, none, why);
    }
    if (key == L"item") {
        std::wistringstream in(rest);
        // `checked` starts at 1 because the third number may be left out: "item 5 3" finds the
        // stream at its end and leaves the value alone, and "item 5 3 0" clears the item.
        int id = 0, index = 0, checked = 1;
        if (!(in >> id >> index)) throw std::invalid_argument("item");
        in >> checked;
        return ModelAccess::userCheckItem(page, id, index, checked != 0, none, why);
    }
    if (key == L"tree" || key == L"treeselect") {
        auto [id, path] = idAndText(rest);
        return ModelAccess::userTree(page, id, path, key == L"tree" ? Tree::StateIcon : Tree::Select, 0, none, why);
    }
    if (key == L"treekey") {
        auto [id, keyAndPath] = idAndText(rest);
        // The key ends at the first blank and the path may contain more of them: "treekey 5 space
        // A B" presses space on the path "A B".
        const auto cut = keyAndPath.find(L' ');
        if (cut == std::wstring::npos) throw std::invalid_argument("treekey");
        return ModelAccess::userTree(page, id, keyAndPath.substr(cut + 1), Tree::Key, keyOf(keyAndPath.substr(0, cut)),
                                     none, why);
    }
    if (key == L"row") {
        auto [id, row] = idAndText(rest);
        return ModelAccess::userRow(page, id, std::stoi(row), none, why);
    }
    if (key == L"link") {
        auto [id, address] = idAndText(rest);
        return ModelAccess::userLink(page, id, std::move(address), none, why);
    }
    if (key == L"close") return ModelAccess::userSysCommand(page, kSysCommandClose, none, why);
    if (key == L"move") {
        std::wistringstream in(rest);
        int left = 0, top = 0;
        if (!(in >> left >> top)) throw std::invalid_argument("move");
        return ModelAccess::userMove(page, left, top, none, why);
    }
    if (key == L"escape" || key == L"key") {
        // Key input comes through the thread's queue, behind what is queued already.
        const std::uint32_t virtualKey = key == L"escape" ? kKeyEscape : keyOf(rest);
        // True here means that the message was queued, not that the page has dealt with the key.
        return postThreadMessage(currentThreadId(), kMessageKeyDown, virtualKey, 0);
    }
    // Reached by keys that no branch above handles. runLines filters those out with isAction
    // before it calls this.
    return true;
}

// Must list the same keys that perform() handles. A key that is added there but not here is
// skipped by runLines and never carried out, without a word in the log.
bool isAction(const std::wstring& key) {
    static const std::wstring kActions[] = {L"click", L"type",      L"check", L"uncheck", L"select",
                                            L"item",  L"tree",      L"treeselect", L"treekey", L"row",
                                            L"link",  L"close",     L"escape", L"key", L"move"};
    return std::find(std::begin(kActions), std::end(kActions), key) != std::end(kActions);
}

// Runs the press's lines from `next` on, one per queued work item (invariant 2).
void runLines(std::shared_ptr<ScriptedUser::State> state, WindowHandle window, std::wstring label,
              std::shared_ptr<const std::vector<ScriptLine>> lines, std::size_t next) {
    // Lines that are no action are passed over here, so they take up no work item and leave no log
    // line. If only such lines remain, the press is over.
    for (; next < lines->size() && !isAction((*lines)[next].key); ++next) {
    }
    if (next >= lines->size()) return;
    // Looked up again for each line, since an earlier line or other work may have destroyed the
    // page in between. The rest of the press is then dropped after one log entry.
    Dialog* page = ModelAccess::page(window);
    if (page == nullptr) {
        state->note(label + L": the page is gone before line " + std::to_wstring((*lines)[next].lineNumber), true);
        return;
    }
    const ScriptLine& line = (*lines)[next];
    std::wstring why;
    bool done = false;
    try {
        // May take long to return: a line that opens a modal page stays in here until that page
        // ends. Unreadable numbers in the line arrive as exceptions and are logged like any other
        // failure.
        done = perform(*page, line, why);
    } catch (const std::exception&) {
        why = L"cannot read \"" + line.key + L" " + line.rest + L"\"";
    }
    state->note(label + L": " + lineForLog(window, line) + (done ? std::wstring() : L" -- not done: " + why),
                !done);
    // The next line is queued even when this one failed. Only the window handle goes along, never
    // `page`, because the page may be gone by the time the work runs.
    if (next + 1 < lines->size()) {
        (void)postWork(currentThreadId(), [state, window, label, lines, next] {
            runLines(state, window, label, lines, next + 1);
        });
    }
}

void startPress(const std::shared_ptr<ScriptedUser::State>& state, WindowHandle window, std::uint32_t threadId) {
    std::shared_ptr<const std::vector<ScriptLine>> lines;
    std::wstring label;
    {
        // Everything the press needs is copied in this block, and the lock is released before
        // note() and postWork are called, as note() takes the same mutex.
        std::lock_guard<std::mutex> lock(state->mutex);
        auto it = state->runs.find(window);
        // A page without a section is left alone silently; that is no failure of the script.
        if (it == state->runs.end() || it->second.section == nullptr) return;
        auto& run = it->second;
        label = run.label;
        // Happens when a page becomes ready for input more often than its section has presses.
        // With a single "then", the showing uses press 0, the first re-arming press 1, and the
        // second re-arming ends up here.
        if (run.nextPress >= run.section->pressCount()) {
            lines = nullptr;
        } else {
            // The lines are copied into a shared list that all work items of the press use, so
            // running them never goes back to the section.
            lines = std::make_shared<const std::vector<ScriptLine>>(run.section->press(run.nextPress++));
        }
    }
    if (!lines) {
        state->note(label + L": no press left", true);
        return;
    }
    (void)postWork(threadId, [state, window, label, lines] { runLines(state, window, label, lines, 0); });
}

void onModelEvent(const std::shared_ptr<ScriptedUser::State>& state, const ModelEvent& event) {
    switch (event.kind) {
        case ModelEvent::Kind::WindowShown: {
            // The model is asked before the state's mutex is taken. The page can already be gone
            // when the event is handled, and then nothing is counted.
            const std::optional<WindowState> page = windowState(event.window);
            if (!page) return;
            const std::wstring label = labelOf(*page);
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (state->runs.contains(event.window)) return;  // shown again after hiding
                // Counted from 1 and kept per label, so two windows with the same label share one
                // count: the first is showing 1, the second showing 2.
                const int showing = ++state->showings[label];
                const ScriptSection* section = nullptr;
                if (state->script) {
                    section = state->script->find(label, showing);
                    // A named page can also be addressed by its template id, but a section with
                    // its name comes first. For a page without a name the label already is the id,
                    // so a second search would find nothing new.
                    if (section == nullptr && !page->name.empty()) {
                        section = state->script->find(std::to_wstring(page->templateId), showing);
                    }
                }
                // Stored even when no section was found; otherwise hiding and showing the page
                // again would count as another showing.
                state->runs[event.window] = ScriptedUser::State::PageRun{section, label};
            }
            // Called outside the block above because startPress locks the same mutex.
            startPress(state, event.window, page->threadId);
            return;
        }
        case ModelEvent::Kind::ReadyForInput: startPress(state, event.window, event.threadId); return;
        case ModelEvent::Kind::WindowDestroyed: {
            // Without this, a handle used again for a new window would be taken for a page shown
            // again and get no press.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->runs.erase(event.window);
            return;
        }
        default: return;
    }
}

}  // namespace

// ---- installation --------------------------------------------------------------------------

ScriptedUser::ScriptedUser() : state_(std::make_shared<State>()) {}

// Uninstalling first keeps the slot from pointing at a destroyed user. The state itself may live
// on in queued work that shares it.
ScriptedUser::~ScriptedUser() { uninstall(); }

void ScriptedUser::install() {
    Installed& slot = installedSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Installing the same user twice must not register a second listener, or each event would
    // start two presses.
    if (slot.user == this) return;
    // Takes over from another user by removing its listener. That user's own uninstall() then does
    // nothing, as the slot no longer names it.
    if (slot.state) removeModelListener(std::exchange(slot.state->listener, 0));
    // The listener holds the state only weakly, so being registered does not keep it alive; an
    // event that comes after the last owner let go is ignored.
    std::weak_ptr<State> weak = state_;
    state_->listener = addModelListener([weak](const ModelEvent& event) {
        if (auto state = weak.lock()) onModelEvent(state, event);
    });
    slot.user = this;
    slot.state = state_;
}

void ScriptedUser::uninstall() {
    Installed& slot = installedSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // A user that was never installed, or was replaced by another, must not clear the slot of the
    // current one.
    if (slot.user != this) return;
    removeModelListener(std::exchange(state_->listener, 0));
    slot.user = nullptr;
    slot.state.reset();
}

ScriptedUser* ScriptedUser::installed() {
    Installed& slot = installedSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // The pointer is not owned by the caller and is good only as long as the user itself lives.
    return slot.user;
}

void ensureScriptedUser() {
    (void)activeWindow(0);  // the model and the slot are made first, so they outlive the user below
    (void)installedSlot();
    // Serialises callers on different threads, so the user is created, loaded and installed by one
    // of them at a time.
    static std::mutex mutex;
    static std::optional<ScriptedUser> fromEnvironment;
    static std::string loaded;  // the variable's value and the text the user was given
    const char* path = std::getenv(kUiScriptVariable);
    if (path == nullptr || *path == '\0') return;
    std::lock_guard<std::mutex> lock(mutex);
    ScriptedUser* current = ScriptedUser::installed();
    if (current != nullptr && (!fromEnvironment || current != &*fromEnvironment)) return;  // a test's own user
    // The file is read again each time, so a script that changed (or a variable that now names
    // another file) starts afresh, as the tests' page library does.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The path is part of the comparison, so pointing the variable at another file restarts the
    // script even when both files have the same text.
    const std::string now = std::string(path) + '\n' + text.str();
    if (!fromEnvironment) fromEnvironment.emplace();
    // With nothing changed the script goes on where it was: this runs before each box and folder
    // answer, and reloading would set the counts back every time.
    if (now != loaded) {
        // Remembered before the attempt to load, so a script that cannot be read is reported once
        // and not again at each call until it changes.
        loaded = now;
        std::wstring error;
        if (!in || !fromEnvironment->loadScriptText(text.str(), &error)) {
            std::fprintf(stderr, "[scripted user] %s: %s\n", path,
                         in ? toUtf8(error).c_str() : "the script cannot be read");
            std::fflush(stderr);
        }
    }
    // The user is installed even when its script failed to load. It then follows the script it had
    // before, if any.
    if (current == nullptr) fromEnvironment->install();
}

namespace {

// The user follows `script` from now on, its showings and script answers counted afresh.
bool useScript(ScriptedUser::State& state, std::optional<UiScript> script) {
    // A script that failed to load changes nothing: the one in use and its counts stay.
    if (!script) return false;
    std::lock_guard<std::mutex> lock(state.mutex);
    state.script = std::move(script);
    state.showings.clear();
    // Only the positions in the script's own sections go back to the start. nextBox and nextFolder
    // belong to the C++ answers and are reset by answerBoxes and answerFolders.
    state.nextScriptBox = 0;
    state.nextScriptFolder = 0;
    return true;
}

}  // namespace

bool ScriptedUser::loadScript(const std::filesystem::path& file, std::wstring* error) {
    return useScript(*state_, UiScript::load(file, error));
}

bool ScriptedUser::loadScriptText(std::string_view utf8, std::wstring* error) {
    return useScript(*state_, UiScript::parse(utf8, error));
}

void ScriptedUser::answerBoxes(std::vector<int> answers) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Replaces the whole list and starts at its first answer, dropping what was left of an earlier
    // one. These answers are used only where the script offers none.
    state_->boxAnswers = std::move(answers);
    state_->nextBox = 0;
}

void ScriptedUser::answerFolders(std::vector<std::optional<std::wstring>> folders) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->folderAnswers = std::move(folders);
    state_->nextFolder = 0;
}

// ---- boxes and folder browsers -----------------------------------------------------------

namespace {

// The answer lines of the page's section, else of the script's "[boxes]" section, else the
// C++ answers. Call with the state's lock held.
std::optional<std::wstring> scriptValue(ScriptedUser::State& state, WindowHandle front, std::wstring_view key,
                                        std::wstring_view globalSection, std::size_t ScriptedUser::State::PageRun::*pageNext,
                                        std::size_t& globalNext) {
    auto run = state.runs.find(front);
    // As the last value repeats, a section with even one line for this key answers for its page
    // every time, and the global section is not reached. `pageNext` picks the position to advance:
    // nextAnswer for boxes, nextFolder for browsers.
    if (run != state.runs.end() && run->second.section != nullptr) {
        if (auto value = nextRepeating(run->second.section->values(key), run->second.*pageNext)) return value;
    }
    if (state.script) {
        if (const ScriptSection* section = state.script->find(globalSection)) {
            if (auto value = nextRepeating(section->values(key), globalNext)) return value;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> scriptedBoxAnswer() {
    // Done first so that the very first box can already be answered from a script named in the
    // environment. Without an installed user there is no answer, and the caller must decide for
    // itself.
    ensureScriptedUser();
    auto state = installedState();
    if (!state) return std::nullopt;
    // Fetched before locking, so the model is not called while the state's mutex is held.
    const WindowHandle front = pageInFront();
    std::lock_guard<std::mutex> lock(state->mutex);
    if (auto value = scriptValue(*state, front, L"answer", L"boxes", &ScriptedUser::State::PageRun::nextAnswer,
                                 state->nextScriptBox)) {
        try {
            return std::stoi(*value);
        } catch (const std::exception&) {
            return std::nullopt;  // not a number: the box answers as without a script
        }
    }
    // The C++ answers come last, when neither the page's section nor "[boxes]" has an answer line.
    return nextRepeating(state->boxAnswers, state->nextBox);
}

void recordBox(std::string_view caption, std::string_view text, MessageBoxIcon icon,
               const std::vector<std::string>& buttons, int defaultButton, int answer) {
    auto state = installedState();
    // Boxes are recorded only while a user is installed; without one, neither a record nor an
    // event is made.
    if (!state) return;
    BoxRecord record;
    record.caption = fromUtf8(caption);
    record.text = fromUtf8(text);
    record.icon = icon;
    for (const auto& button : buttons) record.buttons.push_back(fromUtf8(button));
    record.defaultButton = defaultButton;
    record.answer = answer;
    record.over = pageInFront();
    if (auto page = windowState(record.over)) record.overName = labelOf(*page);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->boxes.push_back(std::move(record));
    }
    // Sent after the record is stored and the lock released, so a listener that calls boxes()
    // finds this box and does not block on the mutex.
    emitModelEvent(ModelEvent::Kind::BoxAsked, pageInFront());
}

// The outer optional says whether there is an answer, the inner one what it is. Nothing at all
// means the user has no answer; an answer with an empty inner value means the browser is
// cancelled.
std::optional<std::optional<std::wstring>> scriptedFolderAnswer() {
    ensureScriptedUser();
    auto state = installedState();
    if (!state) return std::nullopt;
    const WindowHandle front = pageInFront();
    std::lock_guard<std::mutex> lock(state->mutex);
    if (auto value = scriptValue(*state, front, L"folder", L"folders", &ScriptedUser::State::PageRun::nextFolder,
                                 state->nextScriptFolder)) {
        return *value == L"cancel" ? std::optional<std::wstring>() : std::optional<std::wstring>(*value);
    }
    // An empty element of folderAnswers is still returned as an answer, a cancel, because only the
    // outer level is unwrapped here.
    if (auto given = nextRepeating(state->folderAnswers, state->nextFolder)) return *given;
    return std::nullopt;
}

void recordFolder(const std::wstring& title, const std::wstring& startFolder, std::uint32_t flags,
                  const std::optional<std::wstring>& answer) {
    auto state = installedState();
    if (!state) return;
    // Taken once, so the record and the event name the same page even if another one becomes
    // active in between.
    const WindowHandle front = pageInFront();
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->folders.push_back(FolderRecord{title, startFolder, flags, answer, front});
    }
    emitModelEvent(ModelEvent::Kind::FolderAsked, front);
}

// ---- observations --------------------------------------------------------------------------

std::vector<WindowState> ScriptedUser::shown() const {
    std::vector<WindowState> out;
    // windows() hands out a list of its own, so its elements can be moved into the result without
    // touching the model.
    for (auto& page : windows()) {
        if (page.visible) out.push_back(std::move(page));
    }
    return out;
}

std::optional<WindowState> ScriptedUser::active() const { return windowState(activeWindow(0)); }

std::optional<WindowState> ScriptedUser::find(std::wstring_view page) const {
    std::vector<WindowState> all = windows();
    // Goes from the back, so of several matching pages the one latest in the list is taken. Pages
    // that are not visible are found too, and "102" matches a page with template id 102 whatever
    // its name.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->name == page || std::to_wstring(it->templateId) == page) return std::move(*it);
    }
    return std::nullopt;
}

bool ScriptedUser::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Tested before the deadline, so the condition runs at least once even with a zero
        // timeout. It runs on the calling thread about every 2 ms and should be cheap and free of
        // lasting effects.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool ScriptedUser::waitForActive(std::wstring_view page, std::chrono::milliseconds timeout) const {
    return waitFor(
        [&] {
            auto front = active();
            return front && (front->name == page || std::to_wstring(front->templateId) == page);
        },
        timeout);
}

std::vector<BoxRecord> ScriptedUser::boxes() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->boxes;
}

std::vector<FolderRecord> ScriptedUser::folders() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->folders;
}

std::vector<std::wstring> ScriptedUser::log() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->log;
}

bool ScriptedUser::settle(std::chrono::milliseconds timeout) const {
    std::vector<std::uint32_t> threads;
    for (const auto& page : windows()) {
        // Several pages can share a thread, and each thread is waited for once.
        if (std::find(threads.begin(), threads.end(), page.threadId) == threads.end()) threads.push_back(page.threadId);
    }
    bool idle = true;
    // The wait stands before `&& idle` so that it still happens after another thread timed out.
    // The timeout applies to each thread: with three threads, 1000 ms can become 3000 ms. Without
    // pages the result is true.
    for (std::uint32_t thread : threads) idle = waitUntilIdle(thread, timeout) && idle;
    return idle;
}

// ---- actions -------------------------------------------------------------------------------

namespace {

using Action = std::function<bool(Dialog&, const Accepted&, std::wstring&)>;

// Carries out `action` on the active page's thread and waits until that thread is idle. True
// when the action was accepted (a modal page it opened may still be waiting for the user).
bool act(ScriptedUser::State& state, const std::wstring& what, Action action) {
    const WindowHandle window = activeWindow(0);
    const std::optional<WindowState> page = windowState(window);
    if (!page) {
        state.note(what + L" -- not done: no page is shown", true);
        return false;
    }
    // Shared between the caller and the queued work, because a modal page can keep the action
    // running after the caller has stopped waiting and returned.
    struct Outcome {
        std::mutex mutex;
        bool accepted = false;
        bool finished = false;
        bool done = false;
        // Remains the reason when the work never ran or did not finish, since it is replaced only
        // after an action that failed.
        std::wstring why = L"the page's thread did not take it";
    };
    auto outcome = std::make_shared<Outcome>();
    const bool posted = postWork(page->threadId, [window, outcome, action = std::move(action)] {
        Dialog* target = ModelAccess::page(window);
        std::wstring why = L"the page is gone";
        bool done = false;
        if (target != nullptr) {
            // Runs without the outcome's lock, which the acceptance callback takes itself.
            // `accepted` is thus visible to the caller while the action is still going on.
            done = action(*target, [outcome] {
                std::lock_guard<std::mutex> lock(outcome->mutex);
                outcome->accepted = true;
            }, why);
        }
        std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->finished = true;
        outcome->done = done;
        if (!done) outcome->why = why;
    });
    if (posted) (void)waitUntilIdle(page->threadId);
    bool ok = false;
    std::wstring why;
    {
        std::lock_guard<std::mutex> lock(outcome->mutex);
        // A finished action reports its own result. An unfinished one counts as done if it was
        // accepted: a click that opens a modal page has not returned yet, but the click was taken.
        ok = outcome->finished ? outcome->done : outcome->accepted;
        why = outcome->why;
    }
    state.note(labelOf(*page) + L": " + what + (ok ? std::wstring() : L" -- not done: " + why), !ok);
    return ok;
}

}  // namespace

bool ScriptedUser::click(int controlId) {
    return act(*state_, L"click " + std::to_wstring(controlId), [controlId](Dialog& page, const Accepted& a, std::wstring& why) {
        return ModelAccess::userClick(page, controlId, a, why);
    });
}

bool ScriptedUser::type(int controlId, std::wstring text) {
    // Built before `text` is moved into the action below, with the text masked if the control is a
    // password edit.
    const std::wstring what = L"type " + std::to_wstring(controlId) + L"=" + typedForLog(activeWindow(0), controlId, text);
    return act(*state_, what, [controlId, text = std::move(text)](Dialog& page, const Accepted& a, std::wstring& why) {
        return ModelAccess::userType(page, controlId, text, a, why);
    });
}

bool ScriptedUser::check(int controlId, int state) {
    return act(*state_, L"check " + std::to_wstring(controlId) + L" " + std::to_wstring(state),
               [controlId, state](Dialog& page, const Accepted& a, std::wstring& why) {
                   return ModelAccess::userCheck(page, controlId, state, a, why);
               });
}

bool ScriptedUser::select(int controlId, int index) {
    return act(*state_, L"select " + std::to_wstring(controlId) + L" " + std::to_wstring(index),
               [controlId, index](Dialog& page, const Accepted& a, std::wstring& why) {
                   return ModelAccess::userSelect(page, controlId, index, nullptr, a, why);
               });
}

bool ScriptedUser::selectText(int controlId, std::wstring_view text) {
    // An own copy, since the work may still be queued or running after the caller's text is gone.
    // The action passes a pointer to this captured copy, with -1 for the unused index.
    std::wstring wanted(text);
    return act(*state_, L"select " + std::to_wstring(controlId) + L"=" + wanted,
               [controlId, wanted](Dialog& page, const Accepted& a, std::wstring& why) {
                   return ModelAccess::userSelect(page, controlId, -1, &wanted, a, why);
               });
}

bool ScriptedUser::checkItem(int controlId, int index, bool checked) {
    return act(*state_,
               L"item " + std::to_wstring(controlId) + L" " + std::to_wstring(index) + (checked ? L" 1" : L" 0"),
               [controlId, index, checked](Dialog& page, const Accepted& a, std::wstring& why) {
                   return ModelAccess::userCheckItem(page, controlId, index, checked, a, why);
               });
}

bool ScriptedUser::clickStateIcon(int controlId, std::wstring_view itemPath) {
    // Copied for the same reason as in selectText: the view need not outlive the queued work.
    std::wstring path(itemPath);
    return act(*state_, L"tree " + std::to_wstring(controlId) + L" " + path,
               [controlId, path](Dialog& page, const Accepted& a, std::wstring& why) {
                   return ModelAccess::userTree(page, controlId, path, ModelAccess::TreeInput::StateIcon, 0, a, why);
               });
}

bool ScriptedUser::selectTreeItem(int controlId, std::wstring_view itemPath) {
    std::wstring path(itemPath);
    return act(*state_, L"treeselect " + std::to_wstring(controlId) + L" " + path,
               [controlId, path](Dialog& page, const Accepted& a, std::wstring& why) {
                   return ModelAccess::userTree(page, controlId, path, ModelAccess::TreeInput::Select, 0, a, why);
               });
}

bool ScriptedUser::treeKey(int controlId, std::wstring_view itemPath, std::uint32_t virtualKey) {
    std::wstring path(itemPath);
    // The key is logged as a decimal number, a form that keyOf also reads, so the logged line can
    // be used in a script.
    return act(*state_, L"treekey " + std::to_wstring(controlId) + L" " + std::to_wstring(virtualKey) + L" " + path,
               [controlId, path, virtualKey](Dialog& page, const Accepted& a, std::wstring& why) {
                   return ModelAccess::userTree(page, controlId, path, ModelAccess::TreeInput::Key, virtualKey, a, why);
               });
}

bool ScriptedUser::clickRow(int controlId, int row) {
    return act(*state_, L"row " + std::to_wstring(controlId) + L" " + std::to_wstring(row),
               [controlId, row](Dialog& page, const Accepted& a, std::wstring& why) {
                   return ModelAccess::userRow(page, controlId, row, a, why);
               });
}

bool ScriptedUser::followLink(int controlId, std::wstring address) {
    const std::wstring what = L"link " + std::to_wstring(controlId) + L" " + address;
    return act(*state_, what, [controlId, address = std::move(address)](Dialog& page, const Accepted& a, std::wstring& why) {
        return ModelAccess::userLink(page, controlId, address, a, why);
    });
}

bool ScriptedUser::close() {
    return act(*state_, L"close", [](Dialog& page, const Accepted& a, std::wstring& why) {
        // The same system command as the script's "close" line, so both ways of closing take one
        // path through the model.
        return ModelAccess::userSysCommand(page, kSysCommandClose, a, why);
    });
}

bool ScriptedUser::move(int left, int top) {
    return act(*state_, L"move " + std::to_wstring(left) + L" " + std::to_wstring(top),
               [left, top](Dialog& page, const Accepted& a, std::wstring& why) {
                   return ModelAccess::userMove(page, left, top, a, why);
               });
}

bool ScriptedUser::key(std::uint32_t virtualKey) {
    const std::optional<WindowState> page = windowState(activeWindow(0));
    const std::wstring what = L"key " + std::to_wstring(virtualKey);
    if (!page) {
        state_->note(what + L" -- not done: no page is shown", true);
        return false;
    }
    // Posted as a message instead of run through act(), so the key goes through the thread's
    // queue. The result tells only whether it was queued; how the page reacted has to be observed
    // separately.
    const bool posted = postThreadMessage(page->threadId, kMessageKeyDown, virtualKey, 0);
    if (posted) (void)waitUntilIdle(page->threadId);
    state_->note(labelOf(*page) + L": " + what + (posted ? L"" : L" -- not done: the page's thread has no queue"),
                 !posted);
    return posted;
}

bool ScriptedUser::escape() { return key(kKeyEscape); }

}  // namespace platform::ui
