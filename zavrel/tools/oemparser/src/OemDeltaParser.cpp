// OemDeltaParser.cpp — the description's grammar, checks and messages.
#include <zavrel/tools/oemparser/OemDeltaParser.h>

#include <zavrel/tools/oemparser/DomWalk.h>

#include <zavrel/tools/oemparser/DomDocument.h>
#include <zavrel/tools/oemparser/OemStrings.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateARPTransform.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateShortcutTransform.h>
#include <zavrel/tools/oemparser/XmlText.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallException.h>

#include <xercesc/dom/DOM.hpp>

#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace xercesc;

namespace OemParser {
namespace {

using Attribute = std::shared_ptr<std::wstring>;

// Reads an OEM description in XML and builds an OemDelta for the product and, if the description
// has one, another for the patch. Control runs from parse, which loads the document, to
// getOemDeltas, which checks the root and picks the clone elements, and on to a CloneReader for
// each. The reader sends child elements to handlers that check attributes and fill the shared
// delta. A handler that returns false ends the read, and the result is then an empty pair. The
// free functions below the reader check names and derive the new ids.
const std::set<wchar_t> kApostropheAllowed{L'\''};

// Plain ranges keep the answer independent of the locale, so accented letters do not count as
// letters in names, ids and codes.
bool isAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
bool isAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::wstring lower(const std::wstring& text) { return PocoWrapper::toLower(text); }

// Pieces of a ";"-separated list, each trimmed; empty pieces stay.
std::vector<std::wstring> splitList(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    std::size_t start = 0;
    // A trailing separator yields a last empty piece: "en; de;" gives "en", "de" and "". Empty
    // text gives one empty piece, so the result has at least one entry.
    while (true) {
        const std::size_t end = text.find(L';', start);
        pieces.push_back(PocoWrapper::trim(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)));
        if (end == std::wstring::npos) return pieces;
        start = end + 1;
    }
}

// A null pointer means that the attribute is absent, while an empty string means that it was
// written with no text. The handlers pick this test where empty text is acceptable and filled
// where it is not.
bool present(const Attribute& value) { return value != nullptr; }
bool filled(const Attribute& value) { return value != nullptr && !value->empty(); }

// The language codes of a "lang" or "value" list; none after the error line when one of them is
// no language code (it would name a file outside the language folder).
std::optional<std::set<std::wstring>> languageCodes(const std::wstring& list, const std::wstring& where) {
    // The set drops duplicates and sorts the codes. One bad code discards the whole list, so
    // callers do not act on part of it.
    std::set<std::wstring> codes;
    for (const auto& code : splitList(list)) {
        if (!isValidLanguageCode(code)) {
            logError(where + L" holds an invalid language code : " + code);
            return std::nullopt;
        }
        codes.insert(code);
    }
    return codes;
}

bool namesDefaultLanguage(const std::set<std::wstring>& codes) { return codes.count(L"en") + codes.count(L"all") != 0; }

// A description DU id: present, non-empty, of the right form, and safe to use in paths.
std::optional<std::wstring> checkedDuId(const DOMElement* element, const std::wstring& elementText,
                                        const std::wstring& attribute, bool resolved) {
    // The tests run from absent to empty to wrong form to wrong characters, so the message names
    // the first reason that applies.
    const Attribute value = getCheckedAttribute(element, attribute);
    const std::wstring prefix = L"<" + elementText + L"> " + attribute + L" attribute ";
    if (!present(value)) {
        logError(prefix + L"is missing");
        return std::nullopt;
    }
    // A resolved id is lowered before it is checked and returned. A RefID keeps its case here, for
    // use in messages, and arp and shortcut lower it themselves.
    std::wstring id = resolved ? lower(*value) : *value;
    if (id.empty()) {
        logError(prefix + L"is empty");
        return std::nullopt;
    }
    if (resolved ? !isResolvedIdText(id) : !isRefIdText(id)) {
        logError(prefix + (resolved ? L"is not a resolved id : " : L"must a RefID : ") + id);
        return std::nullopt;
    }
    if (!isSafeIdText(id)) {
        logError(prefix + L"may hold only letters, digits, \".\" and \"_\" between its \"-\" separators : " + id);
        return std::nullopt;
    }
    return id;
}

// Reads one clone element into one delta. The handlers share delta_ and return false after logging
// an error; read then returns null, so a partly filled delta does not reach the caller. A new
// reader is needed for each clone element, because delta_ is created once, in the constructor.
class CloneReader {
public:
    CloneReader(std::wstring oemName, bool patch) : delta_(std::make_shared<OemDelta>(std::move(oemName))), patch_(patch) {}

