// ManifestAccessException.h — the exception raised when a statement on a manifest fails.
#pragma once

#include <zavrel/manifest/NembraExport.h>
#include <zavrel/shared/InstallException.h>

#include <string>

/// Raised by every manifest operation whose SQL statement fails, and by any operation on a
/// manifest that has been closed. It carries the statement as it was built and SQLite's error
/// text; `what` stays "InstallException thrown", the texts are reached through the getters.
class NEMBRA_API ManifestAccessException : public InstallException {
public:
    /// The code every manifest access failure carries.
    static constexpr int Code = 7;

    ManifestAccessException(const std::wstring& statement, const std::wstring& errorMessage);
    ManifestAccessException(const ManifestAccessException& other);
    ManifestAccessException& operator=(const ManifestAccessException& other);
    ~ManifestAccessException() override;

    /// The statement that failed (empty when none ran, as for a closed manifest).
    std::wstring getStatement() const;
    /// SQLite's error text for it, or the reason no statement ran.
    std::wstring getErrorMessage() const;

private:
    std::wstring statement;
    std::wstring errorMessage;
};
