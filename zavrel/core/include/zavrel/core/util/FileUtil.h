// FileUtil.h — the engine's file and folder operations on Windows paths.
//
// The engine works on folders that users and other programs may hold open (the DU cache, the
// install root's data folder, temporary folders), so folders are replaced and removed by
// moving them aside first: a destination is at no moment half old and half new.
//
// Error contract: no operation throws for a file-system failure; each reports through the log
// (with the report of the caught POCO exception) and its result. FileUtil::MakeUniqueName,
// FileUtil::MakeUniquePath and path parsing pass POCO exceptions on; CopyOrReplaceAtomic
// catches those of its helper.
#pragma once

#include <zavrel/shared/Path.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace FileUtil {

/// How many candidate names MakeUniqueName tries (the base name, then name.1 up to this less one).
inline constexpr int kMaxUniqueNameCandidates = 10000;

/// The current folder (no trailing backslash except at a drive root); empty, with an Error
/// line, when it does not fit MAX_PATH (259 characters and the terminating NUL).
std::wstring GetCurrentDir();
/// Makes `folder` the current folder; false, with an Error line and the error code, on failure.
[[nodiscard]] bool SetCurrentDir(const std::wstring& folder);
/// True when at least `bytes` bytes are available to the caller on the volume of the path's
/// folder (a path without trailing backslash stands for its parent folder).
bool HasFreeDiskSpace(const std::wstring& path, std::int64_t bytes);

/// Removes the folder with its content when it exists; failures are logged at Info.
void RemoveFolder(const PocoWrapper::Path& folder);
/// Removes the file when it exists; failures are logged at Info.
void RemoveFile(const PocoWrapper::Path& file);
/// Removes the folder with its content when it exists; failures are logged at Error.
void DeleteTempFolder(std::wstring folder);

/// The path of an entry of `folder` that does not exist yet: folder\base, then folder\base.1,
/// folder\base.2 ..., each followed by "." and `extension` when that is not empty. Throws
/// Poco::FileExistsException when none of kMaxUniqueNameCandidates names is free.
std::wstring MakeUniqueName(const std::wstring& folder, const std::wstring& baseName, const std::wstring& extension);
/// MakeUniqueName in the temporary folder.
std::wstring MakeTempFolderName(const std::wstring& baseName, const std::wstring& extension);
/// The path itself when nothing exists there, else a free sibling: C:\a\b.txt -> C:\a\b.1.txt,
/// and for a folder path (trailing backslash) C:\a\b\ -> C:\a\b.1\.
std::wstring MakeUniquePath(const std::wstring& path);

/// Moves the folder into `tempRoot` and deletes it there. True when the folder has left its
/// place, even when deleting it in the temporary root failed (logged as a warning). False,
/// with the folder untouched, when another process holds a file below it in use (error 32 of
/// the platform's folder move): a true result proves that nobody used the folder.
[[nodiscard]] bool RemoveFolderAtomic(const std::wstring& folder, const std::wstring& tempRoot);
/// Removes every empty folder of the tree, bottom up; files, and the folders that lead to
/// them, stay.
void RemoveFolderTree(const std::wstring& folder);

}  // namespace FileUtil

/// Puts a copy of `source` in the place of `destination`, with up to 20 attempts one second
/// apart. The copy is made in `tempRoot` first, flushed to the disk with its volume, and renamed
/// into place, and the new name is flushed; an existing destination is moved aside into
/// `tempRoot` before and deleted after, or moved back when the copy cannot take its place. True
/// when the destination now durably holds a copy of the source.
[[nodiscard]] bool CopyOrReplaceAtomic(const std::wstring& source, const std::wstring& destination, const std::wstring& tempRoot);
/// The same for a caller that has mapped the source and destination to host paths already
/// (platform/HostPath.h); the Windows texts name them in messages.
[[nodiscard]] bool CopyOrReplaceAtomic(const std::wstring& source, const std::wstring& destination, const std::wstring& tempRoot,
                                       const std::filesystem::path& hostSource, const std::filesystem::path& hostDestination);
/// One attempt of CopyOrReplaceAtomic; passes on exceptions of path parsing.
[[nodiscard]] bool CopyOrReplaceAtomicHelper(const std::wstring& source, const std::wstring& destination, const std::wstring& tempRoot);

/// Copies of folders put in place together and made durable together, for a caller that relies
/// on many copies at once (the install cache before a transaction): a flush per copy would cost
/// the disk a cache flush each. Stage copies a source into the temporary root, with
/// CopyOrReplaceAtomic's attempts; Publish flushes the volume once, puts the copies in place in
/// stage order as CopyOrReplaceAtomic does, and flushes once more. A destination thus holds
/// what it held before or a whole copy, also after a power failure. Copies not put in place are
/// deleted, at the latest with the object.
class DurableFolderCopies {
public:
    explicit DurableFolderCopies(std::wstring tempRoot);
    ~DurableFolderCopies();
    DurableFolderCopies(const DurableFolderCopies&) = delete;
    DurableFolderCopies& operator=(const DurableFolderCopies&) = delete;

    /// Copies `source` (mapped to `hostSource`) for `destination` (`hostDestination`). False,
    /// logged, when no copy could be made.
    [[nodiscard]] bool Stage(const std::wstring& source, const std::wstring& destination,
                             const std::filesystem::path& hostSource, const std::filesystem::path& hostDestination);

    /// One folder to stage: the Windows paths (named in messages) and the host paths.
    struct Request {
        std::wstring source, destination;
        std::filesystem::path hostSource, hostDestination;
    };
    /// Stages the requests in their order, the copies themselves made a few at once on worker
    /// threads: the reads of many small files from the media wait on the disk one after the
    /// other otherwise. `before(i)` runs on the calling thread before request i is staged, and
    /// staging stops there when it answers false; `after(i)` runs once it is staged. A copy a
    /// worker could not make is made again as Stage makes it. Returns how many requests were
    /// staged, counted in order: staging stops at the first one refused or not copied (logged),
    /// and the copies made beyond it are deleted.
    [[nodiscard]] std::size_t StageAll(const std::vector<Request>& requests, const std::function<bool(std::size_t)>& before,
                                       const std::function<void(std::size_t)>& after);
    /// Puts every staged copy in place; the number put in place and durable, counted in stage
    /// order: placing stops at the first copy that cannot take its place, and a flush that fails
    /// counts none. Failures are logged. Nothing staged stays afterwards.
    [[nodiscard]] std::size_t Publish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Lower-cases A to Z in place; every other character, non-ASCII letters too, stays.
void ToLowerAscii(std::wstring& text);
