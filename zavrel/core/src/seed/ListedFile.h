// ListedFile.h — a file of a DU folder that the package loader has just listed: read through
// the folder it holds open instead of by its Windows path. Private to the readers.
#pragma once

#include <zavrel/shared/XmlHelpers.h>

#include <platform/RegularFile.h>

#include <string>

/// A file of a folder that was just listed: `listed` says the listing answers for it, and then
/// `folder` is the open folder that holds it, with its entry `name` there (the name the path
/// mapping would take: the exact one, else the first in name order that differs only in
/// letter case), or null when the folder holds no such file. An unlisted file is looked up
/// by its Windows path as usual.
struct ListedFile {
    bool listed = false;
    const platform::OpenHostFolder* folder = nullptr;
    std::string name;
};

/// LoadXmlDocument (XmlHelpers.h) of a file the listing found (`file.folder` not null): the
/// bytes are read through the open folder; messages name the file by its Windows path `path`.
LoadedXmlDocument LoadListedXmlDocument(const std::wstring& path, const ListedFile& file, const std::string& rootName);
