// Transformer.cpp — DU references rewritten through the rename map.
#include <zavrel/tools/oemparser/Transformer.h>

#include <zavrel/tools/oemparser/DomWalk.h>

#include <zavrel/tools/oemparser/OemStrings.h>
#include <zavrel/tools/oemparser/XmlText.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/util/Format.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <optional>
#include <vector>

using namespace xercesc;

namespace OemParser {
namespace {

// Takes the value before and after; renameAttributes calls it once the attribute has been set.
void traceRename(const std::wstring& oldValue, const std::wstring& newValue) {
    logTrace(PocoWrapper::format(std::wstring(L"Rename DU %s to %s"), oldValue, newValue));
}

// Rewrites the attribute of every element of that name, last element first, to what
// `newValueOf` makes of its value; an empty optional leaves the element as it is. True when at
// least one attribute was rewritten.
template <class NewValueOf>
bool renameAttributes(const XMLCh* elementName, const XMLCh* attributeName, DOMDocument* document,
                      NewValueOf newValueOf) {
    const auto elements = elementsNamed(elementName, document);
    if (!elements) return false;
    bool renamed = false;
    // The loop sets attribute values only and adds or removes no element, so the list stays valid
    // while it is walked.
    for (auto at = elements->rbegin(); at != elements->rend(); ++at) {
        DOMElement* element = *at;
        // Xerces gives an empty string for an attribute that is absent, so newValueOf has to cope
        // with an empty value.
        const std::wstring value = FromXMLChString(element->getAttribute(attributeName));
        const std::optional<std::wstring> newValue = newValueOf(value);
        if (!newValue) continue;
        // The converted text is a temporary that lives to the end of this statement, long enough
        // for Xerces to copy it into the document.
        element->setAttribute(attributeName, ToXMLChString(*newValue).get());
        traceRename(value, *newValue);
        // Counts a rewrite even when the new value equals the old one, as with a rename of an id
        // to itself.
        renamed = true;
    }
    return renamed;
}

}  // namespace

// The key is the text form of the source id. emplace keeps an entry that is already there: after A
// to B, a later A to C changes nothing and A still goes to B.
void Transformer::addRename(const RefID& source, const RefID& target) { renames_.emplace(source.w_str(), target); }

// Gives a pointer to the value inside renames_, not a copy, so it is good only as long as that
// entry stays. Null means that the id has no rename.
const RefID* Transformer::findTarget(const std::wstring& sourceText) const {
    const auto found = renames_.find(sourceText);
    return found == renames_.end() ? nullptr : &found->second;
}

// The form for callers that want a value: an id without a rename gives a default-constructed RefID
// instead of a null pointer.
RefID Transformer::renameTarget(const RefID& source) const {
    const RefID* target = findTarget(source.w_str());
    return target == nullptr ? RefID() : *target;
}

// For attributes that hold a plain reference id, the whole of which is replaced by the target.
bool Transformer::renameDURefs(const XMLCh* elementName, const XMLCh* attributeName, DOMDocument* document) {
    return renameAttributes(elementName, attributeName, document,
                            [this](const std::wstring& value) -> std::optional<std::wstring> {
                                // Elements without the attribute end here too, before a RefID is
                                // made from an empty text.
                                if (value.empty()) return std::nullopt;
                                // The value goes through RefID and back to text so that it is
                                // compared in the same form as the keys stored by addRename.
                                const RefID* target = findTarget(RefID(value).w_str());
                                if (target == nullptr) return std::nullopt;
                                return target->w_str();
                            });
}

// The step applyToSeed uses for the ids of deployment units; here it does no more than pass the
// call on.
bool Transformer::transformActions(const XMLCh* elementName, const XMLCh* attributeName, DOMDocument* document) {
    return renameActionDURefs(elementName, attributeName, document);
}

// For attributes that hold a resolved id, which is a reference id with one more part. Only the
// reference id is looked up and the last part is kept: with quenex.reports.arp-4.0-core renamed to
// product.acme.arp-4.0-core, the value quenex.reports.arp-4.0-core-nu becomes
// product.acme.arp-4.0-core-nu.
bool Transformer::renameActionDURefs(const XMLCh* elementName, const XMLCh* attributeName, DOMDocument* document) {
    return renameAttributes(elementName, attributeName, document,
                            [this](const std::wstring& value) -> std::optional<std::wstring> {
                                // Tested before a ResolvedID is built from the text. An empty or
                                // absent attribute has no hyphens, so it is logged and skipped
                                // here, while renameDURefs passes over it silently.
                                if (!isResolvedIdText(value)) {
                                    logError(L"Attempting to convert ResolvedID to RefID, but found an invalid "
                                             L"ResolvedID : " + value + L". Skipping... ");
                                    return std::nullopt;
                                }
                                const ResolvedID oldId(value);
                                const RefID* target = findTarget(oldId.GetRefID().w_str());
                                if (target == nullptr) return std::nullopt;
                                return ResolvedID(*target, oldId.ObjectModel()).w_str();
                            });
}

// Works on the references of a product document and returns nothing. The whole rename map is
// traced first, whether or not the document uses it.
void Transformer::applyToDocument(DOMDocument* document) {
    logTrace(L"Deployment Units to rename:");
    logTrace(L"SourceID : TargetId");
    for (const auto& [source, target] : renames_) logTrace(source + L" : " + target.w_str());
    // An XML library exception is logged and ends here; attributes rewritten before it keep their
    // new values.
    try {
        const auto& names = OemStrings();
        (void)renameDURefs(names.deploymentUnitRef, names.ref, document);
    } catch (const XMLException& e) {
        logError(L"Error parsing xml document : " + FromXMLChString(e.getMessage()));
    }
}

// Works on a seed document: first the required deployment units, which hold reference ids, then
// the unit's own id, which is a resolved one. The result tells whether either step rewrote
// something.
bool Transformer::applyToSeed(DOMDocument* document) {
    try {
        const auto& names = OemStrings();
        const bool referencesRenamed = renameDURefs(names.requiredDeploymentUnit, names.ref, document);
        // Both results are stored before they are combined. With the calls written directly into
        // the || below, a renamed reference would keep this step from running.
        const bool actionsRenamed = transformActions(names.deploymentUnit, names.id, document);
        return referencesRenamed || actionsRenamed;
    } catch (const XMLException& e) {
        logError(L"Error parsing xml document : " + FromXMLChString(e.getMessage()));
        return false;
    }
}

}  // namespace OemParser
