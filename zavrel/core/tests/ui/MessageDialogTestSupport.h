// MessageDialogTestSupport.h — a temporary machine for the message dialog tests: the
// installer log kept in three files at the levels Error, Warn and Info, so each line's level
// can be read back, a French UI text file with a string resolver over it, and a scripted
// message box user.
#pragma once

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <zavrel/core/uitext/StringLibrary.h>
#include <zavrel/core/uitext/StringResolver.h>

#include <platform/MessageBox.h>

#include <zavrel/shared/InstallLog.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace msgdlgtest {

enum class Level { Error, Warn, Info };

/// One logged line: its level and its text without time and level marker.
struct Entry {
    Level level;
    std::string text;
    bool operator==(const Entry&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Entry& e) {
    const char* names[] = {"Error", "Warn", "Info"};
    return out << names[static_cast<int>(e.level)] << " \"" << e.text << "\"";
}

/// The machine of one test: a system root, the leveled log files and the resolver.
class MessageDialogMachine {
public:
    MessageDialogMachine() {
        InstallLog::close();
        std::filesystem::create_directories(root_.path() / "drives/c/logs");
        InstallLog::AddFileLogTarget(L"C:\\logs\\error.log", false, L"C:\\logs\\", InstallLog::LogLevel::Error);
        InstallLog::AddFileLogTarget(L"C:\\logs\\warn.log", false, L"C:\\logs\\", InstallLog::LogLevel::Warn);
        InstallLog::AddFileLogTarget(L"C:\\logs\\info.log", false, L"C:\\logs\\", InstallLog::LogLevel::Info);
        testsupport::writeFile(root_.path() / "drives/c/ui/engine.lang_fr.uitext.xml", kFrenchTexts);
        resolver_ = std::make_shared<BasicStringResolver>(
            std::make_shared<BasicStringLibrary>(L"C:\\ui\\engine.lang_fr.uitext.xml", L"fr"));
        clear();
    }
    ~MessageDialogMachine() { InstallLog::close(); }
    MessageDialogMachine(const MessageDialogMachine&) = delete;
    MessageDialogMachine& operator=(const MessageDialogMachine&) = delete;

    const std::shared_ptr<IStringResolver>& resolver() const { return resolver_; }

    /// The lines logged since construction or the last clear, in order, with their levels.
    std::vector<Entry> entries() const {
        // Each file is read from where it stood at the last clear: two lines with the same
        // text logged in the same millisecond would otherwise pair across clears.
        const auto errors = lines("error.log", skipErrors_);
        const auto warnings = lines("warn.log", skipWarnings_);
        const auto all = lines("info.log", skip_);
        std::vector<Entry> result;
        std::size_t e = 0, w = 0;
        // The Error file's lines are a subsequence of the Warn file's, which are one of the
        // Info file's; a line's level is the narrowest file that holds it.
        for (std::size_t i = 0; i < all.size(); ++i) {
            Level level = Level::Info;
            if (w < warnings.size() && warnings[w] == all[i]) {
                ++w;
                level = Level::Warn;
                if (e < errors.size() && errors[e] == all[i]) {
                    ++e;
                    level = Level::Error;
                }
            }
            result.push_back({level, withoutPrefix(all[i])});
        }
        return result;
    }
    /// Forgets what was logged so far.
    void clear() {
        skipErrors_ = lines("error.log").size();
        skipWarnings_ = lines("warn.log").size();
        skip_ = lines("info.log").size();
    }

private:
    static constexpr const char* kFrenchTexts =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<uitext>\n  <language langcode=\"fr\"/>\n  <context>\n"
        "    <string id=\"Ok\" value=\"D'accord\"/>\n"
        "    <string id=\"Yes\" value=\"Oui\"/>\n"
        "    <string id=\"No\" value=\"Non\"/>\n"
        "    <string id=\"Cancel\" value=\"Annuler\"/>\n"
        "    <string id=\"FatalError\" value=\"Erreur irrécupérable\"/>\n"
        "    <string id=\"ResumeTitle\" value=\"Reprise\"/>\n"
        "    <string id=\"ResumeText\" value=\"Reprendre l'installation ?\"/>\n"
        "  </context>\n</uitext>\n";

    std::vector<std::string> lines(const char* file, std::size_t skip = 0) const {
        std::istringstream in(testsupport::readFile(root_.path() / "drives/c/logs" / file));
        std::vector<std::string> result;
        std::size_t index = 0;
        for (std::string line; std::getline(in, line); ++index) {
            if (index < skip) continue;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            result.push_back(line);
        }
        return result;
    }
    // "12:34:56.789 Error: text" -> "text"
    static std::string withoutPrefix(const std::string& line) {
        std::string text = line.substr(std::min(line.size(), line.find(' ') + 1));
        if (text.rfind("Error: ", 0) == 0) text.erase(0, 7);
        return text;
    }

    testsupport::TempSystemRoot root_;
    std::shared_ptr<IStringResolver> resolver_;
    std::size_t skipErrors_ = 0;
    std::size_t skipWarnings_ = 0;
    std::size_t skip_ = 0;
};

/// The message box's scripted user in its scope (null: nobody is there).
class ScriptedUser : public testsupport::ScopedEnvironmentVariable {
public:
    explicit ScriptedUser(const char* answer)
        : ScopedEnvironmentVariable(platform::kMessageBoxAnswerVariable, answer) {}
};

}  // namespace msgdlgtest
