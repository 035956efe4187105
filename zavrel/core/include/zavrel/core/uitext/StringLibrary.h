// StringLibrary.h — string libraries: the in-memory tables of UI text files, alone or
// stacked.
//
// A UI text file is XML: root "uitext", one "language" element (attribute "langcode") and
// one "context" element whose "string" elements carry "id" and "value". Text ids compare
// without regard to case (Unicode lower-casing). A file is used whole or not at all.
// Libraries are not changed after construction, so reading one from several threads needs
// no lock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class IStringLibrary {
public:
    virtual ~IStringLibrary() = default;
    /// True and the text when the library holds the id; false and "" otherwise.
    [[nodiscard]] virtual bool TryGetString(const std::wstring& id, std::wstring& value) const = 0;
    /// TryGetString with the value thrown away.
    bool HasString(const std::wstring& id) const {
        std::wstring ignored;
        return TryGetString(id, ignored);
    }
    /// The name of the library that holds the id, or "" when none does.
    virtual std::wstring GetLibraryName(const std::wstring& id) const = 0;
};

using StringMap = std::map<std::wstring, std::wstring>;

/// The table of one UI text file.
class BasicStringLibrary : public IStringLibrary {
public:
    /// Loads the file for `language`. A missing file (or an empty path) logs one Error line
    /// and leaves a library that answers every lookup with false and a Warn line.
    BasicStringLibrary(const std::wstring& path, const std::wstring& language);

    [[nodiscard]] bool TryGetString(const std::wstring& id, std::wstring& value) const override;
    /// The file name the library was loaded from when it holds the id; else "".
    std::wstring GetLibraryName(const std::wstring& id) const override;

private:
    std::shared_ptr<StringMap> strings_;  // null when nothing was loaded
    std::wstring name_;
};

/// An ordered stack of libraries; the last entry has the highest precedence. Null entries
/// are empty slots and are skipped.
class ChainedStringLibrary : public IStringLibrary {
public:
    explicit ChainedStringLibrary(std::vector<std::shared_ptr<IStringLibrary>> libraries);

    [[nodiscard]] bool TryGetString(const std::wstring& id, std::wstring& value) const override;
    std::wstring GetLibraryName(const std::wstring& id) const override;

private:
    std::vector<std::shared_ptr<IStringLibrary>> libraries_;
};

namespace StringLibraryUtility {

/// The checked loader: the path and the language must not be empty and the path must name a
/// regular file (assertions). Null when the file was rejected.
std::shared_ptr<StringMap> LoadStringMap(const std::wstring& uiTextPath, const std::wstring& setupUILanguage);

}  // namespace StringLibraryUtility

/// Reads one UI text file into a new map keyed by the lower-cased id; null (with one Error
/// line saying why) when the file breaks the format or names another language.
std::shared_ptr<StringMap> getStringMap(const std::wstring& path, const std::wstring& language);