    OemDeltaPtr read(const DOMElement* clone);

private:
    bool languageIncludeList(const DOMElement* element);
    bool removeInstanceDURef(const DOMElement* element);
    bool folderReplacement(const DOMElement* element, bool resources);
    bool removal(const DOMElement* element, const std::wstring& name);
    bool replaceProperty(const DOMElement* element);
    bool replaceString(const DOMElement* element);
    bool arp(const DOMElement* element);
    bool shortcut(const DOMElement* element);
    bool shortcutExcludeList(const DOMElement* element);

    OemDeltaPtr delta_;
    // Used by arp, where it puts ".patch" into the new DU id.
    bool patch_;
};

OemDeltaPtr CloneReader::read(const DOMElement* clone) {
    const std::wstring cloneName = elementName(clone);
    // The caller must pass one of the two clone elements; getOemDeltas selects them by these same
    // names.
    INSTALL_ASSERT(cloneName == L"cloneProduct" || cloneName == L"clonePatchProduct");
    const auto sourceId = checkedDuId(clone, cloneName, L"sourceId", true);
    if (!sourceId) return nullptr;
    delta_->setSourceProductId(ResolvedID(*sourceId));
    // Both product ids must be set before the children are read, since arp copies the target
    // product id from the delta into its transform.
    delta_->setTargetProductId(ResolvedID(makeOemProductId(*sourceId, delta_->getName())));

    // Maps an element name to its handler. The two folder elements share one method, told apart by
    // a flag, and the three removal elements share another, told apart by name. A new element
    // needs an entry here, or it is logged as unexpected.
    const std::map<std::wstring, std::function<bool(const DOMElement*)>> readers{
        {L"languageIncludeList", [this](const DOMElement* e) { return languageIncludeList(e); }},
        {L"removeInstanceDURef", [this](const DOMElement* e) { return removeInstanceDURef(e); }},
        {L"resources", [this](const DOMElement* e) { return folderReplacement(e, true); }},
        {L"collaterals", [this](const DOMElement* e) { return folderReplacement(e, false); }},
        {L"removeFeature", [this](const DOMElement* e) { return removal(e, L"removeFeature"); }},
        {L"removeDialog", [this](const DOMElement* e) { return removal(e, L"removeDialog"); }},
        {L"removePrerequisite", [this](const DOMElement* e) { return removal(e, L"removePrerequisite"); }},
        {L"replaceProperty", [this](const DOMElement* e) { return replaceProperty(e); }},
        {L"replaceString", [this](const DOMElement* e) { return replaceString(e); }},
        {L"arp", [this](const DOMElement* e) { return arp(e); }},
        {L"shortcut", [this](const DOMElement* e) { return shortcut(e); }},
        {L"shortcutProductPropertyExcludeList", [this](const DOMElement* e) { return shortcutExcludeList(e); }},
    };
    for (const DOMElement* child : childElements(clone)) {
        const std::wstring name = elementName(child);
        const auto reader = readers.find(name);
        // An unknown element is logged and passed over, so it does not cost the caller the delta.
        // A known element with bad content does, because its handler returns false.
        if (reader == readers.end()) {
            logError(L"getOemDeltaFromCloneNode: Unexpected element: " + name);
            continue;
        }
        if (!reader->second(child)) return nullptr;
    }
    return delta_;
}

bool CloneReader::languageIncludeList(const DOMElement* element) {
    const Attribute value = getCheckedAttribute(element, L"value");
    if (!filled(value)) {
        logError(L"<langIncludeList> lang attribute is missing");
        return false;
    }
    // The whole list is checked before the first code is added, so a list with one invalid code
    // adds nothing.
    const auto codes = languageCodes(*value, L"<languageIncludeList> value attribute");
    if (!codes) return false;
    for (const auto& code : *codes) delta_->addLanguage(code);
    return true;
}

bool CloneReader::removeInstanceDURef(const DOMElement* element) {
    const Attribute id = getCheckedAttribute(element, L"id");
    if (!filled(id)) {
        logError(L"<removeInstanceDURef> id attribute is missing");
        return false;
    }
    // The character check works on the lowered text, which is also what the delta receives.
    const std::wstring duId = lower(*id);
    if (!isSafeIdText(duId)) {
        logError(L"<removeInstanceDURef> id attribute may hold only letters, digits, \".\" and \"_\" between its "
                 L"\"-\" separators : " + duId);
        return false;
    }
    // Without an objectModel attribute the removal covers "all". With one, its pieces replace that
    // default: "a; b" gives the set "a", "b", with "all" no longer in it.
    std::set<std::wstring> models{L"all"};
    if (const Attribute objectModel = getCheckedAttribute(element, L"objectModel")) {
        const auto pieces = splitList(*objectModel);
        models = std::set<std::wstring>(pieces.begin(), pieces.end());
    }
    delta_->addRemoveInstanceDURef(duId, models);
    return true;
}

bool CloneReader::folderReplacement(const DOMElement* element, bool resources) {
    const std::wstring tag = resources ? L"<resource>" : L"<collaterals>";
    // The two attributes differ in weight: a missing cleanTarget is logged and read as false,
    // while a missing sourcePath ends the read. An empty sourcePath is accepted, since the test is
    // for presence.
    bool clean = false;
    if (const Attribute cleanTarget = getCheckedAttribute(element, L"cleanTarget"))
        clean = StringUtil::IsTrue(*cleanTarget);
    else
        logError(tag + L" cleanTarget attribute missing, assuming No clean");
    const Attribute sourcePath = getCheckedAttribute(element, L"sourcePath");
    if (!present(sourcePath)) {
        logError(tag + L" sourcePath attribute missing");
        return false;
    }
    // The setters run after both attributes are read, so a failed element leaves the folder
    // settings of the delta unchanged.
    if (resources) {
        delta_->setResourcesCleanTarget(clean);
        delta_->setResourcesSourcePath(*sourcePath);
    } else {
        delta_->setCollateralsCleanTarget(clean);
        delta_->setCollateralsSourcePath(*sourcePath);
    }
    return true;
}

bool CloneReader::removal(const DOMElement* element, const std::wstring& name) {
    const Attribute id = getCheckedAttribute(element, L"id");
    // The check also upholds the rule of RemoveFeature and RemoveDialogRef, whose constructors
    // assert that the id is not empty.
    if (!filled(id)) {
        // The prerequisite message keeps its historical tag name.
        logError(L"<" + (name == L"removePrerequisite" ? std::wstring(L"replacePrerequisite") : name) +
                 L"> id attribute is missing");
        return false;
    }
    if (name == L"removeFeature") {
        delta_->getRemoveFeatures()->push_back(std::make_shared<RemoveFeature>(*id));
        logTrace(L"Found in oem file:  remove feature  " + *id);
    } else if (name == L"removeDialog") {
        delta_->getRemoveDialogRefs()->push_back(std::make_shared<RemoveDialogRef>(*id));
        logTrace(L"Found in oem file:  remove DialogRef  " + *id);
    } else {
        // This branch serves removePrerequisite by elimination. Another name added to the table in
        // read would land here too, unless it gets a branch of its own.
        delta_->getRemovePrerequisites()->push_back(std::make_shared<RemovePrerequisite>(*id));
        logTrace(L"Found in oem file:  remove prerequisite  " + *id);
    }
    return true;
}

bool CloneReader::replaceProperty(const DOMElement* element) {
    const Attribute id = getCheckedAttribute(element, L"id");
    if (!filled(id)) {
        logError(L"<replaceProperty> id attribute is missing");
        return false;
    }
    const Attribute value = getCheckedAttribute(element, L"defaultValue");
    if (!filled(value)) {
        logError(L"<replaceProperty> defaultValue attribute is missing");
        return false;
    }
    // "InstallDir" has its own field in the delta and does not enter the list of property
    // defaults. The comparison is case-sensitive, so "installdir" would go into the list.
    if (*id == L"InstallDir")
        delta_->setInstallDirDefault(*value);
    else
        delta_->getReplacePropertyDefaults()->push_back(std::make_shared<ReplacePropertyDefault>(*id, *value));
    return true;
}

bool CloneReader::replaceString(const DOMElement* element) {
    const Attribute id = getCheckedAttribute(element, L"id");
    if (!filled(id)) {
        logError(L"<replaceString> id attribute is missing");
        return false;
    }
    const Attribute lang = getCheckedAttribute(element, L"lang");
    if (!filled(lang)) {
        logError(L"<replaceString> lang attribute is missing");
        return false;
    }
    // This is display text, where an apostrophe is ordinary, so it is exempt from the
    // special-character message that getCheckedAttribute would log.
    const Attribute value = getCheckedAttributeAllowing(element, L"value", kApostropheAllowed);
    if (!filled(value)) {
        logError(L"<replaceString> value attribute is missing");
        return false;
    }
    // Serves as the check alone: it must succeed before the loop adds the first entry, so that a
    // bad code adds none.
    const auto codes = languageCodes(*lang, L"<replaceString> lang attribute");
    if (!codes) return false;
    // Walks the list as written, not the checked set, so the order stays and a repeated code gives
    // an entry each time. "de; fr" gives two entries with the same id and value.
    for (const auto& code : splitList(*lang)) {
        delta_->getReplaceTranslationStrings()->push_back(std::make_shared<ReplaceTranslationString>(*id, code, *value));
        logTrace(L"Found in oem file:  replaceTranslationString id : " + *id + L"  lang : " + code + L"  value : " +
                 *value);
    }
    return true;
}

bool CloneReader::arp(const DOMElement* element) {
    const auto sourceText = checkedDuId(element, L"arp", L"duSourceId", false);
    if (!sourceText) return false;
    // The new id is derived from the source id, the OEM name and the patch flag. It comes back
    // empty when the source id does not contain "arp", which is the one failure tested for below.
    const std::wstring newId = makeOemArpDUId(*delta_, *sourceText, patch_);
    if (newId.empty()) {
        logError(L"<arp> duSourceId attribute must contain arp : " + *sourceText);
        return false;
    }
    // makeOemArpDUId returns lower case, so the source is lowered as well and both ends of the
    // rename have the same form.
    const std::wstring source = lower(*sourceText);
    auto transform = std::make_shared<RenameDUAndUpdateARPTransform>();
    transform->setOemName(delta_->getName());
    transform->addRename(RefID(source), RefID(newId));
    transform->setTargetId(RefID(newId));
    transform->setSourceId(RefID(source));
    // Relies on read having set the target product id before it calls the handlers.
    transform->setProductId(delta_->getTargetProductId());
    auto actions = std::make_shared<RenameDUAndUpdateActionsData>();
    actions->sourceId = RefID(source);
    actions->targetId = RefID(newId);
    // The add and the remove action are listed together, so the update from source id to target id
    // covers the entry's creation as well as its removal.
    actions->actions = {L"ADDARPENTRY", L"REMOVEARPENTRY"};
    transform->addActionUpdate(actions);
    logTrace(L"Found in oem file:  arp with duSourceId " + source);

    // These two flags gather facts over the whole loop, because a default language may come with a
    // display_name other than the first.
    bool anyDisplayName = false;
    bool defaultGiven = false;
    for (const DOMElement* child : childElements(element)) {
        if (elementName(child) != L"arg") {
            logError(L"Unsupported Tag in <arp> Node: " + elementName(child));
            return false;
        }
        const Attribute id = getCheckedAttribute(child, L"id");
        if (!filled(id)) {
            logError(L"Missing id attribute in arp argument tag");
            return false;
        }
        const Attribute value = getCheckedAttributeAllowing(child, L"value", kApostropheAllowed);
        if (!filled(value)) {
            logError(L"Missing value attribute in arp argument tag");
            return false;
        }
        if (*id == L"publisher") {
            transform->setPublisher(*value);
        } else if (*id == L"display_name") {
            // A text that serves several languages has to name them in one lang list. Giving the
            // same text again in a second display_name ends the read.
            if (transform->hasDisplayName(*value)) {
                logError(L"display_name value arguments are invalid");
                return false;
            }
            const Attribute lang = getCheckedAttribute(child, L"lang");
            if (!filled(lang)) {
                logError(L"Missing required display_name lang attribute within arp argument");
                return false;
            }
            const auto codes = languageCodes(*lang, L"display_name lang attribute");
            if (!codes) return false;
            transform->addDisplayName(*value, *codes);
            anyDisplayName = true;
            // Once true it stays true, so a later text for "de" alone does not undo an earlier one
            // for "en".
            defaultGiven = defaultGiven || namesDefaultLanguage(*codes);
        } else if (*id == L"display_icon") {
            transform->setDisplayIcon(*value);
        }
    }
    // writeLanguageTexts takes its default from a text for "all" or "en"; without either, the
    // default would be empty. An arp element with no display_name at all passes, since it has no
    // texts to write.
    if (anyDisplayName && !defaultGiven) {
        logError(L"No default language code provided for display_name value");
        return false;
    }
    // The transform joins the delta after the last check, so the list does not receive one whose
    // arguments were refused.
    delta_->getArpTransforms()->push_back(transform);
    return true;
}

bool CloneReader::shortcut(const DOMElement* element) {
    const auto sourceText = checkedDuId(element, L"shortcut", L"duSourceId", false);
    if (!sourceText) return false;
    // No patch flag goes in: the product and the patch delta derive the same shortcut id from the
    // same source id.
    const std::wstring newId = makeOemShortcutDUId(*delta_, *sourceText);
    if (newId.empty()) {
        logError(L"<shortcut> duSourceId attribute must contain shortcut : " + *sourceText);
        return false;
    }
    const std::wstring source = lower(*sourceText);
    auto transform = std::make_shared<RenameDUAndUpdateShortcutTransform>();
    transform->addRename(RefID(source), RefID(newId));
    transform->setTargetId(RefID(newId));
    transform->setSourceId(RefID(source));
    // The attribute is optional; when it is absent the setter is not called and the transform
    // keeps its initial value.
    if (const Attribute path = getCheckedAttribute(element, L"pathToTarget")) transform->setPathToTarget(*path);
    auto actions = std::make_shared<RenameDUAndUpdateActionsData>();
    actions->sourceId = RefID(source);
    actions->targetId = RefID(newId);
    actions->actions = {L"CREATESHORTCUT", L"REMOVESHORTCUT"};
    transform->addActionUpdate(actions);
    transform->setOemName(delta_->getName());
    logTrace(L"Found in oem file:  shortcut with duSourceId " + source);

    const auto children = childElements(element);
    bool linkDefault = false;
    bool descriptionDefault = false;
    // Empty until the first linkFullPath is read, then it tells whether that one had a
    // "[property]" part. Later ones must match it, so bracketed and plain paths cannot be mixed in
    // one shortcut.
    std::optional<bool> linksBracketed;
    for (const DOMElement* child : children) {
        if (elementName(child) != L"arg") {
            logError(L"Unsupported Tag with in <shortcut> Node");
            return false;
        }
        const Attribute id = getCheckedAttribute(child, L"id");
        if (!filled(id)) {
            logError(L"Missing id in shortcut argument tag");
            return false;
        }
        if (*id == L"description") {
            const Attribute lang = getCheckedAttribute(child, L"lang");
            if (!filled(lang)) {
                logError(L"Missing required description lang attribute within the shortcut argument");
                return false;
            }
            // The lang attribute is tested before the value, so an argument that lacks both is
            // reported for lang.
            const Attribute value = getCheckedAttributeAllowing(child, L"value", kApostropheAllowed);
            if (!filled(value)) {
                logError(L"Missing required description value attribute within the shortcut argument");
                return false;
            }
            const auto codes = languageCodes(*lang, L"description lang attribute");
            if (!codes) return false;
            transform->addDescription(*value, *codes);
            descriptionDefault = descriptionDefault || namesDefaultLanguage(*codes);
        } else if (*id == L"linkFullPath") {
            const Attribute lang = getCheckedAttribute(child, L"lang");
            if (!filled(lang)) {
                logError(L"Missing required linkFullPath lang attribute within shortcut argument");
                return false;
            }
            const auto codes = languageCodes(*lang, L"linkFullPath lang attribute");
            if (!codes) return false;
            linkDefault = linkDefault || namesDefaultLanguage(*codes);
            const Attribute value = getCheckedAttributeAllowing(child, L"value", kApostropheAllowed);
            // Tests for presence, unlike the description value: an empty link path is accepted and
            // counts as having no bracket.
            if (!present(value)) {
                logError(L"Missing required linkFullPath value attribute within the shortcut argument");
                return false;
            }
            const std::size_t open = value->find(L'[');
            const bool bracketed = open != std::wstring::npos;
            // Dereferenced only after the optional is known to hold a value, so the first link
            // path sets the form and is not compared.
            if (linksBracketed && *linksBracketed != bracketed) {
                logError(L"linkFullPath value argument is missing a [property] value");
                return false;
            }
            linksBracketed = bracketed;
            if (!bracketed) {
                transform->addLinkPath(*value, *codes);
                continue;
            }
            const std::size_t close = value->find(L']');
            // The property has to open the value and be closed: "x[Menu]" fails because the
            // bracket is at 1, and "[Menu" because there is no closing one.
            if (open != 0 || close == std::wstring::npos) {
                logError(L"linkFullPath value [property] argument is incomplete");
                return false;
            }
            // The property keeps its brackets. For "[Menu]\Tool" the closing bracket is at 5, so
            // the first 6 characters, "[Menu]", are the property and "\Tool" is stored as the link
            // path.
            const std::wstring property = value->substr(0, close + 1);
            // The transform holds one folder property, so the first link path sets it and the
            // others must repeat it exactly, including case. They may differ in the part after the
            // bracket.
            if (transform->getLinkFolderProperty().empty()) {
                transform->setLinkFolderProperty(property);
            } else if (transform->getLinkFolderProperty() != property) {
                logError(L"linkFullPath value [property] arguments are invalid");
                return false;
            }
            transform->addLinkPath(value->substr(close + 1), *codes);
        } else {
            logError(L"Unsupported argument tag with in <shortcut> Node");
            return false;
        }
    }
    // A shortcut with arguments needs a default language for both its link path and its
    // description, so giving just one of the two kinds fails. A shortcut without child elements
    // skips this and carries the rename, the action update and the optional pathToTarget.
    if (!children.empty()) {
        if (!linkDefault) {
            logError(L"No default language code provided for shortcut linkFullPath target");
            return false;
        }
        if (!descriptionDefault) {
            logError(L"No default language code provided for shortcut description target");
            return false;
        }
    }
    delta_->getShortcutTransforms()->push_back(transform);
    return true;
}

bool CloneReader::shortcutExcludeList(const DOMElement* element) {
    // Works on the shortcut transforms gathered so far, so the place of this element matters: a
    // shortcut read after it does not get the list. When no shortcut came before, the loop does
    // not run and the value attribute is not looked at.
    for (const auto& transform : *delta_->getShortcutTransforms()) {
        const Attribute value = getCheckedAttribute(element, L"value");
        if (!filled(value)) {
            logError(L"Missing required value for shortcutProductPropertyExcludeList tag");
            return false;
        }
        const auto names = splitList(*value);
        transform->setProductPropertyExcludeList(std::set<std::wstring>(names.begin(), names.end()));
    }
    return true;
}

}  // namespace

