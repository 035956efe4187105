// RenameDUAndUpdateShortcutTransform.cpp — the shortcut's arguments pointed at new properties,
// their translation actions and declarations, and the texts in the DU's language files.
#include <zavrel/tools/oemparser/RenameDUAndUpdateShortcutTransform.h>

#include <zavrel/tools/oemparser/DomWalk.h>
#include "LanguageStrings.h"

#include <zavrel/tools/oemparser/XmlText.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/core/util/StringUtil.h>

#include <xercesc/util/XMLException.hpp>

#include <algorithm>

using namespace xercesc;

namespace OemParser {
namespace {

// Numbers the shortcut updates of the whole run; never reset.
int shortcutCounter = 0;

std::wstring upper(const std::wstring& text) { return PocoWrapper::toUpper(text); }

const LanguageFileMessages kShortcutMessages{L"No product resource folder found", L"Product language resource file ",
                                             L" does not exist for shortcut update operation.."};

}  // namespace

// Gives the number of shortcut updates started so far, over all objects. An update counts even if
// one of its later steps fails.
int RenameDUAndUpdateShortcutTransform::shortcutUpdateCount() { return shortcutCounter; }

std::wstring RenameDUAndUpdateShortcutTransform::propertyIdOfKind(const std::wstring& kind, int n,
                                                                  bool stringId) const {
    const std::wstring target = targetId_.w_str();
    const std::size_t at = target.find(L"shortcut");
    const std::wstring tail = at == std::wstring::npos ? target : target.substr(at);
    std::wstring id = L"shortcut." + kind + std::to_wstring(n) + L"." + oemName_ + L"." + tail;
    if (stringId) id += L"_stringid";
    // Applied to the complete id, so hyphens in the OEM name are replaced as well as those in the
    // target.
    std::replace(id.begin(), id.end(), L'-', L'_');
    return upper(id);
}

// The references are renamed in every case, but the shortcut is touched only when link paths or
// descriptions were given. Without them the result of the renaming is returned; otherwise it is
// true, also after an exception that was logged here.
bool RenameDUAndUpdateShortcutTransform::transformActions(const XMLCh* elementName, const XMLCh* attributeName,
                                                          DOMDocument* document) {
    const bool renamed = renameActionDURefs(elementName, attributeName, document);
    if (linkPaths_.empty() && descriptions_.empty()) return renamed;
    try {
        updateShortcut(document);
    } catch (const XMLException& e) {
        logError(L"Error parsing xml document : " + FromXMLChString(e.getMessage()));
    } catch (const DOMException& e) {
        logError(L"Error parsing xml document : " + FromXMLChString(e.getMessage()));
    }
    return true;
}

// The order of the steps matters. replaceArgument points the shortcut at new properties and
// collects the names of the old ones, and the two remove steps depend on that collection. The new
// properties are then declared, filled by translation actions, and given their texts in the
// language files.
void RenameDUAndUpdateShortcutTransform::updateShortcut(DOMDocument* document) {
    // The counter is raised once for each update, so the link and description ids of one shortcut
    // share the same number.
    const int n = ++shortcutCounter;
    const std::wstring linkProperty = propertyIdOfKind(L"link", n, false);
    const std::wstring descProperty = propertyIdOfKind(L"desc", n, false);
    replaceArgument(document, L"LINKFULLPATH", L"[" + linkProperty + L"]");
    replaceArgument(document, L"DESCRIPTION", L"[" + descProperty + L"]");
    removeReplacedDeclarations(document);
    removeReplacedTranslations(document);
    addPropertyDeclaration(document, linkProperty);
    addPropertyDeclaration(document, descProperty);
    // The string ids use the same kind and number as the properties, which ties each property to
    // its text.
    const std::wstring linkStringId = propertyIdOfKind(L"link", n, true);
    const std::wstring descStringId = propertyIdOfKind(L"desc", n, true);
    insertTranslationActions(document, linkProperty, linkStringId, descProperty, descStringId);
    writeStrings(linkStringId, descStringId);
}

// Sets the named argument in the chosen actions and remembers the property that each one used
// before. With pathToTarget_ set, the actions that have that target are changed; otherwise the
// document's actions are gone through in order. argumentName must be given in upper case, because
// the name found in the document is converted before the comparison.
void RenameDUAndUpdateShortcutTransform::replaceArgument(DOMDocument* document, const std::wstring& argumentName,
                                                         const std::wstring& value) {
    const auto actions = elementsNamed(L"action", document);
    if (!actions) return;
    const auto replaceIn = [&](DOMElement* action) {
        for (DOMElement* child : childElements(action)) {
            if (upper(attributeText(child, L"name")) != argumentName) continue;
            std::wstring old = attributeText(child, L"value");
            // Turns a property reference into its plain name, for example "[OLD]" into "OLD",
            // because declarations and translation outputs carry the name without brackets. The
            // first bracket of each kind is removed; a value without brackets is remembered
            // unchanged.
            if (const auto open = old.find(L'['); open != std::wstring::npos) old.erase(open, 1);
            if (const auto close = old.find(L']'); close != std::wstring::npos) old.erase(close, 1);
            replacedPropertyNames_.insert(old);
            setAttributeText(child, L"value", value);
        }
    };
    // The target path is compared exactly, while the argument name is compared without regard to
    // case. Every action with a matching target is changed, not just the first.
    if (!pathToTarget_.empty()) {
        for (DOMElement* action : *actions) {
            const auto children = childElements(action);
            const bool targeted = std::any_of(children.begin(), children.end(), [&](const DOMElement* child) {
                return upper(attributeText(child, L"name")) == L"PATHTOTARGET" &&
                       attributeText(child, L"value") == pathToTarget_;
            });
            if (targeted) replaceIn(action);
        }
        return;
    }
    int shortcuts = 0;
    for (DOMElement* action : *actions) {
        // The id check only counts shortcuts; it does not limit the change to them. The increment
        // happens only for a CreateShortcut action, so the first one is handled and the second
        // ends the loop, because without a target path it is unclear which shortcut is meant.
        if (attributeText(action, L"id") == L"CreateShortcut" && ++shortcuts == 2) {
            logError(L"Multiple Shortcuts found in deploymentUnit without a pathToTarget identifier");
            return;
        }
        replaceIn(action);
    }
}

// Only the declarations of the properties that the shortcut used before are removed, and never
// one whose id is on the exclude list: other declarations of the seed stay whole.
void RenameDUAndUpdateShortcutTransform::removeReplacedDeclarations(DOMDocument* document) {
    // Excluded ids are compared in upper case, so their spelling in the list does not matter. The
    // replaced names are compared exactly as they stood in the shortcut.
    std::set<std::wstring> excluded;
    for (const auto& id : excludeList_) excluded.insert(upper(id));
    try {
        const auto declarations = elementsNamed(L"propertyDeclaration", document);
        if (!declarations) return;
        for (auto at = declarations->rbegin(); at != declarations->rend(); ++at) {
            const std::wstring id = attributeText(*at, L"id");
            if (replacedPropertyNames_.count(id) == 0 || excluded.count(upper(id)) != 0) continue;
            (*at)->getParentNode()->removeChild(*at);
        }
    } catch (const DOMException& e) {
        logError(FromXMLChString(e.getMessage()));
    }
}

// Removes the TranslateString actions that filled the old properties. It recognises them by an
// output child with the id TranslatedString whose property is one of the replaced names. The
// exclude list is not consulted here.
void RenameDUAndUpdateShortcutTransform::removeReplacedTranslations(DOMDocument* document) {
    try {
        const auto actions = elementsNamed(L"action", document);
        if (!actions) return;
        for (auto action = actions->rbegin(); action != actions->rend(); ++action) {
            if (attributeText(*action, L"id") != L"TranslateString") continue;
            const auto children = childElements(*action);
            // One matching output is enough to remove the whole action, including its other
            // children.
            const bool replaced = std::any_of(children.rbegin(), children.rend(), [&](const DOMElement* child) {
                return attributeText(child, L"id") == L"TranslatedString" &&
                       replacedPropertyNames_.count(attributeText(child, L"property")) != 0;
            });
            if (replaced) (*action)->getParentNode()->removeChild(*action);
        }
    } catch (const DOMException& e) {
        logError(FromXMLChString(e.getMessage()));
    }
}

// Declares the property below the first properties element. If there is none, the error is logged
// and the update goes on with its next step.
void RenameDUAndUpdateShortcutTransform::addPropertyDeclaration(DOMDocument* document, const std::wstring& propertyId) {
    const auto properties = elementsNamed(L"properties", document);
    if (!properties || properties->empty()) {
        logError(L"Unable to find any <properties> nodes. Property " + propertyId + L" is not declared.");
        return;
    }
    DOMElement* declaration = createElement(document, L"propertyDeclaration");
    setAttributeText(declaration, L"id", propertyId);
    setAttributeText(declaration, L"description", L"");
    setAttributeText(declaration, L"hidden", L"false");
    setAttributeText(declaration, L"label", L"");
    properties->front()->appendChild(declaration);
}

// Adds two actions that fill the new link and description properties from the language strings.
// Both are placed directly before the first CreateShortcut action. If there is none, neither is
// added, which the log reports.
void RenameDUAndUpdateShortcutTransform::insertTranslationActions(DOMDocument* document,
                                                                  const std::wstring& linkProperty,
                                                                  const std::wstring& linkStringId,
                                                                  const std::wstring& descProperty,
                                                                  const std::wstring& descStringId) {
    const auto actions = elementsNamed(L"action", document);
    DOMElement* shortcut = nullptr;
    if (actions) {
        const auto found = std::find_if(actions->begin(), actions->end(), [](const DOMElement* action) {
            return attributeText(action, L"id") == L"CreateShortcut";
        });
        if (found != actions->end()) shortcut = *found;
    }
    if (shortcut == nullptr) {
        logError(L"No CreateShortcut action found. Translation actions for " + linkProperty + L" and " +
                 descProperty + L" are not added.");
        return;
    }
    // Builds one action from an argument with the text and an output that names the receiving
    // property. This is the same shape that removeReplacedTranslations looks for.
    const auto translation = [&](const std::wstring& text, const std::wstring& property) {
        DOMElement* action = createElement(document, L"action");
        setAttributeText(action, L"id", L"TranslateString");
        DOMElement* arg = createElement(document, L"arg");
        setAttributeText(arg, L"name", L"StringToTranslate");
        setAttributeText(arg, L"value", text);
        DOMElement* output = createElement(document, L"output");
        setAttributeText(output, L"id", L"TranslatedString");
        setAttributeText(output, L"property", property);
        action->appendChild(arg);
        action->appendChild(output);
        // Each action is inserted right before the shortcut, so the document order follows the
        // order of the calls: link, description, shortcut.
        shortcut->getParentNode()->insertBefore(action, shortcut);
    };
    // The link text starts with the folder property, and the string id follows between # signs.
    // With the folder text "[F]" and the id S this gives "[F]#S#". The description has no such
    // prefix.
    translation(linkFolderProperty_ + L"#" + linkStringId + L"#", linkProperty);
    translation(L"#" + descStringId + L"#", descProperty);
}

// Writes the link paths and descriptions under the ids that the translation actions refer to. The
// two passes are kept apart, because each later decides about the defaults of its own texts.
void RenameDUAndUpdateShortcutTransform::writeStrings(const std::wstring& linkStringId,
                                                      const std::wstring& descStringId) {
    const std::wstring folder = languageResourceFolder(outputFolder_, duResolvedId_.w_str());
    const LanguagePass links = writeLanguageTexts(linkPaths_, folder, linkStringId, kShortcutMessages);
    const LanguagePass descriptions = writeLanguageTexts(descriptions_, folder, descStringId, kShortcutMessages);
    const auto codes = languageCodesInFolder(folder);
    if (!codes) {
        logError(kShortcutMessages.missingFolder);
        return;
    }
    // Each language found in the folder is handled once for the link and once for the description,
    // each time with the matching pass and string id. Mixing them would put one kind of text under
    // the other's id.
    for (const auto& code : *codes) {
        writeLanguageDefault(code, links, folder, linkStringId, kShortcutMessages);
        writeLanguageDefault(code, descriptions, folder, descStringId, kShortcutMessages);
    }
}

}  // namespace OemParser
