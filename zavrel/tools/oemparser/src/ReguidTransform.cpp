// ReguidTransform.cpp — new GUIDs in a DU seed's uninstall and Add/Remove Programs actions.
#include <zavrel/tools/oemparser/ReguidTransform.h>

#include <zavrel/tools/oemparser/DomWalk.h>

#include <zavrel/tools/oemparser/XmlText.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLException.hpp>

using namespace xercesc;

namespace OemParser {
namespace {

// Writes two given GUIDs into the arguments of three kinds of action in a DOM document. The
// constructor strips one pair of braces from each GUID, and apply then chooses the argument name
// and the GUID by the action's id. The arguments are collected at any depth below the action, and
// the result tells the caller whether at least one was written.
std::wstring withoutBraces(std::wstring text) {
    // A text of one character is returned as it is, even a lone brace. Each end is then treated on
    // its own: "{12}" and "{12" both become "12".
    if (text.size() <= 1) return text;
    if (text.front() == L'{') text.erase(0, 1);
    if (!text.empty() && text.back() == L'}') text.pop_back();
    return text;
}

// The "arg" elements below the element, in document order.
void collectArguments(const DOMNode* node, std::vector<DOMElement*>& found) {
    for (DOMElement* child : childElements(node)) {
        // The child is added before its own descendants, which gives the document order. The
        // vector is only appended to, so the recursion shares one list.
        if (elementName(child) == L"arg") found.push_back(child);
        collectArguments(child, found);
    }
}

// Sets "value" of every "arg" below the action whose "name" is the argument name.
bool updateArgument(DOMElement* action, const std::wstring& argumentName, const std::wstring& value) {
    // The matches are collected before any value is written. An argument whose value already
    // equals the new one still counts as written.
    std::vector<DOMElement*> arguments;
    collectArguments(action, arguments);
    bool written = false;
    for (DOMElement* argument : arguments) {
        if (attributeText(argument, L"name") != argumentName) continue;
        const std::wstring old = attributeText(argument, L"value");
        setAttributeText(argument, L"value", value);
        logTrace(L"Updated <arg> name " + argumentName + L". Old  value : " + old + L" .  New value : " + value + L" .");
        written = true;
    }
    return written;
}

}  // namespace

// The braces are removed once here, so the log lines and the written attributes show the same
// form.
ReguidTransform::ReguidTransform(const std::wstring& msiGuid, const std::wstring& arpGuid)
    : msiGuid_(withoutBraces(msiGuid)), arpGuid_(withoutBraces(arpGuid)) {}

bool ReguidTransform::apply(DOMDocument* document) {
    try {
        logInfo(L"Update GUIDs");
        logInfo(L"  Guid of MSI:       " + msiGuid_);
        logInfo(L"  Guid of ARP entry: " + arpGuid_);
        const auto actions = elementsNamed(L"action", document);
        if (!actions) return false;  // reported by elementsNamed
        bool changed = false;
        for (DOMElement* action : *actions) {
            const std::wstring id = attributeText(action, L"id");
            if (id == L"UninstallDUBundle") {
                logTrace(L"Update UninstallDUBundle args");
                // The call stands left of the || on purpose. With changed first, a true value
                // would short-circuit and later actions would not be updated.
                changed = updateArgument(action, L"guid", msiGuid_) || changed;
            } else if (id == L"RemoveARPEntry") {
                logTrace(L"Update RemoveARPEntry args");
                changed = updateArgument(action, L"PRODUCT_CODE", arpGuid_) || changed;
            } else if (id == L"AddARPEntry") {
                logTrace(L"Update AddARPEntry args");
                changed = updateArgument(action, L"PRODUCT_CODE", arpGuid_) || changed;
            }
        }
        return changed;
    } catch (const XMLException& e) {
        logError(L"Error while updating guids: " + FromXMLChString(e.getMessage()));
        // An exception gives the same result as a document without matching arguments; only the
        // log tells them apart.
        return false;
    }
}

}  // namespace OemParser
