// LanguageStrings.h — UI texts that the ARP and shortcut transforms write into a DU's language
// resource files ("<code>.uitext.xml" in the DU's "actions\strings" folder).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace OemParser {

/// Texts per value: each value with the language codes it serves ("all" serves every
/// language; "en" is the default when no "all" is given).
using LanguageTexts = std::map<std::wstring, std::set<std::wstring>>;

/// The language resource folder of a DU in the output package:
/// output + "\dunit\" + resolved id + "\actions\strings".
std::wstring languageResourceFolder(const std::wstring& outputFolder, const std::wstring& duResolvedId);

/// The language code of a file name: the name less ".uitext.xml"; none for any other name.
std::optional<std::wstring> languageCodeOfFile(const std::wstring& fileName);

/// The language codes of the folder's UI text files in name order; none when the folder does
/// not exist.
std::optional<std::vector<std::wstring>> languageCodesInFolder(const std::wstring& folder);

/// The messages of one kind of update.
struct LanguageFileMessages {
    std::wstring missingFolder;      ///< the whole error line
    std::wstring missingFilePrefix;  ///< before the file's path
    std::wstring missingFileSuffix;  ///< after it
};

/// Appends a "string" element (id, value) to the language's file: beside the file's first
/// "string" element, or under the document element when the file has none. A missing file is
/// reported and skipped. True when the file was written.
bool addStringToLanguageFile(const std::wstring& code, const std::wstring& folder, const std::wstring& stringId,
                             const std::wstring& value, const LanguageFileMessages& messages);

/// What the first pass over one set of texts did: the codes it wrote and the default value.
struct LanguagePass {
    std::set<std::wstring> written;
    std::wstring defaultValue;
};

/// Writes each text to the files of its codes other than "all"; a code served by two texts gets
/// the first of them (map order) only. The default is the text for "all", else the first text
/// for "en".
LanguagePass writeLanguageTexts(const LanguageTexts& texts, const std::wstring& folder, const std::wstring& stringId,
                                const LanguageFileMessages& messages);

/// The default pass for one language file: the default value, unless the first pass wrote the
/// code already, so that no file holds two strings with one id.
void writeLanguageDefault(const std::wstring& code, const LanguagePass& pass, const std::wstring& folder,
                          const std::wstring& stringId, const LanguageFileMessages& messages);

}  // namespace OemParser