RemoveFeature::RemoveFeature(std::wstring id) : id(std::move(id)) {
    // Inside the body a bare id would be the parameter, which has been moved from; this->id
    // reaches the member that now holds the text.
    INSTALL_ASSERT_MSG(!this->id.empty(), L"RemoveFeature: id is empty");
}

RemoveDialogRef::RemoveDialogRef(std::wstring id) : id(std::move(id)) {
    INSTALL_ASSERT_MSG(!this->id.empty(), L"RemoveDialogRef: id is empty");
}

// Creates the lists up front, empty, because the handlers push through the pointers without a null
// test.
OemDelta::OemDelta(std::wstring name)
    : name_(std::move(name)),
      removeFeatures_(std::make_shared<std::vector<std::shared_ptr<RemoveFeature>>>()),
      removeDialogRefs_(std::make_shared<std::vector<std::shared_ptr<RemoveDialogRef>>>()),
      removePrerequisites_(std::make_shared<std::vector<std::shared_ptr<RemovePrerequisite>>>()),
      replacePropertyDefaults_(std::make_shared<std::vector<std::shared_ptr<ReplacePropertyDefault>>>()),
      renameDUData_(std::make_shared<std::vector<std::shared_ptr<RenameDUData>>>()),
      shortcutTransforms_(std::make_shared<std::vector<std::shared_ptr<RenameDUAndUpdateShortcutTransform>>>()),
      arpTransforms_(std::make_shared<std::vector<std::shared_ptr<RenameDUAndUpdateARPTransform>>>()),
      replaceTranslationStrings_(std::make_shared<std::vector<std::shared_ptr<ReplaceTranslationString>>>()) {}

