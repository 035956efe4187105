// FileUtil.cpp — the engine's file and folder operations on Windows paths.
#include <zavrel/core/util/FileUtil.h>

#include <platform/CurrentFolder.h>
#include <platform/FileCopy.h>
#include <platform/FileInUse.h>
#include <platform/HostPath.h>
#include <platform/SystemMessages.h>
#include <zavrel/core/util/Format.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <Poco/Exception.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kMaxPath = 260;
constexpr int kCopyOrReplaceAttempts = 20;
constexpr auto kCopyOrReplacePause = std::chrono::milliseconds(1000);

void report(const Poco::Exception& e, Severity severity = Severity::Error) {
    FormatExceptionText(e, InstallLogLogger::GetInstallLogLogger(), severity);
}

std::wstring withoutTrailingBackslash(std::wstring path) {
    while (path.size() > 1 && path.back() == L'\\' && path[path.size() - 2] != L':') path.pop_back();
    return path;
}

// The last folder name of a folder path, with or without its trailing backslash.
std::wstring lastFolderName(const std::wstring& folder) {
    const PocoWrapper::Path path = PocoWrapper::Path::forDirectory(folder);
    return path.depth() > 0 ? path.directory(path.depth() - 1) : std::wstring();
}

std::wstring parentFolder(const std::wstring& path) { return PocoWrapper::Path(withoutTrailingBackslash(path)).parent().toString(); }



// True when anything, a link too, is at the host path.
bool hostEntryExists(const std::filesystem::path& path) {
    std::error_code notFound;  // a missing entry reports its absence through the code
    return std::filesystem::exists(std::filesystem::symlink_status(path, notFound));
}

// Removes a folder (with its content) or a file when it exists; failures are logged at Info.
void removeEntry(const PocoWrapper::Path& path, bool isFolder) {
    const std::wstring kind = isFolder ? L"folder" : L"file";
    try {
        PocoWrapper::Path target(path);
        if (isFolder) target.makeDirectory();
        else target.makeFile();
        PocoWrapper::File entry(target);
        if (entry.exists()) {
            InstallLog::Info(L"Removing " + kind + L": " + path.toString());
            entry.remove(true);
        }
    } catch (const Poco::Exception& e) {
        InstallLog::Info(L"Exception encountered removing " + kind + L": " + path.toString());
        report(e);
    }
}

// The first of MakeUniqueName's candidates that is free in a listed folder: the same answer,
// with the folder listed once instead of its Windows path mapped again for every candidate.
std::wstring uniqueNameIn(const platform::HostFolderIndex& folder, const std::wstring& folderPath, const std::wstring& baseName) {
    if (folder.child(baseName).empty()) {
        // No plain name (a drive root's empty name): the general search decides.
        return lastFolderName(FileUtil::MakeUniqueName(folderPath, baseName, L""));
    }
    for (int n = 0; n < FileUtil::kMaxUniqueNameCandidates; ++n) {
        std::wstring name = n == 0 ? baseName : baseName + L"." + std::to_wstring(n);
        if (!folder.contains(name)) return name;
    }
    throw Poco::FileExistsException("FileUtil::MakeUniqueName: no free name among " +
                                        std::to_string(FileUtil::kMaxUniqueNameCandidates) + " candidates",
                                    PocoWrapper::toNarrow(PathUtil::AddTrailingBackslash(folderPath) + baseName));
}

}  // namespace

