// ListedFile.cpp — loading a listed file through the folder that holds it open.
#include "seed/ListedFile.h"

#include <zavrel/shared/InstallLog.h>

LoadedXmlDocument LoadListedXmlDocument(const std::wstring& path, const ListedFile& file, const std::string& rootName) {
    std::string bytes;
    if (file.folder == nullptr || file.folder->readRegularFile(file.name, bytes) != platform::kErrorSuccess) {
        InstallLog::Error(L"Could not open file " + path);  // as LoadXmlDocument reports it
        return {};
    }
    return ParseXmlDocument(path, std::move(bytes), rootName, false);
}