bool isValidOemName(const std::wstring& name) {
    // ".patch" is reserved: makeOemProductId and makeOemDUId insert it after the OEM name to mark
    // patch ids, and a name containing it would make a product id read like a patch id.
    if (name.find(L".patch") != std::wstring::npos) {
        logError(L"Oem name attribute can not contain .patch");
        return false;
    }
    // The empty test must come first, as the others read name[0]. A name has to start with a
    // letter: "acme_2" passes, "2acme" does not.
    if (name.empty() || name[0] == L'.' || name[0] == L'_' || isAsciiDigit(name[0])) return false;
    for (const wchar_t c : name)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != L'.' && c != L'_') return false;
    return true;
}

bool isSafeIdText(const std::wstring& id) {
    // Ids become folder names, as in languageResourceFolder, where ".." would step to the parent
    // folder. Slashes, backslashes and colons fail the character test below. Empty text passes, so
    // callers test for that first.
    if (id.find(L"..") != std::wstring::npos) return false;
    for (const wchar_t c : id)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != L'.' && c != L'_' && c != L'-') return false;
    return true;
}

bool isValidLanguageCode(const std::wstring& code) {
    // A code becomes the start of a file name. Unlike in ids, the dot is refused here too, while
    // forms such as "pt-BR" or "zh_TW" pass.
    for (const wchar_t c : code)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != L'_' && c != L'-') return false;
    return true;
}

