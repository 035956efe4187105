// ProductSequenceReaders.cpp — readers of product sequences, branches and page references,
// and of the content of productsequences.xml.
#include "seed/ProductSeedReaders.h"

#include "SeedReaderSupport.h"

#include <zavrel/core/model/RevisionedID.h>
#include "seed/Branch.h"
#include "seed/DialogRef.h"
#include "seed/DialogRef2.h"
#include "seed/ProductSeedStrings.h"
#include "seed/ProductSequence.h"
#include "seed/SeedParserStrings.h"
#include "seed/SeedParserUtil.h"
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/XmlHelpers.h>

using namespace seedreader;
using InstallModel::SeedText;

namespace {

/// Stores a declaration under its id; a repeated id is logged and the later one kept.
template <typename Map, typename Declaration>
void storeById(Map& map, const Declaration& declaration, const wchar_t* duplicateMessage) {
    // Relies on the declaration having a non-null id, since the pointer is dereferenced without a
    // check.
    const std::wstring& id = *declaration->getId();
    // The count must come before the assignment, because `map[id]` creates the entry and every id
    // would then look repeated.
    if (map.count(id) != 0) InstallLog::Error(duplicateMessage + id);
    map[id] = declaration;
}

}  // namespace

const std::shared_ptr<const RevisionedID>& ProductSourceDU() {
    // A local static is initialized once even if several threads arrive together, so all callers
    // see the same pointer.
    static const std::shared_ptr<const RevisionedID> productSourceDU = std::make_shared<const RevisionedID>();
    return productSourceDU;
}

// Walks the children once, appending each to the list as it is met, which keeps document order;
// only the condition is set aside. Nested sequences and branches come back here, directly or
// through GetBranch, so the recursion follows the nesting of the XML.
std::shared_ptr<InstallModel::IProductSequence> GetProductSequence(XmlNode* productSequenceElement) {
    INSTALL_ASSERT(productSequenceElement);
    INSTALL_ASSERT(0 == strcmp(productSequenceElement->name(), ProductSeedStrings::productSequence));
    // Lives until the function returns, so it covers the recursive calls made for the children.
    const NestingGuard nesting(productSequenceElement);
    InstallModel::SeedElementList childElements;
    // An upper bound: each child adds at most one entry, and a condition adds none. Three actions
    // and a condition reserve four places and fill three.
    childElements.reserve(countChildElements(productSequenceElement));
    std::shared_ptr<InstallModel::ICondition> condition;
    forEachChildElement(productSequenceElement, [&](XmlNode* child) {
        if (nameIs(child, SeedParserStrings::action)) {
            childElements.push_back(SeedParserUtil::getActionRef(child, ProductSourceDU()));
        } else if (nameIs(child, SeedParserStrings::property)) {
            childElements.push_back(SeedParserUtil::getPropertyElement(child, ProductSourceDU()));
        } else if (nameIs(child, ProductSeedStrings::branch)) {
            childElements.push_back(GetBranch(child));
        } else if (nameIs(child, ProductSeedStrings::productSequence)) {
            // A nested sequence runs when its condition holds: a branch with one alternative.
            InstallModel::SeedElementList alone{GetProductSequence(child)};
            // The nested sequence keeps its own condition inside the wrapper. Children action,
            // productSequence, action thus become action, Branch holding one sequence, action.
            childElements.push_back(makeSeedObject<InstallModel::Branch>(std::move(alone)));
        } else if (nameIs(child, ProductSeedStrings::dialogRef)) {
            childElements.push_back(GetDialogRef(child));
        } else if (nameIs(child, ProductSeedStrings::dialogRef2)) {
            childElements.push_back(GetDialogRef2(child));
        } else if (nameIs(child, SeedParserStrings::condition)) {
            // Checked before the assignment, as a second condition would otherwise silently
            // replace the first. The condition may stand anywhere among the children.
            SEED_REQUIRE(!condition, child, L"a product sequence has more than one 'condition' element");
            condition = SeedParserUtil::getCondition(child);
        } else {
            refuseSeed(child, L"GetProductSequence(): unrecognized element under root element 'productSequence': " +
                                  PocoWrapper::toWide(elementName(child)));
        }
    });
    // The move selects the constructor that takes over the list, so the child pointers are not
    // copied. A sequence without a condition element passes null here.
    return makeSeedObject<InstallModel::ProductSequence>(std::move(childElements), std::move(condition));
}

