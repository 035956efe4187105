// SystemMessages.cpp — the English message table.
#include <platform/SystemMessages.h>

namespace platform {

namespace {

// Looks up fixed English texts for Windows error numbers. A request first passes the language
// test, then an HRESULT that wraps a Windows error is reduced to that error, and the table is
// scanned for the number. The overload without a language asks for language 0 and turns a missing
// text into an empty string.
struct Message {
    std::uint32_t id;
    const wchar_t* text;
};

// Each text ends in CR LF, which callers receive as part of it. The "%1" in 193 is returned as it
// stands, since nothing here fills in inserts.
constexpr Message kMessages[] = {
    {0, L"The operation completed successfully.\r\n"},
    {1, L"Incorrect function.\r\n"},
    {2, L"The system cannot find the file specified.\r\n"},
    {3, L"The system cannot find the path specified.\r\n"},
    {5, L"Access is denied.\r\n"},
    {6, L"The handle is invalid.\r\n"},
    {8, L"Not enough memory resources are available to process this command.\r\n"},
    {13, L"The data is invalid.\r\n"},
    {32, L"The process cannot access the file because it is being used by another process.\r\n"},
    {50, L"The request is not supported.\r\n"},
    {53, L"The network path was not found.\r\n"},
    {80, L"The file exists.\r\n"},
    {87, L"The parameter is incorrect.\r\n"},
    {112, L"There is not enough space on the disk.\r\n"},
    {122, L"The data area passed to a system call is too small.\r\n"},
    {126, L"The specified module could not be found.\r\n"},
    {127, L"The specified procedure could not be found.\r\n"},
    {183, L"Cannot create a file when that file already exists.\r\n"},
    {193, L"%1 is not a valid Win32 application.\r\n"},
    {234, L"More data is available.\r\n"},
    {259, L"No more data is available.\r\n"},
    {1016, L"An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, "
           L"or write out, or flush, one of the files that contain the system's image of the registry.\r\n"},
    {1060, L"The specified service does not exist as an installed service.\r\n"},
    {1603, L"Fatal error during installation.\r\n"},
};

// The low 10 bits of a language id hold the primary language, 0x09 for English, so 0x409 and 0x809
// both pass while 0x407 gives 7 and fails. The three ids compared whole are accepted as well.
bool hasEnglishTexts(std::uint16_t languageId) {
    return languageId == 0 || languageId == 0x400 || languageId == 0x800 || (languageId & 0x3FF) == 0x09;
}

}  // namespace

// A refused language and an unknown number both give nullopt. For example, 0x80070005 is reduced
// to 5 and yields "Access is denied."; an HRESULT of another facility is looked up unchanged.
std::optional<std::wstring> systemMessage(std::uint32_t messageId, std::uint16_t languageId) {
    if (!hasEnglishTexts(languageId)) return std::nullopt;
    // An HRESULT of the Windows facility carries a Windows error number in its low 16 bits.
    if ((messageId & 0xFFFF0000u) == 0x80070000u) messageId &= 0xFFFFu;
    for (const auto& message : kMessages)
        if (message.id == messageId) return std::wstring(message.text);
    return std::nullopt;
}

std::wstring systemMessage(std::uint32_t messageId) {
    return systemMessage(messageId, 0).value_or(std::wstring());
}

}  // namespace platform
