// MsiQueries.h — Windows Installer product information and file versions into a CString.
// Both return the Windows Installer result (0 success) and empty the value first.
#pragma once

#include <zavrel/windows/CString.h>
#include <zavrel/windows/TivoltExport.h>

#include <cstdint>

/// A property of an installed product; results other than 0 and 234 of the size query come back
/// unchanged (1605 unknown product, 1608 unknown property).
TIVOLT_API std::uint32_t myMsiGetProductInfo(const wchar_t* productCode, const wchar_t* property, CString& value);
/// The version of a file: 2 no such file, 5 no access, 1006 no version (the version stays empty).
TIVOLT_API std::uint32_t myMsiGetFileVersion(const wchar_t* filePath, CString& version);
