// BootstrapLog.cpp — setupexe.log: time-stamped lines, CR LF, UTF-8.
#include <zavrel/tools/setup/BootstrapLog.h>

#include <zavrel/tools/setup/FolderUtil.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace setuptool {

namespace {

// Gives up after this many names taken in one second; no machine starts that many runs at once.
constexpr int kMaxLogFolderSuffix = 1000;

std::tm localNow(int* milliseconds) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    if (milliseconds != nullptr)
        *milliseconds = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return local;
}

std::wstring timeStampName() {
    const std::tm t = localNow(nullptr);
    wchar_t text[64];
    std::swprintf(text, 64, L"%04d.%02d.%02d.%02d.%02d.%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return text;
}

}  // namespace

BootstrapLog::~BootstrapLog() { close(); }

std::wstring BootstrapLog::open() {
    const std::wstring base = AddTrailingBackslash(GetTempFolder(*this)) + timeStampName();
    // The name is taken only by creating the folder, so two runs in one second never share it.
    // The folder is the user's alone: the engine logs into it and copies the install root's
    // manifest there at the end of the run, which it does only into a private folder.
    std::wstring folder = base;
    for (int suffix = 2; suffix <= kMaxLogFolderSuffix; ++suffix) {
        const auto result = CreateNewFolder(folder, L"OpenLogFile", FolderAccess::OwnerOnly, *this);
        if (result != NewFolderResult::AlreadyExists) break;
        folder = base + L"_" + std::to_wstring(suffix);
    }
    const std::wstring file = folder + L"\\" + kLogFileName;
    // A new file only: the folder is this run's, and no earlier log is ever replaced.
    const int fd = ::open(platform::toHostPath(file).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        file_ = ::fdopen(fd, "wb");
        if (file_ == nullptr) ::close(fd);
    }
    line(L"Opened log file: " + file);
    return folder;
}

void BootstrapLog::line(const std::wstring& text) {
    if (file_ == nullptr) return;
    int milliseconds = 0;
    const std::tm t = localNow(&milliseconds);
    std::fprintf(file_, "%02d:%02d:%02d.%03d %s\r\n", t.tm_hour, t.tm_min, t.tm_sec, milliseconds,
                 platform::toUtf8(text).c_str());
    std::fflush(file_);
}

void BootstrapLog::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace setuptool