namespace FileUtil {

std::wstring GetCurrentDir() {
    std::wstring current = withoutTrailingBackslash(PocoWrapper::Path::current());
    if (current.size() + 1 > kMaxPath) {
        InstallLog::Error("Failed to get current directory.  Current directory length is greater than MAX_PATH.");
        return {};
    }
    return current;
}

bool SetCurrentDir(const std::wstring& folder) {
    const std::uint32_t error = platform::setCurrentFolder(folder);
    if (error == platform::kErrorSuccess) return true;
    InstallLog::Error(L"Failed to change current directory to : " + folder + L". Error code: " + StringUtil::ToWString(error));
    return false;
}

bool HasFreeDiskSpace(const std::wstring& path, std::int64_t bytes) {
    PocoWrapper::Path folder(path);
    folder.setFileName(L"");
    folder.makeAbsolute();
    const auto available = platform::freeDiskSpace(folder.toString());
    if (!available) return false;
    return static_cast<std::int64_t>(*available) >= bytes;
}

void RemoveFolder(const PocoWrapper::Path& folder) { removeEntry(folder, true); }

void RemoveFile(const PocoWrapper::Path& file) { removeEntry(file, false); }

void DeleteTempFolder(std::wstring folder) {
    try {
        PocoWrapper::File file(folder);
        if (file.exists()) file.remove(true);
    } catch (const Poco::Exception& e) {
        InstallLog::Error(L"Could not delete temp dest folder: " + folder);
        report(e);
    }
}

std::wstring MakeUniqueName(const std::wstring& folder, const std::wstring& baseName, const std::wstring& extension) {
    const PocoWrapper::Path directory = PocoWrapper::Path::forDirectory(folder);
    // Bounded: an unreadable folder must end the search with an error, not loop for ever.
    for (int n = 0; n < kMaxUniqueNameCandidates; ++n) {
        std::wstring name = n == 0 ? baseName : PocoWrapper::format(L"%s.%d", baseName, n);
        if (!extension.empty()) name += L"." + extension;
        const std::wstring candidate = PocoWrapper::Path(directory, name).toString();
        if (!PocoWrapper::File(candidate).exists()) return candidate;
    }
    throw Poco::FileExistsException("FileUtil::MakeUniqueName: no free name among " +
                                        std::to_string(kMaxUniqueNameCandidates) + " candidates",
                                    PocoWrapper::toNarrow(PathUtil::AddTrailingBackslash(folder) + baseName));
}

std::wstring MakeTempFolderName(const std::wstring& baseName, const std::wstring& extension) {
    return MakeUniqueName(PocoWrapper::Path::temp(), baseName, extension);
}

std::wstring MakeUniquePath(const std::wstring& path) {
    if (!PocoWrapper::File(path).exists()) return path;
    if (PathUtil::EndsWithBackslash(path))
        return MakeUniqueName(parentFolder(path), lastFolderName(path), L"") + L"\\";
    const PocoWrapper::Path file(path);
    return MakeUniqueName(file.parent().toString(), file.getBaseName(), file.getExtension());
}

bool RemoveFolderAtomic(const std::wstring& folder, const std::wstring& tempRoot) {
    const std::filesystem::path hostTemp = platform::toHostPath(tempRoot);
    std::error_code createError;
    std::filesystem::create_directories(hostTemp, createError);
    if (createError) {
        InstallLog::Error(L"Could not create temp dest folder " + PathUtil::AddTrailingBackslash(tempRoot) + lastFolderName(folder));
        return false;
    }
    // The unique name is a single name inside the temporary folder: no second lookup.
    const platform::HostFolderIndex temp(hostTemp);
    const std::wstring tempName = uniqueNameIn(temp, tempRoot, lastFolderName(folder));
    const std::wstring tempCopy = PathUtil::AddTrailingBackslash(tempRoot) + tempName;
    const std::filesystem::path hostTempCopy = hostTemp / PocoWrapper::toNarrow(tempName);
    // The platform's move refuses a folder with a file that another process holds in use
    // (error 32), as Windows does: a successful move proves that nobody uses the folder.
    std::vector<std::filesystem::path> moved;
    const std::uint32_t error = platform::moveFolder(platform::toHostPath(withoutTrailingBackslash(folder)), hostTempCopy, moved);
    if (error != platform::kErrorSuccess) {
        InstallLog::Error("Could not move src folder to temp dest folder.");
        InstallLog::Error(L"  Temp dest folder: " + tempCopy);
        InstallLog::Error(L"  Src folder:    " + folder);
        InstallLog::Error(L"  Error " + StringUtil::ToWString(error) + L": " + platform::systemMessage(error));
        return false;
    }
    // The move listed what it moved: removed from the inside out without listing it again;
    // whatever that leaves (made meanwhile, or not listed) goes with the general removal.
    std::error_code removeError;
    for (auto entry = moved.rbegin(); entry != moved.rend(); ++entry) {
        std::error_code ignored;
        std::filesystem::remove(hostTempCopy / *entry, ignored);
    }
    if (!std::filesystem::remove(hostTempCopy, removeError)) {
        removeError.clear();
        std::filesystem::remove_all(hostTempCopy, removeError);
    }
    if (removeError) {
        InstallLog::Warn(L"Could not delete temp dest folder: " + PathUtil::AddTrailingBackslash(tempCopy));
        InstallLog::Warn(removeError.message());
    }
    return true;
}

void RemoveFolderTree(const std::wstring& folder) {
    PocoWrapper::File file(folder);
    if (!file.exists()) return;
    std::vector<std::wstring> names;
    (void)file.list(names);
    const std::wstring prefix = PathUtil::AddTrailingBackslash(folder);
    for (const auto& name : names) {
        const PocoWrapper::File entry(prefix + name);
        // A link leads out of the tree: neither followed nor removed.
        if (entry.isLink()) continue;
        if (entry.isDirectory()) RemoveFolderTree(prefix + name);
    }
    names.clear();
    if (!file.list(names) || !names.empty()) return;
    try {
        file.remove(false);
    } catch (const Poco::Exception& e) {
        InstallLog::Info(L"Exception encountered removing folder: " + PocoWrapper::toWide(file.storedPath()));
        report(e);
    }
}

}  // namespace FileUtil

