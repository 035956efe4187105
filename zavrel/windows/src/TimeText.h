// TimeText.h — the date and time texts of log lines, from a given broken-down local time.
#pragma once

#include <zavrel/windows/CString.h>

#include <ctime>

namespace tivolt {

/// "%Y/%m/%d".
CString formatDate(const std::tm& local);
/// "%I:%M:%S": the hour of the 12-hour clock (01 to 12), no AM or PM mark.
CString formatTime(const std::tm& local);
/// "<date>, <time>: <text>".
CString stampedLine(const std::tm& local, const CString& text);
/// The current local time.
std::tm localNow();

}  // namespace tivolt
