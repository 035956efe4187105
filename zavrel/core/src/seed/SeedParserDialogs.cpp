// SeedParserDialogs.cpp — reader of page declarations of the old UI layer: a
// "dialogDeclaration" of a product seed, or the root "dialog" of a stand-alone page file.
#include "seed/SeedParserUtil.h"

#include "SeedReaderSupport.h"

#include "model/impl/DialogDeclaration.h"
#include "seed/SeedParserStrings.h"
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/XmlHelpers.h>

using namespace seedreader;
using InstallModel::SeedText;

namespace {

// Turns one page element into a DialogDeclaration in a single pass over its children. Each known
// section fills its own collection, and the id is settled only after the pass, because its place
// depends on the kind of page. Input is judged at two levels: unknown elements are reported and
// skipped, whereas a missing required attribute or a misplaced identifier refuses the seed. The
// small helpers keep apart an absent text, which is null, and an empty one.
SeedText textOrEmpty(SeedText text) {
    return text ? std::move(text) : makeText({});
}

// Callers return the result of this call from their void lambda, which skips the one child and
// lets the loop go on with its siblings.
void logUnexpected(const char* expected, const XmlNode* child) {
    reportUnrecognized(std::string("GetDialogDeclaration(): Unexpected element.  Expecting '") + expected +
                       "', got: " + elementName(child));
}

/// Refuses the seed when `element` lacks the attribute `name` (an empty one will do).
void requireAttribute(XmlNode* element, const char* name) {
    // Looks for the attribute itself and not at its text, so errormsg="" passes where a missing
    // errormsg does not.
    SEED_REQUIRE(element->first_attribute(name) != nullptr, element,
                 L"element '" + PocoWrapper::toWide(elementName(element)) + L"' has no '" + PocoWrapper::toWide(name) +
                     L"' attribute");
}

/// A text for a log line; an absent attribute shows as nothing.
std::wstring shown(const SeedText& text) { return text ? *text : std::wstring(); }

}  // namespace