namespace {

// A copy of a source folder made in the temporary root, before it takes its place.
struct TempCopy {
    std::wstring name;     // the source's folder name, for the name of a destination moved aside
    std::wstring windows;  // its Windows path, for messages
    std::filesystem::path host;
};

// The temporary root on the host, made when missing; empty (logged) when it cannot be made.
std::filesystem::path hostTempRoot(const std::wstring& tempRoot) {
    namespace fs = std::filesystem;
    const fs::path hostTemp = platform::toHostPath(tempRoot);
    std::error_code tempError;
    if (!fs::exists(hostTemp, tempError) && !fs::create_directories(hostTemp, tempError)) {
        InstallLog::Error(L"Could not create temp folder: " + tempRoot);
        return {};
    }
    return hostTemp;
}

[[noreturn]] void failWith(const std::error_code& error, const std::wstring& path) {
    throw Poco::FileException(error.message(), PocoWrapper::toNarrow(path));
}

// The copied files whose writeback starts as soon as their folder is copied; smaller ones (the
// packages and seeds of DUs without payload) go with the flush, which writes them together.
constexpr std::uint64_t kWritebackSmallestFile = 256 * 1024;

// Copies a host folder to `hostCopy` (which must not exist) in one host walk, without syncing
// each file (the file library's copy syncs every file, which took most of the time of caching
// DU folders): the caller flushes the volume once for all its copies before they take their
// places. The copy's larger files are sent to the disk as soon as it is made, so that flush
// waits only for the last copies while the disk writes the earlier ones during the copying.
// Touches nothing but the two paths, so copies of distinct folders may run at once.
std::error_code copyFolderOnHost(const std::filesystem::path& hostSource, const std::filesystem::path& hostCopy) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The folder itself may be reached through a link; links below it are copied as links:
    // followed, they would copy what lies outside the folder (or loop on a link to an ancestor).
    fs::path from = hostSource;
    if (fs::is_symlink(fs::symlink_status(from, error))) from = fs::canonical(from, error);
    if (!error) fs::copy(from, hostCopy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error) platform::startWriteback(hostCopy, kWritebackSmallestFile);
    return error;
}

// Names the copy of `source` in the temporary folder `temp`: a single name inside it, not taken
// yet by any entry the listing knows (the caller records the name once it is used).
void nameInTemp(const std::wstring& source, const std::wstring& tempRoot, platform::HostFolderIndex& temp, TempCopy& copy) {
    copy.name = lastFolderName(source);
    const std::wstring tempName = uniqueNameIn(temp, tempRoot, copy.name);
    copy.windows = PathUtil::AddTrailingBackslash(tempRoot) + tempName;
    copy.host = temp.folder() / PocoWrapper::toNarrow(tempName);
}

// Copies the source folder to a new name in the temporary folder `temp` (listed once by the
// caller, which records the name taken). False, logged, when the copy cannot be made; what it
// made is then removed.
bool copyIntoTemp(const std::wstring& source, const std::wstring& tempRoot, platform::HostFolderIndex& temp,
                  const std::filesystem::path& hostSource, TempCopy& copy) {
    namespace fs = std::filesystem;
    nameInTemp(source, tempRoot, temp, copy);
    try {
        const std::error_code error = copyFolderOnHost(hostSource, copy.host);
        if (error) failWith(error, source);
    } catch (const Poco::Exception& e) {
        InstallLog::Error("Could not copy source folder to temp folder.");
        InstallLog::Error(L"  Source folder:    " + source);
        InstallLog::Error(L"  Temp dest folder: " + copy.windows);
        report(e);
        std::error_code leftoverError;
        if (hostEntryExists(copy.host)) fs::remove_all(copy.host, leftoverError);
        if (leftoverError) InstallLog::Error(L"Could not delete temp dest folder: " + copy.windows);
        return false;
    }
    temp.add(copy.host.filename().string());
    return true;
}

