// DamagedManifestException.h — the exception raised for a manifest file whose content breaks
// the manifest's own rules, or a file at a manifest's path that is no manifest at all.
#pragma once

#include <zavrel/manifest/NembraExport.h>
#include <zavrel/shared/InstallException.h>

#include <string>

/// Raised when a manifest file is refused as damaged: its meta rows, a row the install state
/// or the upgrade meets, a table its layout must have, a text longer than a manifest holds, or
/// a file that no manifest ever was (an empty database, another program's tables). The failed
/// check and the message have been logged at Error before it is thrown; nothing has been
/// written to the file. Its code is SqliteManifest::DamagedManifestCode (8), so callers that
/// catch InstallException by code keep working.
class NEMBRA_API DamagedManifestException : public InstallException {
public:
    /// The code every damaged-manifest refusal carries.
    static constexpr int Code = 8;

    DamagedManifestException(std::wstring location, std::wstring check, std::wstring message);
    DamagedManifestException(const DamagedManifestException& other);
    DamagedManifestException& operator=(const DamagedManifestException& other);
    ~DamagedManifestException() override;

    /// The manifest's path, empty when the refusing code did not know it.
    std::wstring location() const;
    /// The check that failed, as logged.
    std::wstring check() const;
    /// What the check found, in words (may be empty).
    std::wstring message() const;
    /// One line for a reader: the message, or the check when there is no message.
    std::wstring describe() const;

private:
    std::wstring location_;
    std::wstring check_;
    std::wstring message_;
};
