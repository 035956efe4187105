// SeedExceptions.h — the exceptions by which a seed reader refuses a seed: one whose schema
// version or version text it cannot handle (the install model manager catches both by type and
// remembers the product as unreadable), and one that breaks the seed format (the run ends).
#pragma once

#include <zavrel/shared/InstallException.h>

#include <cstddef>
#include <memory>
#include <string>

/// A seed written for a schema version that this engine does not support.
class DUSchemaVersionException : public InstallException {
public:
    static constexpr int Code = 2201;
    DUSchemaVersionException() noexcept : InstallException(Code) {}
};

/// A version text in a seed that is not a valid version.
class InvalidVersionException : public InstallException {
public:
    static constexpr int Code = 2202;
    InvalidVersionException() noexcept : InstallException(Code) {}
};

/// A seed file that breaks the seed format where the readers cannot go on: a required element
/// or attribute missing, an element where it may not stand, elements nested too deep, a
/// companion file that exists but does not load. A damaged package is input, not a fault of
/// the installer, so it ends the run with an error naming the file and line instead of the
/// assertion handler. The readers throw it with the reason and the element where they found
/// the breach; the reader of the whole file adds the file's path and the line (`locate`).
class DamagedSeedException : public InstallException {
public:
    static constexpr int Code = 2203;
    /// A breach at `position`, a byte of the parsed file (an element's name); null when the
    /// place is not known.
    DamagedSeedException(std::wstring reason, const char* position);
    /// A breach of the whole file at `file` (no line).
    DamagedSeedException(std::wstring reason, std::wstring file);

    /// What is wrong, as the log shows it.
    const std::wstring& reason() const noexcept { return reason_; }
    /// The seed file's Windows path; empty until located.
    const std::wstring& file() const noexcept { return file_; }
    /// The line of the breach, from 1; 0 when it is not known.
    std::size_t line() const noexcept { return line_; }
    /// Names the file once: when no file is named yet, `file` becomes it and the line of the
    /// position is counted in `bytes`, the file's parsed bytes (which must still hold the
    /// position). Later calls (an enclosing file's reader) change nothing.
    void locate(const std::wstring& file, const std::shared_ptr<std::string>& bytes);

    /// Logs "Damaged seed file <file>, line: <n>" (", line" only when known) and
    /// "Error - <reason>" at Error, the first time it is called for this exception.
    void report() const;

private:
    std::wstring reason_;
    std::wstring file_;
    const char* position_ = nullptr;
    std::size_t line_ = 0;
    mutable bool reported_ = false;
};
