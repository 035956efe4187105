// DriveSpace.h — the space test behind the disk costing dialog: the bytes the selection needs
// per drive root, the walk over the machine's drives, and the size texts of the dialog's cells.
//
// Every drive that receives files must have room for them: a drive lacks space when it needs
// more bytes than its user may still write, or when it needs bytes and cannot take files at all
// (no such drive, a CD-ROM or RAM disk, a volume that cannot be queried). The install drive is
// one of these receiving drives, not the only one.
#pragma once

#include <zavrel/core/action/ActionResult.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace frollin {

/// Required bytes per drive root ("C:\").
using RequiredBytesByDrive = std::map<std::wstring, std::uint64_t>;

/// One row of the dialog: a drive the walk looked at.
struct DriveSpaceRow {
    /// "C:": the letter and a colon.
    std::wstring drive;
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    std::uint64_t required = 0;
    /// The volume answered its size; false for a receiving drive that cannot take files.
    bool queried = false;
    /// The drive needs more than it has (shown highlighted).
    bool lacksSpace = false;

    /// Available minus required, held at the ends of the signed 64-bit range.
    std::int64_t difference() const;
};

/// What one walk over the drives found.
struct DriveSpaceWalk {
    /// The queried removable, fixed and remote drives, and every receiving drive that lacks
    /// space, in drive-letter order.
    std::vector<DriveSpaceRow> rows;
    /// Some receiving drive lacks space.
    bool lacksSpace = false;
    /// The machine reported no drive at all.
    bool noDrives = false;
};

/// The bytes a disk cost (kilobytes per folder, as the product context gives it) requires per
/// drive root, the folder's first three characters. The kilobytes of one drive are summed
/// first, so a folder that frees space counts against the others there; a drive whose net is
/// below zero requires nothing, and a sum beyond the counter is held at the largest count
/// instead of wrapping round to a small one. Entries without a folder are left out.
RequiredBytesByDrive RequiredBytesOfDiskCost(const std::list<std::shared_ptr<DiskCostInfo>>& cost);

/// The requirement with every key upper-cased (Unicode simple case mapping); keys that become
/// equal are added together, held at the largest count instead of wrapping.
RequiredBytesByDrive UpperCasedRequirement(const RequiredBytesByDrive& required);

/// Walks the drives of the machine (platform drive roots, types and volume space) against
/// `required` (keys upper-cased, as UpperCasedRequirement gives them). Keys that are not a
/// drive root ("\\s", a relative text) name no drive and are not checked.
DriveSpaceWalk WalkDrives(const RequiredBytesByDrive& required);

/// A byte count as the dialog shows it: whole gigabytes when above 1 GB in absolute value,
/// else whole megabytes when above 1 MB, else whole kilobytes, "0KB" below 1 KB; each unit
/// truncated toward zero ("1536MB" for 1.5 GB, "-5GB").
std::wstring FormatSize(std::int64_t bytes);

}  // namespace frollin