// Renames the copy into the destination's place; an existing destination is moved aside into
// the temporary folder first and deleted after, or moved back when the copy cannot take its
// place. False, logged, with the destination as it was and the copy still in the temporary
// folder.
bool putInPlace(const TempCopy& copy, const std::wstring& destination, const std::wstring& tempRoot,
                platform::HostFolderIndex& temp, const std::filesystem::path& hostDestination) {
    namespace fs = std::filesystem;
    const std::wstring plainDestination = withoutTrailingBackslash(destination);
    std::wstring movedAside;
    fs::path hostMovedAside;
    if (hostEntryExists(hostDestination)) {
        const std::wstring asideName = uniqueNameIn(temp, tempRoot, copy.name);
        movedAside = PathUtil::AddTrailingBackslash(tempRoot) + asideName;
        hostMovedAside = temp.folder() / PocoWrapper::toNarrow(asideName);
        try {
            std::error_code error;
            fs::rename(hostDestination, hostMovedAside, error);
            if (error) failWith(error, plainDestination);
            temp.add(hostMovedAside.filename().string());
        } catch (const Poco::Exception& e) {
            InstallLog::Error("Could not move existing target folder to temp folder.");
            InstallLog::Error(L"  Existing target folder: " + PathUtil::AddTrailingBackslash(destination));
            InstallLog::Error(L"  Dest folder:    " + movedAside);
            report(e);
            return false;
        }
    }

    try {
        std::error_code error;
        fs::create_directories(hostDestination.parent_path(), error);
        if (!error) fs::rename(copy.host, hostDestination, error);
        if (error) failWith(error, plainDestination);
    } catch (const Poco::Exception& e) {
        InstallLog::Error("Could not move temp dest folder to dest folder.");
        InstallLog::Error(L"  Temp dest folder: " + copy.windows);
        InstallLog::Error(L"  Dest folder:    " + destination);
        report(e);
        // Put the old destination back so the caller finds what it had.
        std::error_code removeError;
        if (hostEntryExists(hostDestination)) fs::remove_all(hostDestination, removeError);
        if (removeError) InstallLog::Warn(L"Could not delete folder: " + plainDestination);
        if (!movedAside.empty()) {
            std::error_code restoreError;
            fs::rename(hostMovedAside, hostDestination, restoreError);
            if (restoreError) {
                InstallLog::Error("Could not move target folder back from temp folder.");
                InstallLog::Error(L"  Source: " + movedAside);
                InstallLog::Error(L"  Dest:    " + plainDestination);
                InstallLog::Error(restoreError.message());
            }
        }
        return false;
    }

    if (!movedAside.empty()) {
        std::error_code error;
        fs::remove_all(hostMovedAside, error);
        if (error) InstallLog::Warn(L"Could not delete folder: " + movedAside);
    }
    return true;
}

// One flush of the temporary root's volume; false, logged, when it fails.
bool flushTempVolume(const std::filesystem::path& hostTemp, const std::wstring& tempRoot) {
    if (platform::flushVolume(hostTemp) == platform::kErrorSuccess) return true;
    InstallLog::Error(L"Could not flush the volume of the temp folder: " + tempRoot);
    return false;
}

// One attempt of CopyOrReplaceAtomic: a copy in the temporary folder, flushed, put in place,
// flushed; no leftover in the temporary folder either way.
bool copyOrReplaceOnHost(const std::wstring& source, const std::wstring& destination, const std::wstring& tempRoot,
                         const std::filesystem::path& hostSource, const std::filesystem::path& hostDestination) {
    const std::filesystem::path hostTemp = hostTempRoot(tempRoot);
    if (hostTemp.empty()) return false;
    platform::HostFolderIndex temp(hostTemp);
    TempCopy copy;
    if (!copyIntoTemp(source, tempRoot, temp, hostSource, copy)) return false;
    const bool placed = flushTempVolume(hostTemp, tempRoot) && putInPlace(copy, destination, tempRoot, temp, hostDestination) &&
                        flushTempVolume(hostTemp, tempRoot);
    std::error_code leftoverError;
    if (hostEntryExists(copy.host)) std::filesystem::remove_all(copy.host, leftoverError);
    if (leftoverError) InstallLog::Error(L"Could not delete temp dest folder: " + copy.windows);
    return placed;
}

