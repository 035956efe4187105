// FolderBrowser.cpp — the folder browser: written to standard error and answered by the
// scripted user, else by the person at an attached renderer (Renderer.h); a cancel when nobody
// answers.
#include "pages/ModelInternal.h"

#include <platform/FolderBrowser.h>
#include <platform/Renderer.h>
#include <platform/Utf8.h>

#include <cstdio>

namespace platform::ui {

std::optional<std::wstring> browseForFolder(const std::wstring& title, const std::wstring& startFolder,
                                            std::uint32_t flags) {
    std::optional<std::wstring> answer;
    if (auto scripted = scriptedFolderAnswer()) {
        answer = std::move(*scripted);
    } else if (auto presenter = boxPresenter()) {
        answer = presenter->browseForFolder(title, startFolder, flags);
    }
    recordFolder(title, startFolder, flags, answer);
    std::fprintf(stderr, "[folder browser] %s (from %s, flags 0x%x): %s\n", toUtf8(title).c_str(),
                 toUtf8(startFolder).c_str(), flags, answer ? toUtf8(*answer).c_str() : "cancelled");
    std::fflush(stderr);
    return answer;
}

}  // namespace platform::ui