// Replaces the part before the first dash with the OEM's own and keeps the rest. With the name
// "Acme", "suite-1.0" becomes "product.acme-1.0" and "suite.patch-1.0" becomes
// "product.acme.patch-1.0". The search for "patch" is case-sensitive and counts on the lower-case
// id that checkedDuId returns.
std::wstring makeOemProductId(const std::wstring& sourceId, const std::wstring& oemName) {
    const std::size_t dash = sourceId.find(L'-');
    // With no dash the position is npos, so the whole id is taken as the core and the rest stays
    // empty.
    const std::wstring core = sourceId.substr(0, dash);
    std::wstring rest = dash == std::wstring::npos ? L"" : sourceId.substr(dash);
    const std::wstring patch = L"patch";
    // The size test guards the subtraction, which would wrap around for a core shorter than
    // "patch".
    if (core.size() >= patch.size() && core.compare(core.size() - patch.size(), patch.size(), patch) == 0)
        rest = L".patch" + rest;
    return lower(L"product." + oemName + rest);
}

namespace {

// Keeps the source id from the first occurrence of the word onward and puts the product prefix
// before it. The word must be given in lower case, since the id is lowered before the search. An
// empty result means that the word was not found.
std::wstring makeOemDUId(const OemDelta& delta, const std::wstring& duSourceId, const std::wstring& word,
                         bool patch) {
    const std::wstring id = lower(duSourceId);
    const std::size_t at = id.find(word);
    if (at == std::wstring::npos) return L"";
    return lower(L"product." + delta.getName() + (patch ? L".patch" : L"") + L"." + id.substr(at));
}

}  // namespace

