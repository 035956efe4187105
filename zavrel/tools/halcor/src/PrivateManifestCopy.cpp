// PrivateManifestCopy.cpp — mkdtemp below the emulated temporary folder, plain file copies.
#include "PrivateManifestCopy.h"

#include <platform/HostPath.h>

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace halcor {

PrivateManifestCopy::PrivateManifestCopy(const std::wstring& manifestPath) {
    const std::wstring temp = platform::tempFolder();
    std::string pattern = (platform::toHostPath(temp) / "halcor-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    const fs::path source = platform::toHostPath(manifestPath);
    const fs::path target = folder_ / "Nembra.sqlite";
    std::error_code ec;
    if (!fs::copy_file(source, target, ec)) return;
    // A journal left by an interrupted writer travels along, so SQLite undoes it in the copy.
    for (const char* suffix : {"-journal", "-wal"}) {
        fs::path companion = source;
        companion += suffix;
        fs::path companionCopy = target;
        companionCopy += suffix;
        if (fs::exists(companion, ec) && !fs::copy_file(companion, companionCopy, ec)) return;
    }
    path_ = platform::toWindowsPath(target);
}

PrivateManifestCopy::~PrivateManifestCopy() {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

}  // namespace halcor
