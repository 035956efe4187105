// MessageBox.cpp — Linux: message boxes go to standard error; nobody is waited for.
#include <platform/MessageBox.h>

#include <cstdio>

namespace platform {

void showMessageBox(std::string_view captionUtf8, std::string_view textUtf8, MessageBoxIcon icon) {
    const char* kind = icon == MessageBoxIcon::Error     ? "error"
                       : icon == MessageBoxIcon::Warning ? "warning"
                       : icon == MessageBoxIcon::Information ? "information"
                                                              : "message";
    std::fprintf(stderr, "[%s box] %.*s: %.*s\n", kind, static_cast<int>(captionUtf8.size()), captionUtf8.data(),
                 static_cast<int>(textUtf8.size()), textUtf8.data());
    std::fflush(stderr);
}

}  // namespace platform
