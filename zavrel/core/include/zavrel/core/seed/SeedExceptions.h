// SeedExceptions.h — the exceptions by which a seed reader refuses a seed whose schema version
// or version text it cannot handle. The install model manager catches both by type and
// remembers the product as unreadable.
#pragma once

#include <zavrel/shared/InstallException.h>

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
