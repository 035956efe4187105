// MsiStaging.h — the files of one Windows Installer operation, written under temporary names and
// put in place together, durable before the operation may report success or record them.
//
// Invariants, in the order a product operation goes through them:
//   1. A file is staged under a temporary name in a staging folder on its target's volume:
//      "<root>/Config.Msi/<pid>-<n>-<i>" (the stand-in's counterpart of Windows Installer's
//      per-volume "Config.Msi" folder; the names of one operation share the prefix "<pid>-<n>-",
//      and the folder, once made, stays for the operations that follow, so no folder is made
//      and removed per operation), or, for a target on another volume than
//      the system root, "<its nearest existing folder>/~Config.Msi-<pid>-<n>/<i>". While files
//      are staged, no target's name is touched, so a process killed then leaves every target as
//      it was.
//   2. publish() makes the missing target folders, keeps each entry already at a target under
//      a second name in the staging folder (a folder it has just made holds none), and renames each staged file over its target; one
//      flush per volume then makes the bytes and the new names durable. Only then may a record
//      claim them. Where a publish replaces an entry, the staged bytes are flushed before the
//      first rename too, so no entry is ever replaced by bytes a power failure could still take
//      away; where every target is new, the one flush after the renames covers both (a power
//      failure before it can only leave a new name no record claims). A rename replaces a file
//      in use too: its holder keeps reading the old bytes, as after Windows Installer's move of
//      a file in use out of the way.
//   3. rollback() undoes a publish: kept entries go back under their names, new names go,
//      folders the publish made go when empty. commit() lets the kept entries go.
//   4. The destructor rolls back a publish neither committed nor rolled back, then removes what
//      the operation still has staged or kept and its own staging folders; "<root>/Config.Msi"
//      stays, empty when nothing else is staged there.
//   5. An entry of "<root>/Config.Msi" whose process no longer runs (killed during an operation),
//      or that bears this process's number (left by an earlier process of that number), is
//      removed by removeAbandoned(), which the next operation calls under "Global\_MSIExecute".
//
// Error contract: nothing throws; failures answer false (or an empty path) with a text naming
// the entry and the system's reason.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace platform::detail {

class StagedFiles {
public:
    /// Staging below `systemRoot` (a host path); nothing is made before the first stage().
    explicit StagedFiles(std::filesystem::path systemRoot);
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    /// Removes the staging folders below `systemRoot` whose process no longer runs.
    static void removeAbandoned(const std::filesystem::path& systemRoot);

    /// A new temporary name for the file that is to land at `target` (a host path whose folder
    /// may not exist yet); the caller writes the file there. Empty, with `error`, when no
    /// staging folder can be made on the target's volume.
    std::filesystem::path stage(const std::filesystem::path& target, std::string& error);
    /// Stages `source` itself for `target`: a second name of the same file where both lie on
    /// one volume, else a copy. False, with `error`, when neither can be made.
    bool stageLinkOrCopy(const std::filesystem::path& source, const std::filesystem::path& target, std::string& error);

    /// Step 2: `folders` (host paths, outermost first) are made when missing, then every staged
    /// file is renamed over its target and the bytes and names are flushed. A target that is a folder
    /// fails the publish before any rename. On failure everything done is rolled back and
    /// `error` names the entry and the reason.
    [[nodiscard]] bool publish(const std::vector<std::filesystem::path>& folders, std::string& error);
    /// Step 3: undoes a publish (nothing when none happened).
    void rollback();
    /// Step 3: the published files stay; what was kept aside goes with the staging folders.
    void commit();

private:
    struct Area {
        std::filesystem::path folder;
        bool shared = false;  // "<root>/Config.Msi" itself, where other operations stage too
        std::string prefix;   // of this operation's names there ("<pid>-<n>-"); none in a folder of its own
    };
    struct Entry {
        std::filesystem::path staged;
        std::filesystem::path target;
        std::size_t area = 0;
        std::filesystem::path kept;  // the entry that was at the target, under a second name
        bool published = false;
    };

    // The staging area on the volume of `folder` (made on first use); npos with `error`.
    std::size_t areaFor(const std::filesystem::path& folder, std::string& error);
    std::filesystem::path newName(std::size_t area);
    // One flush of every volume with a staging area; false with `error` when one fails.
    bool flush(std::string& error);

    std::filesystem::path root_;
    std::vector<Area> areas_;
    std::map<dev_t, std::size_t> areaByVolume_;
    std::map<std::filesystem::path, dev_t> volumeByFolder_;
    std::vector<Entry> entries_;
    std::vector<std::filesystem::path> madeFolders_;
    std::size_t names_ = 0;
    bool publishing_ = false;
};

}  // namespace platform::detail
