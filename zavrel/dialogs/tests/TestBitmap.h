// TestBitmap.h — writes a minimal Windows bitmap file (headers only) of a given size, as the
// page model reads pictures: whether the file loads, and its size.
#pragma once

#include <platform/HostPath.h>

#include "TempSystemRoot.h"

#include <cstdint>
#include <string>

namespace pagetest {

inline void WriteBitmap(const std::wstring& windowsPath, int width, int height) {
    std::string bmp(54, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54);   // file size
    put32(10, 54);  // pixel data offset
    put32(14, 40);  // info header size
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    bmp[26] = 1;   // planes
    bmp[28] = 24;  // bits per pixel
    testsupport::writeFile(platform::toHostPath(windowsPath), bmp);
}

}  // namespace pagetest