template <class Attempt>
bool copyOrReplaceWithRetries(const Attempt& attemptOnce) {
    for (int attempt = 1; attempt <= kCopyOrReplaceAttempts; ++attempt) {
        try {
            if (attemptOnce()) return true;
        } catch (const Poco::Exception& e) {
            InstallLog::Warn("CopyOrReplaceAtomicHelper exited with exception.");
            report(e);
        }
        InstallLog::Warn(L"CopyOrReplaceAtomic: Attempt #" + StringUtil::ToWString(attempt) + L" failed.");
        std::this_thread::sleep_for(kCopyOrReplacePause);
    }
    return false;
}

}  // namespace

bool CopyOrReplaceAtomicHelper(const std::wstring& source, const std::wstring& destination, const std::wstring& tempRoot) {
    // Each Windows path is mapped to its host path once.
    return copyOrReplaceOnHost(source, destination, tempRoot, platform::toHostPath(withoutTrailingBackslash(source)),
                               platform::toHostPath(withoutTrailingBackslash(destination)));
}

bool CopyOrReplaceAtomic(const std::wstring& source, const std::wstring& destination, const std::wstring& tempRoot) {
    return copyOrReplaceWithRetries([&] { return CopyOrReplaceAtomicHelper(source, destination, tempRoot); });
}

bool CopyOrReplaceAtomic(const std::wstring& source, const std::wstring& destination, const std::wstring& tempRoot,
                         const std::filesystem::path& hostSource, const std::filesystem::path& hostDestination) {
    return copyOrReplaceWithRetries([&] { return copyOrReplaceOnHost(source, destination, tempRoot, hostSource, hostDestination); });
}

struct DurableFolderCopies::Impl {
    struct Staged {
        TempCopy copy;
        std::wstring destination;
        std::filesystem::path hostDestination;
    };
    std::wstring tempRoot;
    std::filesystem::path hostTemp;                    // made at the first Stage
    std::unique_ptr<platform::HostFolderIndex> temp;  // listed once, names taken recorded
    std::vector<Staged> staged;

    void removeStaged(std::size_t from) {
        for (std::size_t i = from; i < staged.size(); ++i) {
            std::error_code error;
            if (hostEntryExists(staged[i].copy.host)) std::filesystem::remove_all(staged[i].copy.host, error);
            if (error) InstallLog::Error(L"Could not delete temp dest folder: " + staged[i].copy.windows);
        }
        staged.clear();
    }
};

DurableFolderCopies::DurableFolderCopies(std::wstring tempRoot) : impl_(std::make_unique<Impl>()) {
    impl_->tempRoot = std::move(tempRoot);
}

DurableFolderCopies::~DurableFolderCopies() { impl_->removeStaged(0); }

bool DurableFolderCopies::Stage(const std::wstring& source, const std::wstring& destination,
                                const std::filesystem::path& hostSource, const std::filesystem::path& hostDestination) {
    return copyOrReplaceWithRetries([&] {
        if (!impl_->temp) {
            impl_->hostTemp = hostTempRoot(impl_->tempRoot);
            if (impl_->hostTemp.empty()) return false;
            impl_->temp = std::make_unique<platform::HostFolderIndex>(impl_->hostTemp);
        }
        TempCopy copy;
        if (!copyIntoTemp(source, impl_->tempRoot, *impl_->temp, hostSource, copy)) return false;
        impl_->staged.push_back({copy, destination, hostDestination});
        return true;
    });
}

namespace {

// At most this many copies of a StageAll are made at once: enough to keep a disk's queue busy
// with the reads of many small files, few enough to leave the machine to its other work.
constexpr std::size_t kStagingThreads = 4;

}  // namespace

