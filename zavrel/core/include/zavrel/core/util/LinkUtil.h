// LinkUtil.h — makes a folder reachable under a second path, and removes that path again.
//
// A symbolic link is tried first; where it cannot be made and the target is on a fixed local
// drive of a volume with reparse points, a junction is made instead. The object owns the link
// it made and removes it when destroyed. Every step is logged at Info; no operation throws for
// a system failure.
#pragma once

#include <string>

class LinkUtil {
public:
    /// Characters of the longest junction target ("\??\" included) that fit the mount-point
    /// reparse buffer with the two terminating NULs.
    static constexpr std::size_t kMaxSubstituteNameLength = 258;

    LinkUtil() = default;
    ~LinkUtil();
    LinkUtil(const LinkUtil&) = delete;
    LinkUtil& operator=(const LinkUtil&) = delete;

    /// Makes `linkPath` lead to the folder `targetPath`. True when a symbolic link or junction
    /// now leads there; false, with the failed step in the log, otherwise (also for an empty
    /// path). A link this object held before is removed first.
    [[nodiscard]] bool CreateLink(const std::wstring& linkPath, const std::wstring& targetPath);
    /// Removes the link this object made, if any; the target stays untouched.
    void RemoveLink();

    /// The link's path as the path wrapper writes it; empty when the object holds no link.
    const std::wstring& linkPath() const { return linkPath_; }
    /// True when the link held is a symbolic link, false for a junction.
    bool isSymbolicLink() const { return isSymbolicLink_; }

    /// "\??\" followed by the target as the path wrapper writes it, without a trailing
    /// backslash except after a drive's colon (C:\ stays C:\).
    static std::wstring JunctionSubstituteName(const std::wstring& targetPath);

private:
    std::wstring linkPath_;
    bool isSymbolicLink_ = false;
};
