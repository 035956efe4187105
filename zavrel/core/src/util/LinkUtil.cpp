// LinkUtil.cpp — symbolic links and junctions that the engine makes and removes.
#include <zavrel/core/util/LinkUtil.h>

#include <platform/Links.h>
#include <platform/Volume.h>
#include <zavrel/core/util/Format.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/core/util/WinUtil.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/StringConversion.h>

#include <Poco/Exception.h>

#include <utility>

namespace {

// A path as the path wrapper rebuilds it; a text it cannot parse stays as it is (the link
// calls below then fail on it and say so).
std::wstring rebuiltPath(const std::wstring& path) {
    try {
        return PocoWrapper::Path(path).toString();
    } catch (const Poco::Exception&) {
        return path;
    }
}

// The drive part of the path without colon or backslash, since CreateLink appends both to form a
// volume root such as C:\. A path that cannot be parsed gives an empty text.
std::wstring deviceOf(const std::wstring& path) {
    try {
        return PocoWrapper::Path(path).getDevice();
    } catch (const Poco::Exception&) {
        return {};
    }
}

// Length in 16-bit units, the unit of the reparse buffer.
std::size_t utf16Length(const std::wstring& text) {
    std::size_t length = 0;
    // Where wchar_t has 32 bits, a character above 0xFFFF is one element here but a surrogate pair
    // in UTF-16, so it counts as two units.
    for (const wchar_t c : text) length += static_cast<char32_t>(c) > 0xFFFF ? 2 : 1;
    return length;
}

}  // namespace

LinkUtil::~LinkUtil() { RemoveLink(); }

std::wstring LinkUtil::JunctionSubstituteName(const std::wstring& targetPath) {
    std::wstring name = L"\\??\\" + rebuiltPath(targetPath);
    if (name.size() >= 2 && name.back() == L'\\' && name[name.size() - 2] != L':') name.pop_back();
    return name;
}

// Tries a symbolic link first and falls back to a junction. Empty arguments return false before
// the held link is touched; a later failure returns false after that link has been removed.
// linkPath_ and isSymbolicLink_ are set only once a link exists on disk.
bool LinkUtil::CreateLink(const std::wstring& linkPath, const std::wstring& targetPath) {
    if (linkPath.empty() || targetPath.empty()) return false;
    // The object remembers a single path, so the old link has to go before linkPath_ is
    // overwritten; otherwise nothing would remove it later.
    RemoveLink();
    const std::wstring volumeRoot = deviceOf(linkPath) + L":\\";

    InstallLog::Info("Creating soft link.");
    InstallLog::Info(L"  Source path: " + targetPath);
    InstallLog::Info(L"  Link path:   " + linkPath);
    InstallLog::Info("Attempting to create symlink...");
    InstallLog::Info("Got entry point for CreateSymbolicLinkW() from kernel32");
    const std::uint32_t symlinkError = platform::createSymbolicLink(linkPath, targetPath);
    if (symlinkError == platform::kErrorSuccess) {
        InstallLog::Info("CreateSymbolicLink() call was successful.");
        linkPath_ = rebuiltPath(linkPath);
        isSymbolicLink_ = true;
        return true;
    }
    InstallLog::Info(PocoWrapper::format(L"CreateSymbolicLink() call failed with Windows error: %lu",
                                         static_cast<unsigned long>(symlinkError)));

    if (!IsOnFixedDrive(targetPath)) {
        InstallLog::Info("Skipping junction creation, since target path is not on a local fixed drive.");
        return false;
    }
    InstallLog::Info("Attempting to create junction...");
    std::uint32_t flags = 0;
    // The volume asked is the one that will hold the link, because the reparse point is written
    // there and not on the target's volume.
    if (platform::volumeFileSystemFlags(volumeRoot, flags) != platform::kErrorSuccess ||
        (flags & platform::kFileSupportsReparsePoints) == 0)
        return false;

    // The mount-point buffer holds at most kMaxSubstituteNameLength characters of target; a
    // longer one would overrun it, so it is refused before anything is made on disk.
    const std::wstring substituteName = JunctionSubstituteName(targetPath);
    if (utf16Length(substituteName) > kMaxSubstituteNameLength) {
        InstallLog::Info(L"Junction target is too long: " + StringUtil::ToWString(static_cast<long>(utf16Length(substituteName))) +
                         L" characters, at most " + StringUtil::ToWString(static_cast<long>(kMaxSubstituteNameLength)) +
                         L" fit.");
        InstallLog::Info("Junction creation failed.");
        return false;
    }
    if (platform::createJunction(linkPath, substituteName) != platform::kErrorSuccess) {
        InstallLog::Info("Junction creation failed.");
        return false;
    }
    InstallLog::Info("Junction creation succeeded.");
    linkPath_ = rebuiltPath(linkPath);
    // RemoveLink picks its branch by this flag, so it has to match the kind of link just made.
    isSymbolicLink_ = false;
    return true;
}

void LinkUtil::RemoveLink() {
    if (linkPath_.empty()) return;
    // The path is taken out before the deletion, so one link gets one attempt: a failed deletion
    // is logged and not repeated by the destructor.
    const std::wstring path = std::exchange(linkPath_, std::wstring());
    if (isSymbolicLink_) {
        InstallLog::Info("Deleting symlink...");
    } else {
        InstallLog::Info("Deleting junction...");
        // If the junction is already gone or something else stands at its path, nothing is
        // deleted.
        if (!platform::isLink(path)) {
            InstallLog::Info("Junction deletion skipped (got INVALID_HANDLE_VALUE from CreateFileW).");
            return;
        }
    }
    const bool deleted = platform::removeLink(path) == platform::kErrorSuccess;
    InstallLog::Info(std::string("  Deleted: ") + (deleted ? "true" : "false"));
}
