// ListedFile.h — the files of a DU folder listed once: each is found in the listing as the
// platform's path mapping would find it, and read through the folder held open instead of by
// its Windows path. Private to the readers, the package loader and the model manager.
#pragma once

#include <zavrel/shared/XmlHelpers.h>

#include <platform/RegularFile.h>

#include <filesystem>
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

/// A DU folder held open and listed once; `complete` is false when it could not be listed or
/// a name is outside ASCII (whose case-insensitive match the listing does not decide): its
/// files are then asked for by their Windows paths.
struct FolderListing {
    bool complete = false;
    platform::OpenHostFolder folder;
};

/// Opens and lists the folder at `host` into `listing`.
void ListHostFolder(const std::filesystem::path& host, FolderListing& listing);

/// The file `name` of a complete listing, as the path mapping picks it (the exact name, else
/// the first in name order that equals it regardless of letter case); not found when the
/// folder holds no such entry or only a link to nothing. `listing` must outlive the result.
ListedFile ListedFileNamed(const FolderListing& listing, const std::wstring& name);

/// True when the entry the path mapping picks for `name` is a regular file (a link followed).
bool ListsRegularFile(const FolderListing& listing, const std::wstring& name);
