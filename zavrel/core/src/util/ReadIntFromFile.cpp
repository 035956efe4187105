// ReadIntFromFile.cpp — reading a number that a small text file starts with.
#include <zavrel/core/util/ReadIntFromFile.h>

#include <platform/HostPath.h>
#include <platform/RegularFile.h>

#include <fstream>

bool ReadIntFromFile(const std::wstring& path, std::int32_t& value) {
    // Only a regular file is read: a FIFO or device in its place would block or never end.
    platform::OpenRegularFile file;
    if (file.open(platform::toHostPath(path)) != platform::kErrorSuccess) return false;
    std::ifstream in(file.stablePath(), std::ios::in | std::ios::binary);
    if (!in) return false;
    std::int32_t read = 0;
    in >> read;
    if (in.fail() || in.bad()) return false;
    value = read;
    return true;
}