std::size_t DurableFolderCopies::StageAll(const std::vector<Request>& requests, const std::function<bool(std::size_t)>& before,
                                          const std::function<void(std::size_t)>& after) {
    namespace fs = std::filesystem;
    if (!impl_->temp && !requests.empty()) {
        impl_->hostTemp = hostTempRoot(impl_->tempRoot);
        if (!impl_->hostTemp.empty()) impl_->temp = std::make_unique<platform::HostFolderIndex>(impl_->hostTemp);
    }
    // The names in the temporary folder are taken here, in order, so the workers never touch the
    // listing; a request without a name (none free) is left to Stage, which reports why.
    std::vector<TempCopy> copies;
    if (impl_->temp) {
        try {
            for (const auto& request : requests) {
                TempCopy copy;
                nameInTemp(request.source, impl_->tempRoot, *impl_->temp, copy);
                impl_->temp->add(copy.host.filename().string());
                copies.push_back(std::move(copy));
            }
        } catch (const Poco::Exception&) {
            // The requests from here on take the sequential path, with its attempts and report.
        }
    }

    // The workers take the named copies in order; the calling thread waits for each in turn.
    struct Shared {
        std::mutex mutex;
        std::condition_variable madeOne;
        std::vector<char> made;  // per copy: the worker is done with it
        std::vector<std::error_code> errors;
        std::size_t next = 0;
        bool stop = false;
    } shared;
    shared.made.assign(copies.size(), 0);
    shared.errors.assign(copies.size(), std::error_code());
    const auto work = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                const std::lock_guard<std::mutex> lock(shared.mutex);
                if (shared.stop || shared.next >= copies.size()) return;
                index = shared.next++;
            }
            std::error_code error;
            try {
                error = copyFolderOnHost(requests[index].hostSource, copies[index].host);
            } catch (...) {
                // Nothing may leave a worker: the copy counts as not made and is made again
                // on the calling thread, where a failure reports itself.
                error = std::make_error_code(std::errc::io_error);
            }
            const std::lock_guard<std::mutex> lock(shared.mutex);
            shared.errors[index] = error;
            shared.made[index] = 1;
            shared.madeOne.notify_all();
        }
    };
    std::size_t staged = 0;
    {
        std::vector<std::thread> workers;
        // On every way out (an exception of a callback too) the workers are stopped and joined,
        // and the copies they made beyond the last one staged, which are nobody's, deleted.
        struct Join {
            Shared& shared;
            std::vector<std::thread>& workers;
            const std::vector<TempCopy>& copies;
            const std::size_t& staged;
            ~Join() {
                {
                    const std::lock_guard<std::mutex> lock(shared.mutex);
                    shared.stop = true;
                }
                for (auto& worker : workers) worker.join();
                for (std::size_t i = staged; i < copies.size(); ++i) {
                    std::error_code error;
                    if (hostEntryExists(copies[i].host)) std::filesystem::remove_all(copies[i].host, error);
                    if (error) InstallLog::Error(L"Could not delete temp dest folder: " + copies[i].windows);
                }
            }
        } join{shared, workers, copies, staged};
        const std::size_t wanted = copies.size() > 1 ? std::min(kStagingThreads, copies.size()) : 0;
        try {
            for (std::size_t i = 0; i < wanted; ++i) workers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer workers, or none: the calling thread copies what no worker takes.
        }
        const std::size_t threads = workers.size();

        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (!before(i)) break;
            const Request& request = requests[i];
            bool ready = false;
            if (i < copies.size()) {
                std::error_code error;
                if (threads > 0) {
                    std::unique_lock<std::mutex> lock(shared.mutex);
                    shared.madeOne.wait(lock, [&] { return shared.made[i] != 0; });
                    error = shared.errors[i];
                } else {
                    error = copyFolderOnHost(request.hostSource, copies[i].host);
                }
                if (!error) {
                    impl_->staged.push_back({copies[i], request.destination, request.hostDestination});
                    ready = true;
                } else {
                    InstallLog::Warn(L"Could not copy source folder to temp folder, trying again: " + request.source + L": " +
                                     PocoWrapper::toWide(error.message()));
                    std::error_code leftoverError;
                    if (hostEntryExists(copies[i].host)) fs::remove_all(copies[i].host, leftoverError);
                }
            }
            if (!ready && !Stage(request.source, request.destination, request.hostSource, request.hostDestination)) break;
            ++staged;
            after(i);
        }
    }
    return staged;
}

std::size_t DurableFolderCopies::Publish() {
    std::size_t placed = 0;
    // Every copy's bytes are on the disk before the first of them takes its place.
    if (!impl_->staged.empty() && flushTempVolume(impl_->hostTemp, impl_->tempRoot)) {
        for (const auto& staged : impl_->staged) {
            if (!copyOrReplaceWithRetries(
                    [&] { return putInPlace(staged.copy, staged.destination, impl_->tempRoot, *impl_->temp, staged.hostDestination); }))
                break;
            ++placed;
        }
        // The new names: a copy counts as in place once they are on the disk too.
        if (placed > 0 && !flushTempVolume(impl_->hostTemp, impl_->tempRoot)) placed = 0;
    }
    impl_->removeStaged(0);
    return placed;
}

void ToLowerAscii(std::wstring& text) { StringUtil::ToLowerAsciiInPlace(text); }
