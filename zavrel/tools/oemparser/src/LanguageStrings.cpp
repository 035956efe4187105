// LanguageStrings.cpp — language resource files updated through the DOM load and save.
#include "LanguageStrings.h"

#include <zavrel/tools/oemparser/DomWalk.h>

#include <zavrel/tools/oemparser/DomDocument.h>
#include <zavrel/tools/oemparser/XmlText.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/shared/File.h>

#include <xercesc/util/XMLException.hpp>

#include <algorithm>

using namespace xercesc;

namespace OemParser {
namespace {

// Adds UI strings to per-language XML files, one file per language code in a folder. The folder
// helpers build the path and turn file names into codes. An update runs in two passes that share a
// LanguagePass: writeLanguageTexts writes the given texts and records the codes and the default
// value, then writeLanguageDefault fills in a code that was not recorded. Both passes go through
// addStringToLanguageFile, which loads, changes and saves one file per call.
const std::wstring kUiTextSuffix = L".uitext.xml";

bool endsWith(const std::wstring& text, const std::wstring& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::wstring withoutTrailingBackslash(std::wstring path) {
    // One trailing backslash goes, so that "out\" and "out" both lead to "out\dunit\..." without a
    // doubled separator.
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

}  // namespace

std::wstring languageResourceFolder(const std::wstring& outputFolder, const std::wstring& duResolvedId) {
    return withoutTrailingBackslash(outputFolder) + L"\\dunit\\" + duResolvedId + L"\\actions\\strings";
}

std::optional<std::wstring> languageCodeOfFile(const std::wstring& fileName) {
    // A name that is nothing but the suffix is refused, as its code would be empty.
    // "en.uitext.xml" has 13 characters, the suffix 11, so the first 2 are the code "en".
    if (!endsWith(fileName, kUiTextSuffix) || fileName.size() == kUiTextSuffix.size()) return std::nullopt;
    return fileName.substr(0, fileName.size() - kUiTextSuffix.size());
}

std::optional<std::vector<std::wstring>> languageCodesInFolder(const std::wstring& folder) {
    const PocoWrapper::File directory(folder);
    if (!directory.isDirectory()) return std::nullopt;
    std::vector<std::wstring> names;
    std::vector<std::wstring> codes;
    // A folder that exists but cannot be listed gives an empty list, not the "none" that stands
    // for a missing folder.
    if (!directory.list(names)) return codes;
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const auto code = languageCodeOfFile(name);
        // The isFile test keeps out a subfolder whose name happens to end in the suffix.
        if (code && PocoWrapper::File(folder + L"\\" + name).isFile()) codes.push_back(*code);
    }
    return codes;
}

bool addStringToLanguageFile(const std::wstring& code, const std::wstring& folder, const std::wstring& stringId,
                             const std::wstring& value, const LanguageFileMessages& messages) {
    const std::wstring path = folder + L"\\" + code + kUiTextSuffix;
    if (!PocoWrapper::File(path).isFile()) {
        logError(messages.missingFilePrefix + path + messages.missingFileSuffix);
        return false;
    }
    auto document = loadDomDocument(path);
    if (!document) return false;
    try {
        DOMElement* text = createElement(document.get(), L"string");
        setAttributeText(text, L"id", stringId);
        setAttributeText(text, L"value", value);
        // The new element is not attached to the tree yet, so the first match is a string the file
        // already had.
        const auto strings = elementsNamed(L"string", document.get());
        DOMNode* parent = strings && !strings->empty() ? strings->front()->getParentNode()
                                                       : document->getDocumentElement();
        parent->appendChild(text);
    } catch (const XMLException& e) {
        logError(L"Error parsing xml document : " + FromXMLChString(e.getMessage()));
        return false;
    } catch (const DOMException& e) {
        logError(L"Error parsing xml document : " + FromXMLChString(e.getMessage()));
        return false;
    }
    return saveDomDocument(document.get(), path);
}

LanguagePass writeLanguageTexts(const LanguageTexts& texts, const std::wstring& folder, const std::wstring& stringId,
                                const LanguageFileMessages& messages) {
    LanguagePass pass;
    bool defaultFromAll = false;
    for (const auto& [value, codes] : texts) {
        for (const auto& code : codes) {
            if (code == L"all") {
                // The first "all" text wins and replaces a default taken earlier from "en"; once
                // it is set, "en" can no longer change it.
                if (!defaultFromAll) pass.defaultValue = value;
                defaultFromAll = true;
                continue;
            }
            if (code == L"en" && !defaultFromAll && pass.defaultValue.empty()) pass.defaultValue = value;
            // The code is recorded before its file is touched, so a later text with the same code
            // is skipped here and writeLanguageDefault skips it too.
            if (!pass.written.insert(code).second) continue;
            addStringToLanguageFile(code, folder, stringId, value, messages);
        }
    }
    return pass;
}

void writeLanguageDefault(const std::wstring& code, const LanguagePass& pass, const std::wstring& folder,
                          const std::wstring& stringId, const LanguageFileMessages& messages) {
    // Needs the result of writeLanguageTexts for the same string id; with another pass the test
    // would compare unrelated codes.
    if (pass.written.count(code) != 0) return;
    addStringToLanguageFile(code, folder, stringId, pass.defaultValue, messages);
}

}  // namespace OemParser
