// RenameDUAndUpdateARPTransform.cpp — the entry's actions rewritten in the DU's seed, the icon
// copied into the DU, the display names written into the DU's language files.
#include <zavrel/tools/oemparser/RenameDUAndUpdateARPTransform.h>

#include <zavrel/tools/oemparser/DomWalk.h>
#include "LanguageStrings.h"

#include <zavrel/tools/oemparser/XmlText.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>

#include <Poco/Exception.h>

#include <xercesc/util/XMLException.hpp>

#include <algorithm>

using namespace xercesc;

namespace OemParser {
namespace {

// Rewrites the actions of a deployment unit's document for an Add/Remove Programs entry and
// prepares the files that go with it. transformActions first renames the references, then sets the
// translated name and product id, and then the icon and publisher. If an icon value was written,
// updateIcon adds the copy command and puts the icon file into the output folder. The display
// names are written to the language files last, under the same string id that the action refers
// to.
std::wstring upper(const std::wstring& text) { return PocoWrapper::toUpper(text); }

// In the last action (document order) with id "TranslateStringIfConditionsEqual" whose
// "LHSCondition" argument is one of the two conditions, every "StringToTranslate" argument gets
// the value. Only that one action changes.
void setTranslationOfCondition(DOMDocument* document, const std::wstring& condition,
                               const std::wstring& patchCondition, const std::wstring& value) {
    const auto actions = elementsNamed(L"action", document);
    if (!actions) return;
    // The search runs from the end, so the first match is the last one in the document.
    for (auto action = actions->rbegin(); action != actions->rend(); ++action) {
        if (attributeText(*action, L"id") != L"TranslateStringIfConditionsEqual") continue;
        const auto children = childElements(*action);
        // The condition value must be the property name in square brackets, so for ARP.PRODUCTID
        // the value "[ARP.PRODUCTID]" or "[PATCH.ARP.PRODUCTID]" qualifies. The comparison is
        // case-sensitive.
        const bool qualifies = std::any_of(children.rbegin(), children.rend(), [&](const DOMElement* child) {
            const std::wstring conditionValue = attributeText(child, L"value");
            return attributeText(child, L"name") == L"LHSCondition" &&
                   (conditionValue == L"[" + condition + L"]" || conditionValue == L"[" + patchCondition + L"]");
        });
        if (!qualifies) continue;
        for (DOMElement* child : children)
            if (attributeText(child, L"name") == L"StringToTranslate") setAttributeText(child, L"value", value);
        return;
    }
}

const LanguageFileMessages kArpMessages{L"No ARP resource folder found", L"ARP language resource file ",
                                        L" does not exist for ARP update operation.."};

}  // namespace

// Builds the id that links the translation action to the language files, so both users must take
// it from here. With oemName_ Foo and target id x-arp-y, the tail is arp-y and the result is
// ARP.DISPLAY_NAME.FOO.ARP_Y_STRINGID. The search for "arp" is case-sensitive, and without a hit
// the whole target id is used.
std::wstring RenameDUAndUpdateARPTransform::displayNameStringId() const {
    const std::wstring target = targetId_.w_str();
    const std::size_t at = target.find(L"arp");
    const std::wstring tail = at == std::wstring::npos ? target : target.substr(at);
    std::wstring id = L"arp.DISPLAY_NAME." + oemName_ + L"." + tail + L"_stringid";
    std::replace(id.begin(), id.end(), L'-', L'_');
    return upper(id);
}

// The icon value, the copy command and the file in the output folder all use this name; they must
// agree for the entry to find its icon.
std::wstring RenameDUAndUpdateARPTransform::iconFileName() const { return L"OEM_ICON_" + targetId_.w_str() + L".ico"; }

// Returns true in every case that reaches the end, whatever the renaming reported and also after a
// logged exception. An exception skips the remaining steps, including the language files.
bool RenameDUAndUpdateARPTransform::transformActions(const XMLCh* elementName, const XMLCh* attributeName,
                                                     DOMDocument* document) {
    (void)renameActionDURefs(elementName, attributeName, document);
    try {
        const std::wstring stringId = displayNameStringId();
        setTranslationOfCondition(document, L"ARP.DISPLAYNAME", L"PATCH.ARP.DISPLAYNAME", L"#" + stringId + L"#");
        setTranslationOfCondition(document, L"ARP.PRODUCTID", L"PATCH.ARP.PRODUCTID", productId_.w_str());

        bool iconUsed = false;
        if (const auto actions = elementsNamed(L"action", document)) {
            for (auto action = actions->rbegin(); action != actions->rend(); ++action) {
                // Action ids and argument names are compared in upper case, so the ids held in
                // actionUpdates_ must be upper case to match.
                const std::wstring actionId = upper(attributeText(*action, L"id"));
                for (const auto& update : actionUpdates_) {
                    if (update->actions.count(actionId) == 0) continue;
                    const auto children = childElements(*action);
                    for (auto child = children.rbegin(); child != children.rend(); ++child) {
                        const std::wstring name = upper(attributeText(*child, L"name"));
                        // An empty displayIcon_ or publisher_ means that the existing value is
                        // kept.
                        if (name == L"DISPLAY_ICON" && !displayIcon_.empty()) {
                            setAttributeText(*child, L"value", L"[INSTALLDIR]setup\\icons\\" + iconFileName());
                            iconUsed = true;
                        } else if (name == L"PUBLISHER" && !publisher_.empty()) {
                            setAttributeText(*child, L"value", publisher_);
                        }
                    }
                }
            }
        }
        // Only needed when an action now points at the icon. This also guarantees that
        // displayIcon_ is not empty inside updateIcon.
        if (iconUsed) updateIcon(document);
        writeDisplayNames();
    } catch (const XMLException& e) {
        logError(L"Error parsing xml document : " + FromXMLChString(e.getMessage()));
    } catch (const DOMException& e) {
        logError(L"Error parsing xml document : " + FromXMLChString(e.getMessage()));
    }
    return true;
}

// Does three separate jobs: it removes the bundle install and uninstall actions, adds a command
// that copies the icon at installation, and copies the icon file into the output folder now. A
// DOMException in the first job is caught here, so the other two are still tried.
void RenameDUAndUpdateARPTransform::updateIcon(DOMDocument* document) {
    const std::wstring iconFile = iconFileName();

    bool bundlesRemoved = true;
    try {
        const auto actions = elementsNamed(L"action", document);
        if (actions) {
            for (auto action = actions->rbegin(); action != actions->rend(); ++action) {
                const std::wstring id = upper(attributeText(*action, L"id"));
                if (id == L"INSTALLDUBUNDLE" || id == L"UNINSTALLDUBUNDLE")
                    (*action)->getParentNode()->removeChild(*action);
            }
        }
    } catch (const DOMException& e) {
        logError(FromXMLChString(e.getMessage()));
        bundlesRemoved = false;
    }

    // The command runs on the installed machine; the icon file name is built from the checked
    // OEM name and DU id only, so it holds no quote or shell character.
    bool commandAdded = false;
    if (const auto actions = elementsNamed(L"action", document)) {
        for (auto action = actions->rbegin(); action != actions->rend(); ++action) {
            if (upper(attributeText(*action, L"id")) != L"ADDARPENTRY") continue;
            // The "echo f" answers xcopy's question whether the target is a file or a directory,
            // and /Y suppresses the overwrite prompt. The target is the same setup/icons folder
            // that the DISPLAY_ICON value names.
            const std::wstring command = L"cmd.exe /C echo f | xcopy /Y \"[$du.dir]" + iconFile +
                                         L"\" \"[INSTALLDIR]setup/icons/" + iconFile + L"\"";
            DOMElement* run = createElement(document, L"action");
            setAttributeText(run, L"id", L"RunCommand");
            const std::pair<const wchar_t*, std::wstring> args[] = {
                {L"NoWaiting", L"yes"}, {L"LogCmdLine", L"yes"}, {L"CmdLine", command}};
            for (const auto& [name, value] : args) {
                DOMElement* arg = createElement(document, L"arg");
                setAttributeText(arg, L"name", name);
                setAttributeText(arg, L"value", value);
                run->appendChild(arg);
            }
            DOMNode* parent = (*action)->getParentNode();
            // The command becomes the first child of the parent, so it stands before the
            // AddARPEntry action and its siblings.
            parent->insertBefore(run, parent->getFirstChild());
            commandAdded = true;
        }
    }

    bool copied = false;
    std::wstring output = outputFolder_;
    // Drops one trailing backslash so that the path does not get two in a row: both "out" and
    // "out\" lead to "out\dunit\".
    if (!output.empty() && output.back() == L'\\') output.pop_back();
    const std::wstring destination = output + L"\\dunit\\" + duResolvedId_.w_str() + L"\\" + iconFile;
    const PocoWrapper::File icon(displayIcon_);
    if (icon.isFile()) {
        try {
            icon.copyTo(destination);
            copied = true;
        } catch (const Poco::Exception& e) {
            logError(L"Exception encountered Copying IconFile: " + displayIcon_);
            logError(e.displayText());
        }
    } else {
        logError(L"Path to the Icon File " + displayIcon_ + L" does not exist.");
    }
    if (!bundlesRemoved && !commandAdded && !copied) logError(L"Errors encountered while updating the Display Icon");
}

// Writes the given names first and then goes through the languages present in the folder. The
// result of the first step is handed to writeLanguageDefault for each language code, so the two
// steps cannot change places.
void RenameDUAndUpdateARPTransform::writeDisplayNames() {
    const std::wstring folder = languageResourceFolder(outputFolder_, duResolvedId_.w_str());
    const std::wstring stringId = displayNameStringId();
    const LanguagePass pass = writeLanguageTexts(displayNames_, folder, stringId, kArpMessages);
    const auto codes = languageCodesInFolder(folder);
    if (!codes) {
        logError(kArpMessages.missingFolder);
        return;
    }
    for (const auto& code : *codes) writeLanguageDefault(code, pass, folder, stringId, kArpMessages);
}

}  // namespace OemParser
