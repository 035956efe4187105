// WinUtil.h — the Program Files folders and drive types of the machine.
#pragma once

#include <string>

namespace WinUtil {

/// The path moved from the 64-bit Program Files folder ("ProgramFilesDir") to the 32-bit one
/// ("ProgramFilesDir (x86)"), both read from HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion in
/// the 64-bit view. A path inside the 64-bit folder (the folder itself, or below it after a
/// backslash; compared without regard to case) keeps its part after the folder; any other path,
/// and every path when either value cannot be read, comes back unchanged.
std::wstring GetProgramFilesFolder(const std::wstring& path);

}  // namespace WinUtil

/// True when the drive of the path is a fixed local drive.
bool IsOnFixedDrive(const std::wstring& path);