// Every alternative is read by GetProductSequence and may carry its own condition. A branch
// without children gives an empty list, not an error.
std::shared_ptr<InstallModel::IBranch> GetBranch(XmlNode* branchElement) {
    INSTALL_ASSERT(branchElement);
    INSTALL_ASSERT(0 == strcmp(branchElement->name(), ProductSeedStrings::branch));
    InstallModel::SeedElementList productSequences;
    productSequences.reserve(countChildElements(branchElement));
    forEachChildElement(branchElement, [&](XmlNode* child) {
        if (nameIs(child, ProductSeedStrings::productSequence)) {
            productSequences.push_back(GetProductSequence(child));
        } else {
            refuseSeed(child, L"GetBranch(): unrecognized element under root element 'branch': " +
                                  PocoWrapper::toWide(elementName(child)));
        }
    });
    return makeSeedObject<InstallModel::Branch>(std::move(productSequences));
}

std::shared_ptr<InstallModel::IDialogRef> GetDialogRef(XmlNode* dialogRefElement) {
    INSTALL_ASSERT(dialogRefElement);
    INSTALL_ASSERT(0 == strcmp(dialogRefElement->name(), ProductSeedStrings::dialogRef));
    const SeedText id = attributeText(dialogRefElement, SeedParserStrings::id);
    // Tests the pointer, not the text: an absent id is null and refused, while one written as an
    // empty string passes.
    SEED_REQUIRE(id, dialogRefElement, L"GetDialogRef(): dialog ref element has no id.");
    // An absent argument stays null, so it can still be told apart from an empty one.
    return makeSeedObject<InstallModel::DialogRef>(id, attributeText(dialogRefElement, SeedParserStrings::argument));
}

std::shared_ptr<InstallModel::IDialogRef2> GetDialogRef2(XmlNode* dialogRefElement) {
    INSTALL_ASSERT(dialogRefElement);
    INSTALL_ASSERT(0 == strcmp(dialogRefElement->name(), ProductSeedStrings::dialogRef2));
    const SeedText id = attributeText(dialogRefElement, SeedParserStrings::id);
    SEED_REQUIRE(id, dialogRefElement, L"element 'dialogRef2' has no 'id' attribute");
    const SeedText validate = attributeText(dialogRefElement, ProductSeedStrings::validate);
    // Absent and exactly "false" pass silently. Any other text, such as "true" or "False", is
    // logged, but reading goes on and the text is handed to the DialogRef2 unchanged.
    if (validate && *validate != L"false") {
        InstallLog::Error(L"Dialog validate attribute contains invalid characters " + *validate);
    }
    auto args = SeedParserUtil::getArgs(dialogRefElement);
    auto outputs = SeedParserUtil::getOutputs(dialogRefElement, false);
    auto validators = GetValidators(dialogRefElement);
    // Designated initializers must follow the order in which Fields declares its members, so
    // reordering them here breaks the build.
    return makeSeedObject<InstallModel::DialogRef2>(
        InstallModel::DialogRef2::Fields{.id = id,
                                         .args = std::move(args),
                                         .outputs = std::move(outputs),
                                         .validators = std::move(validators),
                                         .validate = validate});
}

void AddProductSequencesDocument(const LoadedXmlDocument& document,
                                 const std::shared_ptr<InstallModel::ProductSequenceList>& rootProductSequences,
                                 const std::shared_ptr<const RevisionedID>& sourceDU,
                                 const std::shared_ptr<InstallModel::DialogDeclaration2Map>& dialogDeclarations2,
                                 const std::shared_ptr<InstallModel::ValidatorDeclarationMap>& validatorDeclarations) {
    // Comes before the assertions, so a document that did not load returns quietly even when the
    // collections are null.
    if (document.root == nullptr) return;
    INSTALL_ASSERT(rootProductSequences);
    INSTALL_ASSERT(dialogDeclarations2);
    INSTALL_ASSERT(validatorDeclarations);
    // Must be opened before the first reader runs, so that the objects made below share one arena.
    // Inside a scope over shared storage it uses that storage instead of its own. The results may
    // outlive this scope, because each object and text holds the arena.
    const SeedArenaScope arena;
    forEachChildElement(document.root, [&](XmlNode* child) {
        if (nameIs(child, ProductSeedStrings::productSequence)) {
            auto sequence = GetProductSequence(child);
            // Applies to root sequences only; nested ones and branch alternatives may have
            // conditions. It stands before the push, so a refused sequence never enters the list.
            SEED_REQUIRE(!sequence->GetCondition(), child, L"Conditions are not allowed on root product sequences.");
            rootProductSequences->push_back(sequence);
        } else if (nameIs(child, ProductSeedStrings::dialogDeclaration2)) {
            // Declarations carry the caller's `sourceDU`, whereas the actions and properties
            // inside sequences get ProductSourceDU().
            storeById(*dialogDeclarations2, GetDialogDeclaration2(sourceDU, child),
                      L"Multiple dialog declarations V2 found with id: ");
        } else if (nameIs(child, ProductSeedStrings::validatorDeclaration)) {
            storeById(*validatorDeclarations, GetValidatorDeclaration(sourceDU, child),
                      L"Multiple validator declarations found with id: ");
        }
    });
}
