// ConsolidatedErrorLog.cpp — the consolidated error file, the keyword file and the end-of-run
// scan that rewrites the consolidated error file from the listed log files.
//
// State of the keyword lists (one per process):
//   Unread  -> no keyword file found yet; every message tests for it while a file target
//              exists. The folder is watched (inotify) from before each look-up, so while
//              nothing that could be the file was made or renamed in it (entries of other
//              names pass) and the folder itself stayed, a message costs one non-blocking look
//              at the watch; where no watch can be made, one stat of the folder while it has
//              not changed since the last miss. Within a line run of one thread
//              (InstallLog::LineRun) only the run's first message tests.
//   Reading -> one thread loads the file. Messages that the load itself logs (on that thread)
//              and messages of other threads meanwhile do not start another load.
//   Read    -> the file was found and loaded, or found and could not be loaded. Either way it
//              is never read again in this process, so a broken keyword file costs one load,
//              not one per message, and entries are never added twice.
// The lists are only appended to while Reading, under `listsMutex`, and read under it.
#include "ConsolidatedErrorLog.h"

#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>
#include <zavrel/shared/XmlHelpers.h>

#include <platform/HostPath.h>
#include <platform/RegularFile.h>

#include <Poco/String.h>

#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <string>
#include <vector>

namespace morvane {
namespace {

constexpr const char* kKeywordFileName = "KeywordsToMine.config";
constexpr const char* kDfoFailureText = "UploadDFO Failed";
constexpr const char* kLineEnd = "\r\n";  // the file is Windows text whatever the host
constexpr std::size_t kScanChunkBytes = 1u << 20;  // what the end-of-run scan reads at a time

enum class KeywordState { Unread, Reading, Read };

struct Paths {
    std::string consolidatedErrorPath;
    std::string keywordFolder;
    std::string logPath;
};

struct Lists {
    std::vector<std::string> errorTexts;
    std::vector<std::string> files;
};

// A keyword file that was not there: the folder it was looked for in and the folder's
// modification time then. Until the folder changes the file cannot have appeared, so a message
// costs one stat of the folder instead of a full (case-insensitive) look-up of the file.
struct KeywordMiss {
    std::string keywordFolder;           // the text it was looked up with
    std::filesystem::path hostFolder;    // the mapped folder that would hold the file
    std::filesystem::file_time_type folderTime{};
};

// Whether an event of the keyword folder's watch may mean that the keyword file is there now:
// anything but an entry of another name made or moved in. A name is another one when it is
// ASCII and differs from the file's name in more than the case of A-Z; names with other
// characters count as the file's (the folder is looked up with Unicode case folding).
bool mayBringKeywordFile(const inotify_event& event) {
    if ((event.mask & (IN_CREATE | IN_MOVED_TO)) == 0 || event.len == 0) return true;
    const std::string name(event.name);  // zero-padded to `len`
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return true;
    return Poco::icompare(name, kKeywordFileName) == 0;
}

// A watch of the folder that would hold the keyword file. Made before the look-up that misses,
// so a file made at any later time leaves an event: until an event arrives the file cannot
// have appeared. Any event (a file made or renamed in, the folder itself moved or removed,
// a lost event queue) means the folder is looked up again with a fresh watch.
class FolderWatch {
public:
    FolderWatch() = default;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch() { reset(); }

