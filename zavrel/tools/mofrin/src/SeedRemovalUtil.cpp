// SeedRemovalUtil.cpp — DU references, patch pages, patch features and the base condition.
#include <zavrel/tools/mofrin/SeedRemovalUtil.h>

#include <zavrel/tools/mofrin/PackageFileUtil.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>
#include <zavrel/tools/oemparser/DomDocument.h>
#include <zavrel/tools/oemparser/OemStrings.h>
#include <zavrel/tools/oemparser/XmlText.h>

#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>

#include <zavrel/tools/oemparser/DomWalk.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLException.hpp>

using namespace xercesc;
using OemParser::attributeText;
using OemParser::childElements;
using OemParser::elementsNamed;

namespace {

// Edits the seed and the sequences file of a product DU as DOM trees: it takes out DU references,
// a patch dialog and patch features, and adds a condition on the base product. Each public
// operation hands its edit to editInPlace, which loads the file, runs the edit and saves to the
// same path. The edit's result decides whether anything is written. Finding nothing to change
// counts as success, so the file is then saved again as loaded.
std::wstring productFile(const std::wstring& outputRoot, const ResolvedID& productId, const wchar_t* name) {
    return getDUFolderPath(PathUtil::AddTrailingBackslash(outputRoot), productId, false) + name;
}

// Loads the file, runs the edit and saves the file in place; false when either end failed.
template <typename Edit>
bool editInPlace(const std::wstring& path, Edit&& edit) {
    OemParser::OemStrings();
    const OemParser::DomDocumentPtr document = OemParser::loadDomDocument(path);
    if (!document) return false;
    // An edit that returns false leaves the file on disk untouched, since the changed tree is
    // dropped without a save.
    if (!edit(document.get())) return false;
    return OemParser::saveDomDocument(document.get(), path);
}

// The element must have a parent. Once detached, it still belongs to the document and is freed
// with it, so no release is needed here.
void removeFromParent(DOMElement* element) { element->getParentNode()->removeChild(element); }

}  // namespace

// The map goes from DU id to the object models the removal applies to. Keys must be lower case,
// because only the seed's ref is lowered before the lookup. With defaultObjectModel "nu", an entry
// holding "nu" or "all" removes the reference, while one holding only another model leaves it.
bool RemoveDUProductSeedUtil::removeInstanceDURefs(const std::map<std::wstring, std::set<std::wstring>>& refs,
                                                   DOMDocument* document) {
    const auto products = elementsNamed(L"product", document);
    const std::wstring objectModel =
        products && !products->empty() ? attributeText(products->front(), L"defaultObjectModel") : L"";
    // Without an object model the entries cannot be matched, and returning false keeps the seed
    // from being saved.
    if (objectModel.empty()) {
        logError(L"The product seed has no defaultObjectModel; DU references cannot be removed.");
        return false;
    }
    // Starts with each requested id and loses those that were removed; what remains is warned
    // about below.
    std::set<std::wstring> pending;
    for (const auto& entry : refs) pending.insert(entry.first);
    try {
        const auto references = elementsNamed(L"deploymentUnitRef", document);
        if (references) {
            for (auto it = references->rbegin(); it != references->rend(); ++it) {
                const std::wstring ref = attributeText(*it, L"ref");
                const auto found = refs.find(PocoWrapper::toLower(ref));
                if (found == refs.end()) continue;
                if (found->second.count(L"all") == 0 && found->second.count(objectModel) == 0) continue;
                removeFromParent(*it);
                logDebug(L"Removing DU Ref " + ref);
                // A second reference to the same id is removed too, and erasing a key that has
                // already gone does nothing.
                pending.erase(found->first);
            }
        }
    } catch (const DOMException& e) {
        // An exception ends the walk but not the edit: removals made before it stay in the tree
        // and are saved.
        logError(OemParser::FromXMLChString(e.getMessage()));
    }
    // An id that matched nothing is only a warning, so a request for an absent DU does not fail
    // the operation.
    for (const auto& id : pending) logWarning(L"removeInstanceDURef id " + id + L" was not removed from the product seed");
    return true;
}

