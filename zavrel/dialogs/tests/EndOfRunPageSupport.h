// EndOfRunPageSupport.h — what the tests of the end-of-run pages share: the page machine with
// the installer log writing below a folder whose name is not ASCII (its consolidated error log
// beside it), a keyword file that collects "ERROR" lines and the DFO upload's failure, and the
// UI texts of the pages as "<key> text".
#pragma once

#include "PageTestSupport.h"

#include <zavrel/shared/InstallLog.h>

#include <platform/Utf8.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

namespace endofrun {

/// The log folder: a name that only the whole wide path names.
inline const std::wstring kLogFolder = L"C:\\Журнал ☃\\";

class EndOfRunPages : public ::testing::Test {
protected:
    EndOfRunPages() {
        testsupport::writeFile(Drive() / "engine" / "KeywordsToMine.config",
                               "<?xml version=\"1.0\"?>\n<ErrorTextList>\n"
                               "  <ErrorText Value=\"ERROR\"/>\n  <ErrorText Value=\"UploadDFO Failed\"/>\n"
                               "</ErrorTextList>\n");
        std::filesystem::create_directories(LogFolder());
        InstallLog::AddFileLogTarget(kLogFolder + L"zavrel.log", false, L"C:\\engine\\", InstallLog::LogLevel::Info);
        InstallLog::Info("the keyword file is read with this line");
    }

    std::filesystem::path Drive() const { return machine.root.path() / "drives" / "c"; }
    std::filesystem::path LogFolder() const { return Drive() / platform::toUtf8(L"Журнал ☃"); }
    std::string ConsolidatedLog() const { return testsupport::readFile(LogFolder() / "ErrorsAndWarnings.log"); }

    /// Every key as "<key> text" ("#<key>#" for FormatString).
    void AddTexts(std::initializer_list<const wchar_t*> keys) {
        for (const wchar_t* key : keys) machine.context->texts[L"#" + std::wstring(key) + L"#"] = Text(key);
    }
    static std::wstring Text(const std::wstring& key) { return key + L" text"; }

    /// Makes the page through GetSharedDialog and shows it as the engine does.
    std::unique_ptr<PageRequest> Open(const std::wstring& dialogId) {
        page = machine.Make(dialogId);
        if (page == nullptr) return nullptr;
        return machine.Show(page);
    }
    platform::ui::WindowState State() const { return pagetest::PageMachine::State(page); }
    /// The control of that id; a failure (and an exception) when the page has none.
    static const platform::ui::ControlState& Control(const platform::ui::WindowState& state, int id) {
        for (const auto& control : state.controls) {
            if (control.id == id) return control;
        }
        ADD_FAILURE() << "no control " << id;
        throw std::runtime_error("no control " + std::to_string(id));
    }
    static bool HasControl(const platform::ui::WindowState& state, int id) {
        for (const auto& control : state.controls) {
            if (control.id == id) return true;
        }
        return false;
    }
    void Close() {
        if (page != nullptr) {
            EXPECT_TRUE(machine.Send(PageRequestKind::kClose, page));
        }
        page.reset();
    }

    pagetest::PageMachine machine;
    std::shared_ptr<IMFCDialog> page;
};

/// How often `needle` occurs in `text`.
inline int CountOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

}  // namespace endofrun
