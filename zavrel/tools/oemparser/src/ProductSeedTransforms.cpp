// ProductSeedTransforms.cpp — the product DU's seed and sequences re-branded in place.
#include <zavrel/tools/oemparser/ProductSeedTransforms.h>

#include <zavrel/tools/oemparser/DomWalk.h>

#include <zavrel/tools/oemparser/XmlText.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/core/model/RefID.h>
#include <zavrel/core/util/Format.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLException.hpp>

using namespace xercesc;

namespace OemParser {
namespace {

// Edits a product's XML documents in place, with one class for each kind of change. Each apply
// looks up elements by name, compares their attributes with values held in the object, and
// changes, removes or adds elements. The property and translation classes are filled through their
// add methods first, and apply then reads the collected tables. Nothing is returned to the caller:
// a missing element or an XMLException is only logged, and edits made before the exception stay in
// the document.
std::wstring xmlMessage(const XMLException& e) { return FromXMLChString(e.getMessage()); }

// The id text the product element carries for an id: its core and version with the element's
// type as locale, and the id's object model.
std::wstring productIdText(const ResolvedID& id, const std::wstring& type) {
    // Without this exit, an empty id would still be built into a RefID that carries the element's
    // type.
    if (id.IsEmpty()) return L"";
    return ResolvedID(RefID(id.CoreID(), id.Version(), type), id.ObjectModel()).w_str();
}

// The element must still have a parent, because the result of getParentNode is used unchecked. An
// element that is already detached cannot be passed here.
void removeFromParent(DOMElement* element) { element->getParentNode()->removeChild(element); }

}  // namespace

// Renames the first product element only, and only when its id is exactly the expected source id.
// Any other document is left as it was, with an error in the log.
void CloneProductTransform::apply(DOMDocument* document) {
    try {
        const auto products = elementsNamed(L"product", document);
        if (!products || products->empty()) {
            logInfo(L"Unable to find any <product> nodes");
            return;
        }
        DOMElement* product = products->front();
        const std::wstring id = attributeText(product, L"id");
        const std::wstring type = attributeText(product, L"type");
        // Source and target ids both take the type of this element as their locale, so a locale
        // stored in sourceId_ or targetId_ does not influence the comparison or the new id.
        const std::wstring source = productIdText(sourceId_, type);
        const std::wstring target = productIdText(targetId_, type);
        if (id != source) {
            logError(L"No product node found with id : " + source + L". Skipping...");
            return;
        }
        logInfo(L"Clone product: " + source + L". New id: " + target);
        setAttributeText(product, L"id", target);
    } catch (const XMLException& e) {
        logError(L"Error while renaming product id: " + xmlMessage(e));
    }
}

// Puts the folder name into the first action with the id ProductOSDefaultInstallLocation and then
// stops, so later actions with the same id stay unchanged. When no action has that id, the method
// ends without a change or a message.
void ReplaceInstallDirPropTransform::apply(DOMDocument* document) {
    try {
        logDebug(L"Replacing InstallDir Property");
        const auto actions = elementsNamed(L"action", document);
        if (!actions || actions->empty()) {
            logInfo(PocoWrapper::format(std::wstring(L"No <%s> nodes found."), std::wstring(L"action")));
            return;
        }
        for (DOMElement* action : *actions) {
            if (attributeText(action, L"id") != L"ProductOSDefaultInstallLocation") continue;
            logInfo(L"Found ProductOSDefaultInstallLocation node");
            DOMElement* arg = createElement(document, L"arg");
            setAttributeText(arg, L"name", L"InstallFolderName");
            setAttributeText(arg, L"value", installFolderName_);
            // The new arg goes in front of the existing children, and an InstallFolderName
            // argument already present is kept after it. If the action has no children,
            // getFirstChild gives null and insertBefore then appends.
            action->insertBefore(arg, action->getFirstChild());
            return;
        }
    } catch (const XMLException& e) {
        logError(L"Error parsing xml document : " + xmlMessage(e));
    }
}

// Removes the listed features below the first product. walk takes each id out of ids_ when it
// removes the feature, so the ids left afterwards are the ones that were not found. This also
// means that ids_ is used up by the call.
void RemoveFeatureTransform::apply(DOMDocument* document) {
    logTrace(L"Features to remove:");
    for (const auto& id : ids_) logTrace(id);
    try {
        const auto products = elementsNamed(L"product", document);
        if (!products) {
            logError(L"Unable to find <product> node");
            return;
        }
        if (products->empty()) {
            logError(L"Found no <product> nodes");
            return;
        }
        // Must run before the loop below, which reports whatever walk has left in ids_.
        walk(products->front(), 0);
        for (const auto& id : ids_) logError(L"Feature " + id + L" was not found for removal");
    } catch (const XMLException& e) {
        logError(L"Error loading file : " + xmlMessage(e));
    }
}

// The children are taken before any of them is removed, so a feature right after a removed
// sibling is still visited.
void RemoveFeatureTransform::walk(DOMElement* element, int depth) {
    try {
        // Children are handled before the element itself, so when a feature and its parent are
        // both listed, the child is removed and logged first. The walk follows only feature
        // elements that are direct children; a feature below some other element is not reached.
        for (DOMElement* child : childElements(element))
            if (elementName(child) == L"feature") walk(child, depth + 1);
        const std::wstring id = attributeText(element, L"id");
        const bool hidden = attributeText(element, L"display") == L"hidden";
        const std::wstring marker = hidden ? L"*" : L" ";
        std::wstring indent;
        if (depth >= 1) indent += L" ";
        if (depth >= 2) indent += L"+-";
        // The depth check keeps the count from going negative before the cast to an unsigned size.
        // Depth 1 gives one space, depth 2 gives " +-", and depth 3 adds 2*3-4 = 2 more dashes,
        // giving " +---".
        if (depth >= 3) indent += std::wstring(static_cast<std::size_t>(2 * depth - 4), L'-');
        if (depth == 0) logDebug(L"Display feature tree of " + id + L" [* = hidden feature]");
        // The erase is both the test and the bookkeeping. A second feature with the same id finds
        // nothing to erase and stays in the document.
        if (ids_.erase(id) == 0) return;
        removeFromParent(element);
        // The element is already removed at this point; the hidden flag only selects the message
        // and its log level.
        if (hidden)
            logError(L"Removing a hidden feature " + id + L" this is not supported in the OEM xml file");
        else
            logDebug(indent + id + marker + L" [REMOVE]");
    } catch (const XMLException& e) {
        logError(L"Exception occurred while search for feature nodes to remove : " + xmlMessage(e));
    }
}

// Removes elements of both dialogRef kinds whose id is listed. Unlike the feature removal, ids_
// stays unchanged here, so all elements sharing a listed id go, and an id that matches nothing is
// not reported.
void RemoveDialogRefTransform::apply(DOMDocument* document) {
    logTrace(L"DialogRefs to remove:");
    for (const auto& id : ids_) logTrace(id);
    try {
        for (const wchar_t* name : {L"dialogRef", L"dialogRef2"}) {
            // With a null document both passes are skipped and the method ends without an error
            // message.
            if (document == nullptr) continue;
            const auto refs = elementsNamed(name, document);
            for (auto at = refs->rbegin(); at != refs->rend(); ++at) {
                const std::wstring id = attributeText(*at, L"id");
                if (ids_.count(id) == 0) continue;
                removeFromParent(*at);
                logTrace(L"Removed dialogRef : " + id);
            }
        }
    } catch (const XMLException& e) {
        logError(L"Error while transform dialogRefs: " + xmlMessage(e));
    }
}

// Works like the dialogRef removal for a single element name: each prerequisite with a listed id
// is removed, and ids_ keeps its content for another call.
void RemovePrerequisiteTransform::apply(DOMDocument* document) {
    logTrace(L"Prerequisites to remove:");
    for (const auto& id : ids_) logDebug(id);
    try {
        if (document == nullptr) {
            logError(L"Unable to find any <prerequisite> nodes");
            return;
        }
        const auto prerequisites = elementsNamed(L"prerequisite", document);
        for (auto at = prerequisites->rbegin(); at != prerequisites->rend(); ++at) {
            const std::wstring id = attributeText(*at, L"id");
            if (ids_.count(id) == 0) continue;
            removeFromParent(*at);
            logTrace(L"Removed prerequisite : " + id);
        }
    } catch (const XMLException& e) {
        logError(L"Error while transform prerequisites: " + xmlMessage(e));
    }
}

// The first value given for an id wins. emplace does not overwrite an existing entry, so a
// repeated id is logged and its value dropped.
void ReplacePropertyDefaultTransform::addPropertyDefault(const std::wstring& id, const std::wstring& value) {
    if (!defaults_.emplace(id, value).second)
        logError(L"Duplicate replacePropertyDefault, id already exists : " + id);
}

// Works in two steps. Declarations found in the document get the new default, and ids without a
// declaration are added as references below the first properties element. With defaults A=1 and
// B=2 and a document that declares only A, A's defaultValue becomes 1 and a new
// propertyDeclarationRef carries B with 2.
void ReplacePropertyDefaultTransform::apply(DOMDocument* document) {
    logDebug(L"Property Defaults to replace:");
    logDebug(L"id : defaultValue");
    for (const auto& [id, value] : defaults_) logDebug(id + L" : " + value);
    // pending_ is rebuilt from defaults_ on every call, so ids handled in one document do not
    // count as handled in the next.
    pending_.clear();
    for (const auto& entry : defaults_) pending_.insert(entry.first);
    try {
        if (document == nullptr) {
            logWarning(PocoWrapper::format(std::wstring(L"Unable to find any <%s> nodes."),
                                           std::wstring(L"propertyDeclaration")));
            return;
        }
        const auto declarations = elementsNamed(L"propertyDeclaration", document);
        for (DOMElement* declaration : *declarations) {
            const std::wstring id = attributeText(declaration, L"id");
            const auto found = defaults_.find(id);
            if (found == defaults_.end()) continue;
            const std::wstring previous = attributeText(declaration, L"defaultValue");
            // Marks the id as handled so that no reference is created for it below. Erasing it
            // again is harmless, so several declarations with the same id all get the new value.
            pending_.erase(id);
            setAttributeText(declaration, L"defaultValue", found->second);
            logTrace(PocoWrapper::format(std::wstring(L"Updating %s id '%s'. New value : %s (was : %s)"),
                                         std::wstring(L"propertyDeclaration"), id, found->second, previous));
        }
        const auto properties = elementsNamed(L"properties", document);
        // Declarations have already been updated by now. Without a properties element there is no
        // place for references, so the pending ids are not added.
        if (properties->empty()) {
            logDebug(L"No properties node is found. It is fine when it is came from lang pack.");
            return;
        }
        for (const auto& id : pending_) {
            // The lookup cannot fail, because pending_ was filled from the keys of defaults_ and
            // has only been reduced since.
            const std::wstring& value = defaults_.at(id);
            DOMElement* reference = createElement(document, L"propertyDeclarationRef");
            setAttributeText(reference, L"id", id);
            setAttributeText(reference, L"defaultValue", value);
            logTrace(L"Create new propertyDeclarationRefnode with id: " + id + L" and value: " + value);
            properties->front()->appendChild(reference);
        }
    } catch (const XMLException& e) {
        logError(L"Error parsing xml document : " + xmlMessage(e));
    }
}

// Keeps one rule for each id: it has either a single value for "all" or values for separate
// languages, never both. Whatever was stored first wins, and a later conflicting value is logged
// and skipped. After X/en, a second X/en and X/all are refused, while X/de is accepted.
void ReplaceTranslationStringTransform::addTranslation(const std::wstring& id, const std::wstring& language,
                                                       const std::wstring& value) {
    auto entry = translations_.find(id);
    if (entry == translations_.end()) {
        // The first value for an id cannot conflict with anything, so it is stored without checks,
        // whether its language is "all" or a single one.
        translations_[id][language] = value;
        return;
    }
    auto& values = entry->second;
    // Comes before the "all" checks, so a repeated "all" is reported here as a duplicate, together
    // with its existing value.
    if (const auto existing = values.find(language); existing != values.end()) {
        logError(L"Skipping duplicate <replaceString> id: " + id + L"  lang: " + language +
                 L". Existing value : " + existing->second + L". Duplicate value :  " + value);
        return;
    }
    // An entry is created together with its first value, and a stored "all" was caught above. The
    // values listed here are therefore separate languages, joined with semicolons.
    if (language == L"all") {
        std::wstring codes;
        for (const auto& pair : values) codes += (codes.empty() ? L"" : L";") + pair.first;
        logError(L"Skipping duplicate <replaceString> with lang=\"all\" and id: " + id +
                 L". Existing lang values : " + codes);
        return;
    }
    if (values.count(L"all") != 0) {
        logError(L"Skipping overlapping <replaceString> id: " + id + L"  lang: " + language +
                 L". Existing value with lang=\"all\". ");
        return;
    }
    values[language] = value;
}

// Returns a pointer to the stored text, or null when the id has no value for the language. The
// pointer refers into translations_, so it must not be kept across a change of that table.
const std::wstring* ReplaceTranslationStringTransform::lookup(const std::wstring& id,
                                                              const std::wstring& language) const {
    const auto entry = translations_.find(id);
    if (entry == translations_.end()) return nullptr;
    // addTranslation never stores "all" beside other languages, so looking for it first cannot
    // hide a more specific value.
    if (const auto all = entry->second.find(L"all"); all != entry->second.end()) return &all->second;
    const auto value = entry->second.find(language);
    return value == entry->second.end() ? nullptr : &value->second;
}

void ReplaceTranslationStringTransform::apply(DOMDocument* document) {
    logDebug(L"Translation strings to rename:");
    logDebug(L"id : lang : value");
    for (const auto& [id, values] : translations_)
        for (const auto& [language, value] : values) logDebug(id + L" : " + language + L" : " + value);
    try {
        const auto languages = elementsNamed(L"language", document);
        if (!languages || languages->empty()) {
            logError(PocoWrapper::format(std::wstring(L"Unable to find any <%s> nodes."), std::wstring(L"language")));
            return;
        }
        // The langcode of the first language element applies to all strings of the document. It is
        // compared exactly, including upper and lower case, with the languages given to
        // addTranslation.
        const std::wstring fileLanguage = attributeText(languages->front(), L"langcode");
        const auto strings = elementsNamed(L"string", document);
        for (DOMElement* text : *strings) {
            const std::wstring id = attributeText(text, L"id");
            const std::wstring* value = lookup(id, fileLanguage);
            // A string without a replacement for this language keeps its value.
            if (value == nullptr) continue;
            const std::wstring old = attributeText(text, L"value");
            setAttributeText(text, L"value", *value);
            logTrace(PocoWrapper::format(std::wstring(L"Updating string id '%s' for lang '%s'. New value : %s (was : %s)"),
                                         id, fileLanguage, *value, old));
        }
    } catch (const XMLException& e) {
        logError(L"Error parsing xml document : " + xmlMessage(e));
    }
}

}  // namespace OemParser