// For the OEM name "Acme", "base.arp-1.0" becomes "product.acme.arp-1.0", or
// "product.acme.patch.arp-1.0" when patch is set.
std::wstring makeOemArpDUId(const OemDelta& delta, const std::wstring& duSourceId, bool patch) {
    return makeOemDUId(delta, duSourceId, L"arp", patch);
}

std::wstring makeOemShortcutDUId(const OemDelta& delta, const std::wstring& duSourceId) {
    return makeOemDUId(delta, duSourceId, L"shortcut", false);
}

std::shared_ptr<std::wstring> getCheckedAttributeAllowing(const DOMElement* element, const std::wstring& name,
                                                          const std::set<wchar_t>& exempt) {
    // The converted name needs a variable of its own, because the pointer handed to Xerces points
    // into it and must stay valid during the lookup.
    const std::u16string key = ToUtf16(name);
    // Fetching the node tells an absent attribute from an empty one; getAttribute would return an
    // empty string for both.
    const DOMAttr* node = element->getAttributeNode(reinterpret_cast<const XMLCh*>(key.c_str()));
    if (node == nullptr) return nullptr;
    auto value = std::make_shared<std::wstring>(FromXMLChString(node->getValue()));
    const std::wstring& text = *value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // A numeric character reference ("&#nn;") passes unexamined.
        if (c == L'&' && i + 4 < text.size() && text[i + 1] == L'#' && text[i + 4] == L';') {
            i += 4;
            continue;
        }
        const bool special = c == L'<' || c == L'>' || c == L'&' || c == L'"' || c == L'\'';
        // Each special character that is not exempt logs a line, and the scan goes on. The value
        // is returned either way, so a null result tells the caller that the attribute is absent
        // and nothing else.
        if (special && exempt.count(c) == 0)
            logError(L"Invalid xml characters present in oem xml attribute " + text + L"\n");
    }
    return value;
}

