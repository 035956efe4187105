// ScriptedUser.h — the user of the page model (PageModel.h) in tests and unattended runs: it
// clicks, types, checks, selects, presses Escape, closes pages, answers message boxes
// (MessageBox.h) and folder browsers (FolderBrowser.h), and tells what is shown. A test drives
// it through the C++ calls below; a whole run follows the script file named by the variable
// ZAVREL_UI_SCRIPT (the format is in docs/platform.md, "The UI script"; UiScript below reads it).
//
// The installed user is process-wide: at most one at a time answers boxes and browsers and
// reacts to pages shown. Without an installed user, a page shown, box asked or browser opened
// installs the user of ZAVREL_UI_SCRIPT when that is set; that user reads the file again each
// time and starts afresh (showings counted from 1) when its text or name changed. Without
// either, boxes answer their default (or ZAVREL_MESSAGE_BOX_ANSWER) and browsers are cancelled.
//
// Acting: every action goes to the active page (activeWindow: the innermost modal page, else
// the page shown last), is carried out on that page's thread as the system would carry out the
// user's input, and the call returns once that thread is idle again (waitUntilIdle), or a modal
// page opened by the action waits for the user. An action a person could not do (no page, a
// missing, hidden or disabled control, a page under a modal one, Close greyed or removed) does
// nothing and answers false; the reason is kept in log().
#pragma once

#include <platform/MessageBox.h>
#include <platform/PageModel.h>
#include <platform/PlatformExport.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

/// The variable naming the script file of a whole run.
inline constexpr const char* kUiScriptVariable = "ZAVREL_UI_SCRIPT";

/// One line of a script: the key word and the rest of the line (after one blank).
struct ScriptLine {
    std::wstring key;
    std::wstring rest;
    int lineNumber = 0;
};

/// One section of a script: its lines in order. `then` lines split it into presses: the lines
/// before the first `then` are press 0.
struct ScriptSection {
    std::wstring name;  ///< as written between the brackets
    std::vector<ScriptLine> lines;
    /// The lines of press n (without the `then` lines); empty past the last press.
    std::vector<ScriptLine> press(std::size_t n) const;
    std::size_t pressCount() const;
    /// The rest of every line with that key, in order (e.g. "answer").
    std::vector<std::wstring> values(std::wstring_view key) const;
};

/// A script file: sections "[name]" of "key rest" lines; "#" starts a comment line. Both the
/// scripted user and the tests' page library read this one format; each takes the keys it
/// knows and leaves the others.
class PLATFORM_API UiScript {
public:
    /// Reads UTF-8 text; a line outside any section is an error (message with its number).
    [[nodiscard]] static std::optional<UiScript> parse(std::string_view utf8, std::wstring* error = nullptr);
    [[nodiscard]] static std::optional<UiScript> load(const std::filesystem::path& file, std::wstring* error = nullptr);
    /// The section for the n-th showing (from 1) of a page: "[<name>#<n>]" when the script has
    /// one, else "[<name>]"; null when neither.
    const ScriptSection* find(std::wstring_view name, int showing = 1) const;
    const std::vector<ScriptSection>& sections() const { return sections_; }

private:
    std::vector<ScriptSection> sections_;
};

/// A message box as the user met it.
struct BoxRecord {
    std::wstring caption;
    std::wstring text;
    MessageBoxIcon icon = MessageBoxIcon::None;
    std::vector<std::wstring> buttons;
    int defaultButton = 0;
    int answer = 0;                   ///< the index pressed, -1 closed
    WindowHandle over = 0;            ///< the active page when it was asked, 0 none
    std::wstring overName;
};

/// A folder browser as the user met it.
struct FolderRecord {
    std::wstring title;
    std::wstring startFolder;
    std::uint32_t flags = 0;
    std::optional<std::wstring> answer;  ///< nothing: cancelled
    WindowHandle over = 0;
};

class PLATFORM_API ScriptedUser {
public:
    ScriptedUser();
    /// Uninstalls the user when it is the installed one.
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    /// Makes this the process's user (replacing any other); uninstall gives the place up.
    void install();
    void uninstall();
    /// The installed user, or null.
    static ScriptedUser* installed();

    /// Reactions from a script: each page shown gets the first press of its section, a page
    /// re-armed (greyed and ungreyed again) the next one. False, keeping the old script, on a
    /// format error.
    [[nodiscard]] bool loadScript(const std::filesystem::path& file, std::wstring* error = nullptr);
    [[nodiscard]] bool loadScriptText(std::string_view utf8, std::wstring* error = nullptr);

    /// Answers for boxes and browsers that no script section answers, in order; the last box
    /// answer repeats; none left: the box's default, the browser cancelled.
    void answerBoxes(std::vector<int> answers);
    void answerFolders(std::vector<std::optional<std::wstring>> folders);

    // Observations (any thread).
    /// The visible pages, oldest first.
    std::vector<WindowState> shown() const;
    /// The page that takes input, or nothing.
    std::optional<WindowState> active() const;
    /// A page by name or template id (decimal), the newest first; nothing when none exists.
    std::optional<WindowState> find(std::wstring_view page) const;
    /// Waits until `condition` holds, checking after each model change; false on time-out.
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    /// Waits until the page (name or template id) is the active one.
    bool waitForActive(std::wstring_view page, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    std::vector<BoxRecord> boxes() const;
    std::vector<FolderRecord> folders() const;
    /// What the user did and what it could not do, one line each.
    std::vector<std::wstring> log() const;

    // Actions on the active page (see the file's head).
    [[nodiscard]] bool click(int controlId);
    /// Replaces an edit's (or combo box's edit part's) text, as typing over it does.
    [[nodiscard]] bool type(int controlId, std::wstring text);
    /// Clicks a check box or radio button until its check is `state` (radio: only 1).
    [[nodiscard]] bool check(int controlId, int state = 1);
    /// Selects a list box or combo box item, by index or by its text.
    [[nodiscard]] bool select(int controlId, int index);
    [[nodiscard]] bool selectText(int controlId, std::wstring_view text);
    /// Clicks a check list item's box (refused on a disabled item) until its check is `checked`.
    [[nodiscard]] bool checkItem(int controlId, int index, bool checked);
    /// A tree item by its path of texts from the top, joined by "\": clicks its state icon,
    /// selects it, or presses a key on it (the item is selected first).
    [[nodiscard]] bool clickStateIcon(int controlId, std::wstring_view itemPath);
    [[nodiscard]] bool selectTreeItem(int controlId, std::wstring_view itemPath);
    [[nodiscard]] bool treeKey(int controlId, std::wstring_view itemPath, std::uint32_t virtualKey);
    /// Clicks a list view row.
    [[nodiscard]] bool clickRow(int controlId, int row);
    /// Clicks a link inside the page a browser shows.
    [[nodiscard]] bool followLink(int controlId, std::wstring address);
    /// Presses a key (posted to the page's thread as the system posts key input).
    [[nodiscard]] bool key(std::uint32_t virtualKey);
    [[nodiscard]] bool escape();
    /// The system menu's Close.
    [[nodiscard]] bool close();
    /// Drags the page's window to a screen position (its top-left corner).
    [[nodiscard]] bool move(int left, int top);
    /// Waits until every UI thread with a page is idle.
    bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    /// The user's own data.
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform::ui
