// CachedPropertyException.h — a cached property bank that cannot be read back.
#pragma once

#include <zavrel/shared/InstallException.h>

/// A protected value in the working manifest did not open for the current user (written under
/// another account, or changed); the load fails instead of reading garbage.
class CachedPropertyException : public InstallException {
public:
    static constexpr int Code = 2310;
    CachedPropertyException() noexcept : InstallException(Code) {}
};