std::shared_ptr<std::wstring> getCheckedAttribute(const DOMElement* element, const std::wstring& name) {
    return getCheckedAttributeAllowing(element, name, {});
}

OemDeltaPtr getOemDeltaFromCloneNode(const DOMElement* element, const std::wstring& oemName, bool patch) {
    // A new reader per call gives the product and the patch separate deltas.
    return CloneReader(oemName, patch).read(element);
}

// An empty pair means failure. A product delta with a null second member means a description
// without a patch, so callers can tell the two apart by the first member.
OemDeltaPair OemDeltaParser::getOemDeltas(const DOMDocument* document) {
    const DOMElement* root = document == nullptr ? nullptr : document->getDocumentElement();
    if (root == nullptr) return {};
    if (elementName(root) != L"oem") {
        logError(L"Missing <oem> element, found <" + elementName(root) + L"> instead.");
        return {};
    }
    const Attribute name = getCheckedAttribute(root, L"name");
    if (!present(name)) {
        logError(L"<oem> element missing name attribute");
        return {};
    }
    if (name->empty()) {
        logError(L"<oem> name attribute is empty");
        return {};
    }
    if (!isValidOemName(*name)) {
        logError(L"Invalid characters present in oem name attribute");
        return {};
    }
    const DOMElement* product = nullptr;
    const DOMElement* patch = nullptr;
    // Collects the two clone elements before reading either, so their order in the description
    // does not matter. If one of them is repeated, the last one is used.
    for (const DOMElement* child : childElements(root)) {
        const std::wstring childName = elementName(child);
        if (childName == L"cloneProduct")
            product = child;
        else if (childName == L"clonePatchProduct")
            patch = child;
        else
            logError(L"Unrecognized child element under <oem>: " + childName);
    }
    // The product is required even when a clonePatchProduct element is there; a patch alone gives
    // an empty pair.
    if (product == nullptr) {
        logError(L"oem file missing <cloneProduct> element after <oem> ...");
        logError(L"Product delta could not be parsed.");
        return {};
    }
    OemDeltaPtr productDelta = getOemDeltaFromCloneNode(product, *name, false);
    if (!productDelta) {
        logError(L"Product delta could not be parsed.");
        return {};
    }
    if (patch == nullptr) {
        logInfo(L"No <clonePatchProduct> element.  Operating on full product only.");
        return {productDelta, nullptr};
    }
    logInfo(L"<clonePatchProduct> element found.");
    OemDeltaPtr patchDelta = getOemDeltaFromCloneNode(patch, *name, true);
    // A patch that is present but cannot be read fails the whole description: the product delta
    // already built is dropped too, instead of being returned as if there were no patch.
    if (!patchDelta) {
        logError(L"Patch product delta could not be parsed.");
        return {};
    }
    return {productDelta, patchDelta};
}

OemDeltaPair OemDeltaParser::parse(const std::wstring& path) {
    (void)OemStrings();
    // The document owns the nodes that the walk below reaches through raw pointers, so it must
    // stay alive until getOemDeltas returns.
    const DomDocumentPtr document = loadDomDocument(path);
    if (!document) {
        logError(L"The OEM description could not be read : " + path);
        return {};
    }
    return getOemDeltas(document.get());
}

}  // namespace OemParser