// The sections may come in any order and may repeat, since the collections are made once before
// the pass and each section adds to them. A page without sections gets empty collections, not null
// ones. The flag standalone decides both which element name is asserted and where the id is read
// from.
std::shared_ptr<InstallModel::IDialogDeclaration> SeedParserUtil::GetDialogDeclaration(XmlNode* dialogElement,
                                                                                       const SourceDU& sourceDU,
                                                                                       bool standalone) {
    INSTALL_ASSERT(sourceDU);
    INSTALL_ASSERT(dialogElement);
    INSTALL_ASSERT(0 == strcmp(dialogElement->name(),
                               standalone ? SeedParserStrings::standaloneDialog : SeedParserStrings::dialogDeclaration));

    bool allReadProperties = false;
    auto readProperties = makeSeedObject<InstallModel::ReadPropertyMap>();
    auto writeProperties = makeSeedObject<InstallModel::WritePropertyMap>();
    auto validators = makeSeedObject<InstallModel::ValidatorDataList>();
    auto layouts = makeSeedObject<InstallModel::LayoutMap>();
    SeedText idPtr;

    forEachChildElement(dialogElement, [&](XmlNode* child) {
        if (nameIs(child, SeedParserStrings::readProperties)) {
            // The flag is only ever raised: a later "readProperties" section without the attribute
            // does not take it back.
            if (isTrueText(attributeText(child, SeedParserStrings::allProperties))) allReadProperties = true;
            forEachChildElement(child, [&](XmlNode* property) {
                // The id is the key, so when it occurs twice the later value replaces the earlier
                // one, even across sections. A property without an id lands under the empty key,
                // and one without a value is kept with a null text.
                if (!nameIs(property, SeedParserStrings::property)) return logUnexpected("property", property);
                (*readProperties)[GetAttributeOrEmpty(property, SeedParserStrings::id)] =
                    attributeText(property, SeedParserStrings::value);
            });
        } else if (nameIs(child, SeedParserStrings::writeProperties)) {
            forEachChildElement(child, [&](XmlNode* property) {
                if (!nameIs(property, SeedParserStrings::property)) return logUnexpected("property", property);
                (*writeProperties)[GetAttributeOrEmpty(property, SeedParserStrings::id)] =
                    makeSeedObject<InstallModel::WritePropertyData>(
                        textOrEmpty(attributeText(property, SeedParserStrings::defaultAttribute)),
                        isTrueText(attributeText(property, SeedParserStrings::optional)));
            });
        } else if (nameIs(child, SeedParserStrings::validation)) {
            forEachChildElement(child, [&](XmlNode* validator) {
                if (!nameIs(validator, SeedParserStrings::validator)) return logUnexpected("validator", validator);
                // Checked before the object is built, so the fields below are read from attributes
                // known to exist. The "argument" attribute is not in this list because it may be
                // missing, and then becomes an empty text.
                for (const char* required : {SeedParserStrings::function, SeedParserStrings::library, SeedParserStrings::property,
                                             SeedParserStrings::severity, SeedParserStrings::errormsg})
                    requireAttribute(validator, required);
                // Validators go into a list and not a map: they keep the order of the file, and
                // repeated ones all stay.
                validators->push_back(makeSeedObject<InstallModel::ValidatorData>(InstallModel::ValidatorData::Fields{
                    .function = attributeText(validator, SeedParserStrings::function),
                    .library = attributeText(validator, SeedParserStrings::library),
                    .checkingProperty = attributeText(validator, SeedParserStrings::property),
                    .arguments = textOrEmpty(attributeText(validator, SeedParserStrings::argument)),
                    .severity = attributeText(validator, SeedParserStrings::severity),
                    .errormsg = attributeText(validator, SeedParserStrings::errormsg)}));
            });
        } else if (nameIs(child, SeedParserStrings::layout)) {
            forEachChildElement(child, [&](XmlNode* layoutFunction) {
                if (!nameIs(layoutFunction, SeedParserStrings::layoutFunction)) {
                    return logUnexpected("layoutFunction", layoutFunction);
                }
                for (const char* required : {SeedParserStrings::function, SeedParserStrings::library, SeedParserStrings::type})
                    requireAttribute(layoutFunction, required);
                auto layout = makeSeedObject<InstallModel::LayoutData>(InstallModel::LayoutData::Fields{
                    .function = attributeText(layoutFunction, SeedParserStrings::function),
                    .library = attributeText(layoutFunction, SeedParserStrings::library),
                    .type = attributeText(layoutFunction, SeedParserStrings::type)});
                (*layouts)[shown(layout->getType())] = layout;
                InstallLog::Trace(L"Parsed Dialog Layout Declaration: " + shown(layout->getLibrary()) + L" " +
                                  shown(layout->getFunction()) + L" " + shown(layout->getType()));
            });
        } else if (nameIs(child, SeedParserStrings::identifier)) {
            // Only a stand-alone page names itself through this child; a declaration in a product
            // seed carries its id as an attribute, so the element is refused there.
            SEED_REQUIRE(standalone, child,
                         L"GetDialogDeclaration(): 'identifier' element unexpectedly provided in a "
                         L"non-standalone dialog declaration.");
            SEED_REQUIRE(!idPtr, child, L"Got multiple 'identifier' elements, expecting one.");
            idPtr = attributeText(child, SeedParserStrings::id);
        } else {
            reportUnrecognized("GetDialogDeclaration(): Unexpected element: " + elementName(child));
        }
    });

    // For a declaration idPtr is still null at this point, because an "identifier" child would
    // have been refused during the pass.
    if (!standalone) idPtr = attributeText(dialogElement, SeedParserStrings::id);
    // One check serves both kinds of page and refuses an absent id as well as an empty one; only
    // the message differs.
    SEED_REQUIRE(idPtr && !idPtr->empty(), dialogElement,
                 standalone ? L"a stand-alone dialog has no 'identifier' element with an 'id'"
                            : L"element 'dialogDeclaration' has no 'id' attribute, or an empty one");
    return makeSeedObject<InstallModel::DialogDeclaration>(sourceDU, idPtr, allReadProperties, readProperties,
                                                             writeProperties, validators, layouts);
}
