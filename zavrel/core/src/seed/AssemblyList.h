// AssemblyList.h — reading a DU's assemblylist.xml: the files the DU installs, their sizes and
// the folder property each lands in. The DU seed reader sums them per folder property.
//
// Error contract: a file that cannot be loaded (missing, wrong root, not well-formed) gives
// null after the XML loader's log line; a "file" entry without one of its attributes or with
// an empty size is logged at Error and skipped; a size that is not a decimal number throws
// Poco::SyntaxException to the caller (the model loader logs the DU folder and drops it).
#pragma once

#include "seed/ListedFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

/// One accepted "file" entry.
struct AssemblyListData {
    std::wstring name;
    /// The folder property without its square brackets, e.g. InstallDir.
    std::wstring installDir;
    /// Size in bytes; 64-bit, so files of 2 GiB and more keep their size.
    std::int64_t size = 0;
};

using AssemblyListDataList = std::vector<AssemblyListData>;

/// The entries of the assembly list at `path`, "sourcedir" after "sourcedir" in document
/// order; null when the file cannot be loaded.
/// With `listed`, the file the folder's listing found is read (messages still name `path`).
std::shared_ptr<AssemblyListDataList> GetAssemblyListData(const std::wstring& path, const ListedFile* listed = nullptr);

/// The sizes of an assembly list's accepted entries, for summing per folder property: the
/// folder properties (without their brackets) in the order first named, and per entry, in
/// document order, the index of its folder and its size in bytes.
struct AssemblyListSizes {
    std::vector<std::wstring> folders;
    std::vector<std::pair<std::size_t, std::int64_t>> entries;
};

/// What GetAssemblyListData reads of the list, the same entries accepted with the same
/// messages, but only the folders and sizes; nothing when the file cannot be loaded.
std::optional<AssemblyListSizes> GetAssemblyListSizes(const std::wstring& path, const ListedFile* listed = nullptr);

/// The text between the first "[" and the first "]" after it; the whole text when it holds
/// no such pair. Used for the folder properties of assembly lists and disk costs.
std::wstring StripPropertyBrackets(const std::wstring& text);
