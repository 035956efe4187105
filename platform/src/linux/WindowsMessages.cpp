// WindowsMessages.cpp — the message table of the Windows error numbers the layer reports.
#include <platform/WindowsMessages.h>

#include <iterator>

namespace platform {
namespace {

struct Message {
    std::uint32_t code;
    const wchar_t* text;
};

// Each text ends in a line break, which callers receive as part of the message. The %1 of code 193
// is handed out as it stands, since systemMessage fills in no arguments.
constexpr Message kMessages[] = {
    {0, L"The operation completed successfully.\r\n"},
    {2, L"The system cannot find the file specified.\r\n"},
    {3, L"The system cannot find the path specified.\r\n"},
    {5, L"Access is denied.\r\n"},
    {8, L"Not enough memory resources are available to process this command.\r\n"},
    {13, L"The data is invalid.\r\n"},
    {32, L"The process cannot access the file because it is being used by another process.\r\n"},
    {50, L"The request is not supported.\r\n"},
    {53, L"The network path was not found.\r\n"},
    {80, L"The file exists.\r\n"},
    {87, L"The parameter is incorrect.\r\n"},
    {122, L"The data area passed to a system call is too small.\r\n"},
    {126, L"The specified module could not be found.\r\n"},
    {127, L"The specified procedure could not be found.\r\n"},
    {183, L"Cannot create a file when that file already exists.\r\n"},
    {193, L"%1 is not a valid Win32 application.\r\n"},
    {234, L"More data is available.\r\n"},
    {259, L"No more data is available.\r\n"},
    {1016, L"An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or "
           L"write out, or flush, one of the files that contain the system's image of the registry.\r\n"},
};

// Each thread has its own last error, starting at 0, so a failure on one thread does not overwrite
// what another is about to read.
thread_local std::uint32_t tLastError = 0;

}  // namespace

std::wstring systemMessage(std::uint32_t code) {
    // An HRESULT that wraps a Win32 error carries the number in its low half: 0x80070005 becomes 5
    // and finds "Access is denied."
    if ((code & 0xFFFF0000u) == 0x80070000u)
        code &= 0xFFFFu;
    for (const auto& m : kMessages)
        if (m.code == code)
            return m.text;
    // A code outside the table gives an empty text, so a caller can tell it from a known one.
    return {};
}

std::uint32_t lastError() noexcept { return tLastError; }

void setLastError(std::uint32_t code) noexcept { tLastError = code; }

}  // namespace platform
