// Transformer.cpp — DU references rewritten through the rename map.
#include <zavrel/tools/oemparser/Transformer.h>

#include <zavrel/tools/oemparser/OemStrings.h>
#include <zavrel/tools/oemparser/XmlText.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/util/Format.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLException.hpp>

using namespace xercesc;

namespace OemParser {
namespace {

// The elements of that name, or null after the error line.
DOMNodeList* elementsNamed(const XMLCh* elementName, DOMDocument* document) {
    DOMNodeList* elements = document == nullptr ? nullptr : document->getElementsByTagName(elementName);
    if (elements == nullptr) {
        logError(L"Unable to find any <" + FromXMLChString(elementName) + L"> nodes");
    }
    return elements;
}

void traceRename(const std::wstring& oldValue, const std::wstring& newValue) {
    logTrace(PocoWrapper::format(std::wstring(L"Rename DU %s to %s"), oldValue, newValue));
}

}  // namespace

void Transformer::addRename(const RefID& source, const RefID& target) { renames_.emplace(source, target); }

RefID Transformer::renameTarget(const RefID& source) const {
    const auto found = renames_.find(source);
    return found == renames_.end() ? RefID() : found->second;
}

bool Transformer::renameDURefs(const XMLCh* elementName, const XMLCh* attributeName, DOMDocument* document) {
    DOMNodeList* elements = elementsNamed(elementName, document);
    if (elements == nullptr) return false;
    bool renamed = false;
    for (XMLSize_t i = elements->getLength(); i-- > 0;) {
        auto* element = static_cast<DOMElement*>(elements->item(i));
        const std::wstring value = FromXMLChString(element->getAttribute(attributeName));
        if (value.empty()) continue;
        const auto found = renames_.find(RefID(value));
        if (found == renames_.end()) continue;
        const std::wstring newValue = found->second.w_str();
        element->setAttribute(attributeName, ToXMLChString(newValue).get());
        traceRename(value, newValue);
        renamed = true;
    }
    return renamed;
}

bool Transformer::transformActions(const XMLCh* elementName, const XMLCh* attributeName, DOMDocument* document) {
    return renameActionDURefs(elementName, attributeName, document);
}

bool Transformer::renameActionDURefs(const XMLCh* elementName, const XMLCh* attributeName, DOMDocument* document) {
    DOMNodeList* elements = elementsNamed(elementName, document);
    if (elements == nullptr) return false;
    bool renamed = false;
    for (XMLSize_t i = elements->getLength(); i-- > 0;) {
        auto* element = static_cast<DOMElement*>(elements->item(i));
        const std::wstring value = FromXMLChString(element->getAttribute(attributeName));
        if (!isResolvedIdText(value)) {
            logError(L"Attempting to convert ResolvedID to RefID, but found an invalid ResolvedID : " + value +
                     L". Skipping... ");
            continue;
        }
        const ResolvedID oldId(value);
        const auto found = renames_.find(oldId.GetRefID());
        if (found == renames_.end()) continue;
        const std::wstring newValue = ResolvedID(found->second, oldId.ObjectModel()).w_str();
        element->setAttribute(attributeName, ToXMLChString(newValue).get());
        traceRename(value, newValue);
        renamed = true;
    }
    return renamed;
}

void Transformer::applyToDocument(DOMDocument* document) {
    logTrace(L"Deployment Units to rename:");
    logTrace(L"SourceID : TargetId");
    for (const auto& [source, target] : renames_) logTrace(source.w_str() + L" : " + target.w_str());
    try {
        const auto& names = OemStrings();
        (void)renameDURefs(names.deploymentUnitRef, names.ref, document);
    } catch (const XMLException& e) {
        logError(L"Error parsing xml document : " + FromXMLChString(e.getMessage()));
    }
}

bool Transformer::applyToSeed(DOMDocument* document) {
    try {
        const auto& names = OemStrings();
        const bool referencesRenamed = renameDURefs(names.requiredDeploymentUnit, names.ref, document);
        const bool actionsRenamed = transformActions(names.deploymentUnit, names.id, document);
        return referencesRenamed || actionsRenamed;
    } catch (const XMLException& e) {
        logError(L"Error parsing xml document : " + FromXMLChString(e.getMessage()));
        return false;
    }
}

}  // namespace OemParser