    /// Watches `folder`; false (and no watch) when the folder cannot be watched.
    bool watch(const std::filesystem::path& folder) {
        reset();
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) return false;
        constexpr std::uint32_t kEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        if (inotify_add_watch(fd_, folder.c_str(), kEvents) < 0) {
            reset();
            return false;
        }
        return true;
    }
    bool active() const { return fd_ >= 0; }
    /// True when nothing happened in the folder since the watch was made that could have
    /// brought the keyword file: events that name another entry made or moved in (the logs of
    /// the actions land in this folder, one or more per action) are taken off the queue and
    /// the watch stays. Never blocks.
    bool quiet() {
        if (fd_ < 0) return false;
        // Asks how many bytes of events wait, leaving them queued: cheaper than a read (no
        // file-position lock, nothing copied) for the common case of none.
        int waiting = 0;
        if (::ioctl(fd_, FIONREAD, &waiting) != 0) return false;
        if (waiting == 0) return true;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0) return errno == EAGAIN;  // every waiting event was read and let pass
            if (got == 0) return false;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (mayBringKeywordFile(*event)) return false;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct State {
    std::mutex pathsMutex;
    Paths paths;
    std::atomic<std::uint64_t> pathsVersion{0};  // changes whenever `paths` does
    std::mutex readMutex;  // held by the one thread that is loading the keyword file
    std::atomic<KeywordState> keywordState{KeywordState::Unread};
    std::mutex listsMutex;
    Lists lists;
    std::atomic<bool> dfoFailure{false};
    KeywordMiss miss;  // guarded by readMutex
    FolderWatch watch;  // guarded by readMutex; belongs to the paths of `watchedVersion`
    std::uint64_t watchedVersion = 0;
};

State& state() {
    static State instance;  // lives until the process ends, like the log itself
    return instance;
}

Paths currentPaths() {
    std::lock_guard lock(state().pathsMutex);
    return state().paths;
}

std::FILE* openHostFile(const std::string& windowsPath, const char* mode) {
    if (windowsPath.empty()) return nullptr;
    return std::fopen(platform::toHostPath(std::string_view(windowsPath)).c_str(), mode);
}

void appendLine(const std::string& text) {
    std::FILE* file = openHostFile(currentPaths().consolidatedErrorPath, "ab");
    if (file == nullptr) return;  // nothing is reported: this runs while logging
    const std::string line = text + " " + kLineEnd;  // one write, so lines of threads never mix
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

// Reads the keyword file into `into`; true when the file exists (whether or not it loaded).
bool readKeywordFile(const std::string& keywordFolder, Lists& into) {
    const std::wstring path = PocoWrapper::toWide(keywordFolder + kKeywordFileName);
    if (!PocoWrapper::File(path).exists()) return false;
    const LoadedXmlDocument loaded = LoadXmlDocument(path, "ErrorTextList", false);  // logs its own failures
    if (loaded.root == nullptr) return true;
    for (auto* child = loaded.root->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element) continue;
        const std::string_view name(child->name(), child->name_size());
        std::vector<std::string>* list = name == "ErrorText" ? &into.errorTexts : name == "FileName" ? &into.files : nullptr;
        if (list == nullptr) continue;
        if (const auto value = GetAttribute(child, "Value")) list->push_back(PocoWrapper::toNarrow(*value));
    }
    return true;
}

thread_local bool tReadingKeywords = false;
thread_local int tLineRunDepth = 0;        // the nesting of the calling thread's line runs
thread_local bool tLineRunLooked = false;  // the current run's first message has looked

// Folder times within this span of now are not trusted to show a later change: file times are
// coarser than the gap between two messages, so a file made in the same tick would not move them.
constexpr auto kSettledFolderAge = std::chrono::seconds(2);

bool folderUnchangedSinceMiss(const KeywordMiss& miss, const std::string& keywordFolder) {
    if (miss.hostFolder.empty() || miss.keywordFolder != keywordFolder) return false;
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(miss.hostFolder, ec);
    if (ec || time != miss.folderTime) return false;
    return std::filesystem::file_time_type::clock::now() - time > kSettledFolderAge;
}

// The host folder that would hold the keyword file.
std::filesystem::path keywordHostFolder(const std::string& keywordFolder) {
    const std::filesystem::path hostFile =
        platform::toHostPath(std::string_view(keywordFolder + kKeywordFileName));
    // A bare keyword file name is looked for in the current folder.
    return hostFile.has_parent_path() ? hostFile.parent_path() : std::filesystem::path(".");
}

KeywordMiss rememberMiss(const std::string& keywordFolder) {
    KeywordMiss miss;
    const std::filesystem::path folder = keywordHostFolder(keywordFolder);
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(folder, ec);
    if (ec) return miss;  // no folder to watch: look the file up again next time
    miss.keywordFolder = keywordFolder;
    miss.hostFolder = folder;
    miss.folderTime = time;
    return miss;
}

// The files of one scan: the listed files and the current log, each once. Two texts that map
// to the same host file (letter case, "\\?\" form) are one file. The consolidated error file
// itself is never scanned: it is being rewritten.
std::vector<std::pair<std::string, std::filesystem::path>> scanList(const Lists& lists, const Paths& paths) {
    std::vector<std::pair<std::string, std::filesystem::path>> result;
    std::vector<std::filesystem::path> seen;
    auto identity = [](const std::string& windowsPath) {
        std::error_code ec;
        const std::filesystem::path host = platform::toHostPath(std::string_view(windowsPath));
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(host, ec);
        return ec ? host.lexically_normal() : canonical;
    };
    if (!paths.consolidatedErrorPath.empty()) seen.push_back(identity(paths.consolidatedErrorPath));
    std::vector<std::string> candidates = lists.files;
    if (!paths.logPath.empty()) candidates.push_back(paths.logPath);
    for (const auto& candidate : candidates) {
        if (candidate.empty()) continue;
        std::filesystem::path id = identity(candidate);
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        result.emplace_back(candidate, platform::toHostPath(std::string_view(candidate)));
    }
    return result;
}

}  // namespace

void ConsolidatedErrorLog_SetPaths(const std::string& consolidatedErrorPath, const std::string& keywordFolder,
                                   const std::string& logPath) {
    std::lock_guard lock(state().pathsMutex);
    state().paths = {consolidatedErrorPath, keywordFolder, logPath};
    ++state().pathsVersion;
}

void ConsolidatedErrorLog_BeforeMessage() {
    State& s = state();
    if (tReadingKeywords || s.keywordState.load() == KeywordState::Read) return;
    if (tLineRunDepth > 0) {
        if (tLineRunLooked) return;  // the run's first message looked for all of them
        tLineRunLooked = true;
    }
    std::unique_lock readLock(s.readMutex, std::try_to_lock);
    if (!readLock.owns_lock() || s.keywordState.load() == KeywordState::Read) return;  // another thread reads
    // The watch was made for these paths (so with a file target) and nothing happened since.
    const std::uint64_t version = s.pathsVersion.load();
    if (s.watch.active() && s.watchedVersion == version && s.watch.quiet()) return;
    const Paths paths = currentPaths();
    if (paths.consolidatedErrorPath.empty()) return;
    if (!s.watch.active() && folderUnchangedSinceMiss(s.miss, paths.keywordFolder)) return;
    // Watch first, then look: a file made after this point leaves an event.
    if (s.watch.watch(keywordHostFolder(paths.keywordFolder))) {
        s.watchedVersion = version;
    }

    s.keywordState = KeywordState::Reading;
    tReadingKeywords = true;
    Lists read;
    bool found = false;
    try {
        found = readKeywordFile(paths.keywordFolder, read);
    } catch (...) {
        found = true;
        appendLine("Error while parsing the XML for error collection");
    }
    tReadingKeywords = false;
    {
        std::lock_guard listsLock(s.listsMutex);
        s.lists.errorTexts.insert(s.lists.errorTexts.end(), read.errorTexts.begin(), read.errorTexts.end());
        s.lists.files.insert(s.lists.files.end(), read.files.begin(), read.files.end());
    }
    if (found) {
        s.watch.reset();
    } else if (!s.watch.active()) {
        s.miss = rememberMiss(paths.keywordFolder);
    }
    s.keywordState = found ? KeywordState::Read : KeywordState::Unread;
}

void ConsolidatedErrorLog_BeginLineRun() { ++tLineRunDepth; }

void ConsolidatedErrorLog_EndLineRun() {
    if (tLineRunDepth > 0 && --tLineRunDepth == 0) tLineRunLooked = false;
}

void ConsolidatedErrorLog_AppendError(const std::string& text) { appendLine(text); }

void ConsolidatedErrorLog_ResetForTests() {
    State& s = state();
    std::scoped_lock lock(s.pathsMutex, s.readMutex, s.listsMutex);
    s.paths = {};
    s.lists = {};
    s.keywordState = KeywordState::Unread;
    s.miss = {};
    s.watch.reset();
    s.watchedVersion = 0;
    ++s.pathsVersion;
    s.dfoFailure = false;
}

}  // namespace morvane

