// SetupPathUtil.h — where the engine run finds the files of its install media.
#pragma once

#include <string>

/// The media folder text followed by "setup.ini". No separator is added: callers pass a folder
/// that ends with a backslash.
std::wstring GetSetupIniPath(const std::wstring& folder);