bool removeInstanceDURefsFromProductSeed(const std::wstring& productSeedPath, const OemParser::OemDeltaPtr& delta) {
    const auto refs = delta->getRemoveInstanceDURefs();
    return editInPlace(productSeedPath, [&](DOMDocument* document) {
        return RemoveDUProductSeedUtil::removeInstanceDURefs(refs, document);
    });
}

// A missing sequences file gives false, whereas a file that lacks the dialog gives true with an
// info line. Callers can therefore not read true as "something was removed".
bool removeSelectPatchComponentsDialog(const std::wstring& outputRoot, const ResolvedID& productId) {
    const std::wstring path = productFile(outputRoot, productId, L"productsequences.xml");
    OemParser::OemStrings();
    if (!PocoWrapper::File(path).isFile()) {
        logInfo(L"Product sequences file could not be found in output.");
        return false;
    }
    return editInPlace(path, [](DOMDocument* document) {
        bool removed = false;
        if (const auto pages = elementsNamed(L"dialogRef2", document)) {
            for (auto it = pages->rbegin(); it != pages->rend(); ++it) {
                if (attributeText(*it, L"id") != L"SelectPatchComponents.dialog") continue;
                removeFromParent(*it);
                removed = true;
            }
        }
        if (!removed) logInfo(L"SelectPatchComponents.dialog was not removed from the product sequences file");
        return true;
    });
}

// Removes a feature when at least one of its child elements has installType "patch". The attribute
// on the feature itself is not looked at.
bool removePatchInstallTypeFeatures(const std::wstring& outputRoot, const ResolvedID& productId) {
    return editInPlace(productFile(outputRoot, productId, L"product.seed.xml"), [](DOMDocument* document) {
        const auto features = elementsNamed(L"feature", document);
        if (!features) return true;
        for (auto it = features->rbegin(); it != features->rend(); ++it) {
            bool patchChild = false;
            for (const DOMElement* child : childElements(*it)) patchChild = patchChild || attributeText(child, L"installType") == L"patch";
            // A feature inside a removed one has gone with it already.
            if (patchChild && (*it)->getParentNode() != nullptr) removeFromParent(*it);
        }
        return true;
    });
}

// Rewrites holder(X) as holder(and(not(condition), X)) for each child element of the
// getBaseProductInstalled prerequisite, so the existing test X stays in force beside the new one.
// Applying it twice to a holder with one child would wrap the first "and" in a second.
bool addBaseProductInstalledCondition(const std::wstring& outputRoot, const ResolvedID& baseProductId,
                                      const ResolvedID& productId) {
    // For base product "reports.server-4.0-core-nu" this gives
    // "$product$reports.server-4.0-core-nu$installedVersion".
    const std::wstring property = L"$product$" + baseProductId.w_str() + L"$installedVersion";
    return editInPlace(productFile(outputRoot, productId, L"product.seed.xml"), [&](DOMDocument* document) {
        const auto prerequisites = elementsNamed(L"prerequisite", document);
        if (!prerequisites) return true;
        for (DOMElement* prerequisite : *prerequisites) {
            if (attributeText(prerequisite, L"id") != L"getBaseProductInstalled") continue;
            for (DOMElement* holder : childElements(prerequisite)) {
                const auto conditions = childElements(holder);
                // A holder without child elements has no condition to wrap and stays as it is.
                if (conditions.empty()) continue;
                DOMElement* condition = conditions.front();
                DOMElement* conjunction = OemParser::createElement(document, L"and");
                DOMElement* negation = OemParser::createElement(document, L"not");
                DOMElement* installed = OemParser::createElement(document, L"condition");
                OemParser::setAttributeText(installed, L"property", property);
                OemParser::setAttributeText(installed, L"value", L"");
                negation->appendChild(installed);
                conjunction->appendChild(negation);
                // removeChild returns the detached node, so the old condition is moved with its
                // whole subtree and not copied.
                conjunction->appendChild(holder->removeChild(condition));
                holder->appendChild(conjunction);
            }
        }
        return true;
    });
}
