// SetupPathUtil.cpp — paths of the install media's files.
#include <zavrel/driver/SetupPathUtil.h>

std::wstring GetSetupIniPath(const std::wstring& folder) { return folder + L"setup.ini"; }
