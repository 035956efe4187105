// ListedFile.cpp — listing a DU folder once, and loading its files through the open folder.
#include "seed/ListedFile.h"

#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <algorithm>
#include <string_view>

namespace {

using Entry = platform::OpenHostFolder::Entry;

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative and
// pass as ASCII.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

/// The entry the path mapping takes for `name`; null when there is none.
const Entry* entryNamed(const FolderListing& listing, std::string_view name) {
    const Entry* match = nullptr;
    for (const auto& entry : listing.folder.entries()) {
        // An exact name wins at once, wherever it stands among the entries, even if a case variant
        // was already noted.
        if (entry.name == name) return &entry;
        // Keeping the smallest variant makes the answer independent of entry order: asked for
        // "du.xml" with "Du.xml" and "DU.xml" present, "DU.xml" is taken, as 'U' sorts before 'u'.
        if (equalsIgnoringCase(entry.name, name) && (match == nullptr || entry.name < match->name)) match = &entry;
    }
    return match;
}

}  // namespace

void ListHostFolder(const std::filesystem::path& host, FolderListing& listing) {
    // Cleared first, so that a reused listing whose open fails does not keep an earlier true.
    listing.complete = false;
    if (listing.folder.open(host) != platform::kErrorSuccess) return;
    const auto& entries = listing.folder.entries();
    listing.complete = std::all_of(entries.begin(), entries.end(), [](const Entry& entry) { return isAscii(entry.name); });
}

ListedFile ListedFileNamed(const FolderListing& listing, const std::wstring& name) {
    ListedFile file;
    // Set even when nothing is found: listed with a null folder means the file is absent, while
    // unlisted means nobody has looked yet.
    file.listed = true;
    const Entry* entry = entryNamed(listing, PocoWrapper::toNarrow(name));
    if (entry != nullptr && entry->kind != Entry::Kind::missing) {
        file.folder = &listing.folder;
        file.name = entry->name;
    }
    return file;
}

bool ListsRegularFile(const FolderListing& listing, const std::wstring& name) {
    const Entry* entry = entryNamed(listing, PocoWrapper::toNarrow(name));
    return entry != nullptr && entry->kind == Entry::Kind::regularFile;
}

LoadedXmlDocument LoadListedXmlDocument(const std::wstring& path, const ListedFile& file, const std::string& rootName) {
    std::string bytes;
    // The null test comes first, so a file without an entry is never read and ends in the same
    // message and empty document as a failed read.
    if (file.folder == nullptr || file.folder->readRegularFile(file.name, bytes) != platform::kErrorSuccess) {
        InstallLog::Error(L"Could not open file " + path);  // as LoadXmlDocument reports it
        return {};
    }
    return ParseXmlDocument(path, std::move(bytes), rootName, false);
}
