// PayloadPackage.h — install packages of DU bundles over a generated payload, for tests that
// run whole installs: scripts/make-payload-package.py generates the payload, the DU seeds and
// one Windows Installer package per DU; scripts/lay-out-payload-package.sh adds the engine
// folder and the framework actions of a build.
#pragma once

#include "SourceTree.h"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace testsupport {

/// The generated product's facts (scripts/make-payload-package.py).
inline const std::string kPayloadProductId = "quenex.payload-4.0-core-nu";
inline const std::wstring kPayloadInstalliverse = L"quenex.payload-4.0";
/// The install root of a silent install, as a Windows path and below a system root.
inline const std::string kPayloadRootWindows = "C:\\Program Files\\Quenex Vormil\\Payload\\";
inline std::filesystem::path payloadInstallRoot(const std::filesystem::path& systemRoot) {
    return systemRoot / "drives/c/Program Files/Quenex Vormil/Payload";
}

/// The payload's shape: DU folders, files per DU folder, bytes per file, seed of the random halves.
struct PayloadShape {
    int dus = 3;
    int filesPerDu = 3;
    std::size_t fileSize = 4096;
    int seed = 1;
};

/// The payload DU's folder name ("du0001") and id, counting from 1.
inline std::string payloadDUName(int index) {
    std::string digits = std::to_string(index);
    return "du" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}
inline std::string payloadDUId(int index) { return "payload." + payloadDUName(index) + "-4.0-core-nu"; }

namespace payload_detail {
inline std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
inline void run(const std::string& command) {
    if (std::system((command + " > /dev/null").c_str()) != 0) throw std::runtime_error("failed: " + command);
}
}  // namespace payload_detail

/// Generates the payload package of `shape` into `folder`: `payload/<du>/` holds each DU's files,
/// `package/` the install package without the engine. Throws std::runtime_error on failure.
inline void generatePayloadPackage(const std::filesystem::path& folder, const PayloadShape& shape) {
    const std::filesystem::path script = sourceTreeFolder() / "scripts/make-payload-package.py";
    payload_detail::run("python3 " + payload_detail::quote(script.string()) + " --out " +
                        payload_detail::quote(folder.string()) + " --dus " + std::to_string(shape.dus) +
                        " --files-per-du " + std::to_string(shape.filesPerDu) + " --file-size " +
                        std::to_string(shape.fileSize) + " --seed " + std::to_string(shape.seed));
}

/// Makes the install package `package` of a generated one and the build's engine and framework
/// actions, found in the build folder `bin`. Throws std::runtime_error on failure.
inline void layOutPayloadPackage(const std::filesystem::path& bin, const std::filesystem::path& generated,
                                 const std::filesystem::path& package) {
    const std::filesystem::path script = sourceTreeFolder() / "scripts/lay-out-payload-package.sh";
    payload_detail::run("bash " + payload_detail::quote(script.string()) + " " + payload_detail::quote(bin.string()) +
                        " " + payload_detail::quote(generated.string()) + " " + payload_detail::quote(package.string()));
}

}  // namespace testsupport
