// PrivateManifestCopy.h — a copy of a manifest file (with the journal SQLite may have left
// beside it) in a folder made for this run only, removed again when the object goes away.
#pragma once

#include <filesystem>
#include <string>

namespace halcor {

class PrivateManifestCopy {
public:
    /// Copies the manifest at the Windows path `manifestPath`; valid() tells whether it worked.
    explicit PrivateManifestCopy(const std::wstring& manifestPath);
    ~PrivateManifestCopy();
    PrivateManifestCopy(const PrivateManifestCopy&) = delete;
    PrivateManifestCopy& operator=(const PrivateManifestCopy&) = delete;

    bool valid() const { return !path_.empty(); }
    /// The Windows path of the copy.
    const std::wstring& path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::wstring path_;
};

}  // namespace halcor