using namespace morvane;

std::wstring InstallLog::GetConsolidatedErrorPath() {
    const std::string path = currentPaths().consolidatedErrorPath;
    if (path.empty()) return {};
    const std::wstring wide = PocoWrapper::toWide(path);
    return PocoWrapper::File(wide).exists() ? wide : std::wstring();
}

float InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(bool install) {
    // Wall-clock seconds, as the caller logs them ("the scan took ...").
    const auto started = std::chrono::steady_clock::now();
    const Paths paths = currentPaths();
    Lists lists;
    {
        std::lock_guard lock(state().listsMutex);
        lists = state().lists;
    }

    std::FILE* out = openHostFile(paths.consolidatedErrorPath, "wb");  // may fail: the flag is still computed
    bool headerWritten = false;
    std::string written;  // one matched line as it is written, reused
    const auto scanLine = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        for (const auto& text : lists.errorTexts) {
            if (line.find(text) == std::string_view::npos) continue;
            if (text == kDfoFailureText) state().dfoFailure = true;
            if (out == nullptr) continue;
            written.assign(line);
            written += " ";
            written += kLineEnd;
            std::fwrite(written.data(), 1, written.size(), out);
        }
    };
    std::vector<char> chunk(kScanChunkBytes);
    std::string pending;  // the start of a line that the next chunk goes on with
    for (const auto& [windowsPath, hostPath] : scanList(lists, paths)) {
        // Only a regular file is scanned: a folder opens on Linux but is no file to read
        // (Windows refuses to open it), and a FIFO or device would block the scan or never end.
        platform::OpenRegularFile regular;
        if (regular.open(hostPath) != platform::kErrorSuccess) continue;
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(regular.stablePath().c_str(), "rb"),
                                                                 &std::fclose);
        if (!in) continue;
        if (!headerWritten && out != nullptr) {
            const std::string header = std::string(install ? "Errors/Warnings found during the installation are as follows"
                                                           : "Errors/Warnings found during the uninstallation are as follows") +
                                       kLineEnd + kLineEnd;
            std::fwrite(header.data(), 1, header.size(), out);
        }
        headerWritten = true;
        // The file is read in chunks, however large it is; the lines are cut as getline cuts
        // them (at each line feed, a last line without one kept) and looked at where they lie,
        // so only a line that spans two chunks or matches is copied.
        pending.clear();
        for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), in.get())) > 0;) {
            std::string_view rest(chunk.data(), got);
            for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
                if (pending.empty()) {
                    scanLine(rest.substr(0, end));
                } else {
                    pending.append(rest.substr(0, end));
                    scanLine(pending);
                    pending.clear();
                }
            }
            pending.append(rest);
        }
        if (!pending.empty()) scanLine(pending);
        if (out != nullptr) std::fflush(out);
    }
    if (out != nullptr) std::fclose(out);
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - started).count();
}

bool InstallLog::CheckIfDFOFailure() { return state().dfoFailure.load(); }
