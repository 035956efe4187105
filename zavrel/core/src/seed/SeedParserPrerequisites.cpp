// SeedParserPrerequisites.cpp — reader of "prerequisite" elements: a declared check with its
// condition and the actions and property settings that run before it, or a reference to a
// check declared elsewhere.
#include "seed/SeedParserUtil.h"

#include "SeedReaderSupport.h"

#include "model/impl/Prerequisite.h"
#include "seed/SeedParserStrings.h"
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/XmlHelpers.h>

using namespace seedreader;
using InstallModel::SeedText;

// Turns one prerequisite element into a Prerequisite object in three steps: the attributes are
// read, the children are sorted into one list of actions and property settings plus a condition,
// and the presence of id and ref then decides which shape is accepted. A declaration (id) needs a
// condition; a reference (ref) may carry neither a condition nor listed children. A missing or
// doubled id and ref is refused only after the children were read, so a refusal raised inside a
// child comes first.
std::shared_ptr<InstallModel::IPrerequisite> SeedParserUtil::getPrerequisite(XmlNode* prerequisiteElement,
                                                                             const SourceDU& sourceDU) {
    INSTALL_ASSERT(prerequisiteElement);
    INSTALL_ASSERT(0 == strcmp(prerequisiteElement->name(), SeedParserStrings::prerequisite));
    const SeedText id = attributeText(prerequisiteElement, SeedParserStrings::id);
    const SeedText ref = attributeText(prerequisiteElement, SeedParserStrings::ref);
    SeedText type = attributeText(prerequisiteElement, SeedParserStrings::type);
    // An absent type stays null, while type="" counts as present and is refused. Case is folded
    // before the test, so "WARN" is stored as "warn".
    if (type) {
        type = makeText(PocoWrapper::toLower(*type));
        SEED_REQUIRE(*type == L"warn" || *type == L"error", prerequisiteElement,
                     L"prerequisite type must be warn or error, not: " + *type);
    }
    const SeedText reason = attributeText(prerequisiteElement, SeedParserStrings::reason);
    const SeedText description = attributeText(prerequisiteElement, SeedParserStrings::description);

    // These two checks only log. A prerequisite without id and ref is refused further down,
    // whereas a declaration without reason and description is still built.
    if (!id && !ref) InstallLog::Error(L"Prerequisite id or ref element must be set.");
    if (id && !reason && !description) {
        InstallLog::Error(L"If prerequisite id is set, reason or description must also be set.");
    }

    // Actions and property settings share this list, so their order relative to each other stays
    // that of the document.
    auto childElements = makeSeedObject<InstallModel::DUSeedElementList>();
    childElements->reserve(countChildElements(prerequisiteElement, SeedParserStrings::action) +
                           countChildElements(prerequisiteElement, SeedParserStrings::property));
    std::shared_ptr<InstallModel::ICondition> conditionPtr;
    forEachChildElement(prerequisiteElement, [&](XmlNode* child) {
        if (nameIs(child, SeedParserStrings::action)) {
            childElements->push_back(getActionRef(child, sourceDU));
        } else if (nameIs(child, SeedParserStrings::property)) {
            childElements->push_back(getPropertyElement(child, sourceDU));
        } else if (nameIs(child, SeedParserStrings::condition)) {
            SEED_REQUIRE(!conditionPtr, child, L"a prerequisite has more than one 'condition' element");
            conditionPtr = getCondition(child);
        } else {
            reportUnrecognized("getPrerequisite: Unexpected element: " + elementName(child));
        }
    });

    if (id && !conditionPtr) InstallLog::Error(L"getPrerequisite: No condition found on prerequisite, id: " + *id);
    SEED_REQUIRE(!id || !ref, prerequisiteElement, L"a prerequisite has both an 'id' and a 'ref' attribute");
    SEED_REQUIRE(id || ref, prerequisiteElement, L"a prerequisite has neither an 'id' nor a 'ref' attribute");
    // The message dereferences id, which works because SEED_REQUIRE builds it only on failure, and
    // this check fails only when id is set.
    SEED_REQUIRE(!id || conditionPtr, prerequisiteElement, L"the prerequisite " + *id + L" has no 'condition' element");
    // Unrecognized children were reported but not stored, so they do not count against a reference
    // here.
    SEED_REQUIRE(id || (childElements->empty() && !conditionPtr), prerequisiteElement,
                 L"a prerequisite reference may have no children and no condition");

    return makeSeedObject<InstallModel::Prerequisite>(
        InstallModel::Prerequisite::Fields{.id = id,
                                           .ref = ref,
                                           .type = type,
                                           .reason = reason,
                                           .description = description,
                                           .childElements = childElements,
                                           .condition = conditionPtr});
}
