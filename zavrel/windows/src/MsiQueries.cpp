// MsiQueries.cpp — product information and file versions through Windows Installer.
#include <zavrel/windows/MsiQueries.h>

#include <platform/MsiInstall.h>

#include <vector>

// Reads product properties and file versions in two calls, one to learn the length and one to
// fetch the text, and returns the installer's result code with the output emptied first.
std::uint32_t myMsiGetProductInfo(const wchar_t* productCode, const wchar_t* property, CString& value) {
    value.Empty();
    if (productCode == nullptr || property == nullptr) return 87;
    std::uint32_t size = 0;
    std::uint32_t result = platform::msiGetProductInfo(productCode, property, nullptr, &size);
    if (result != 0 && result != 234) return result;
    // A reported size of 10 gives 22 characters; they start as zeros, so the buffer reads as an
    // empty string if the second call writes nothing.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(size) * 2 + 2, L'\0');
    std::uint32_t capacity = static_cast<std::uint32_t>(buffer.size());
    result = platform::msiGetProductInfo(productCode, property, buffer.data(), &capacity);
    value = CString(buffer.data());
    return result;
}

std::uint32_t myMsiGetFileVersion(const wchar_t* filePath, CString& version) {
    version.Empty();
    if (filePath == nullptr) return 87;
    wchar_t one[1] = {L'\0'};
    std::uint32_t size = 1;
    std::uint32_t result = platform::msiGetFileVersion(filePath, one, &size);
    // These results end the query; others go on, and the second call decides what is returned.
    if (result == 2 || result == 5 || result == 1006) return result;
    std::vector<wchar_t> buffer(static_cast<std::size_t>(size) + 1, L'\0');
    std::uint32_t capacity = static_cast<std::uint32_t>(buffer.size());
    result = platform::msiGetFileVersion(filePath, buffer.data(), &capacity);
    version = CString(buffer.data());
    return result;
}
