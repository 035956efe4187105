// FileUtility.cpp — appending a line of text to a file.
#include "FileUtility.h"

#include <zavrel/shared/InstallLog.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <fstream>

namespace FileUtility {

// Adds a line to a file opened in binary append mode, so the line end is written exactly as given,
// and turns on stream exceptions so that a write that fails, even as late as the close, is logged
// and answered with false.
bool appendToFile(const std::wstring& path, const std::wstring& text) {
    std::ofstream out(platform::toHostPath(path), std::ios::binary | std::ios::app);
    if (!out) {
        InstallLog::Error(L"FileUtility::appendToFile: Error creating/opening " + path);
        return false;
    }
    out.exceptions(std::ios::failbit | std::ios::badbit);
    try {
        out << platform::toUtf8(text) << "\r\n";
        out.close();
    } catch (const std::ios_base::failure& failure) {
        InstallLog::Error(std::string("FileUtility::appendToFile: Exception caught: ") + failure.what());
        return false;
    }
    return true;
}

}  // namespace FileUtility
