// EnvironmentCopy.h — a temporary setting of one variable of this process's environment, and the
// copy of files and folder trees.
//
// The pair changes the calling process's own environment (what children inherit), under the
// platform's environment lock. The flag and the former value are the whole saved state, held by
// the caller; the flag is written on every path, so a restore never removes a variable that
// existed before.
#pragma once

#include <zavrel/windows/CString.h>
#include <zavrel/windows/TivoltExport.h>

#include <zavrel/shared/ILogger.h>

#include <memory>

/// Sets `name` to `value` and returns its former value (empty when it did not exist, logged
/// "Environment variable <name> does not exist."). `existed` tells whether it existed. A name the
/// system refuses logs "SetEnvironmentVariable failed (<code>)" and returns an empty text.
TIVOLT_API CString temporarySetEnvironmentVariable(std::shared_ptr<ILogger> logger, CString name, CString value,
                                                   bool& existed);

/// Puts the variable back: the former value when it existed, else removes it. False when the
/// value cannot be set (logged).
TIVOLT_API bool restoreEnvironmentVariable(std::shared_ptr<ILogger> logger, CString name, CString formerValue,
                                           bool existed);

/// Copies the file, folder (with its content) or wildcard matches of the last part of `source`
/// (Windows paths): into `destination` when it is an existing folder, else to `destination` as its
/// new name (several matches: into a folder of that name). Replaces files without asking, shows
/// nothing, and logs "FileRecursiveCopy - SHFileOperation return code: <code>". True when it copied.
TIVOLT_API bool FileRecursiveCopy(std::shared_ptr<ILogger> logger, CString source, CString destination);
