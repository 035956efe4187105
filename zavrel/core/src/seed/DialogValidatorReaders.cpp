// DialogValidatorReaders.cpp — readers of page declarations of the new UI layer and of
// validator declarations and references.
#include "seed/ProductSeedReaders.h"

#include "SeedReaderSupport.h"

#include "seed/DialogDeclaration2.h"
#include "seed/ProductSeedStrings.h"
#include "seed/SeedParserStrings.h"
#include "seed/SeedParserUtil.h"
#include "seed/ValidatorDeclaration.h"
#include "seed/ValidatorRef.h"
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/XmlHelpers.h>

using namespace seedreader;
using InstallModel::SeedText;

namespace {

// The match is exact and case-sensitive: "warn" is known, while "Warn" or an empty text is not.
bool isKnownSeverity(const std::wstring& severity) { return severity == L"block" || severity == L"warn"; }

/// The "source" of a page or validator declaration: pages and validators have one entry
/// point only, so rollback and cleanup entry points are breaches.
ActionSourceData readSingleEntrySource(XmlNode* declarationElement) {
    ActionSourceData source = SeedParserUtil::getActionSource(declarationElement);
    // Both entry points must be unset; either one alone is enough to breach the rule. The message
    // names the element, as declarations of both kinds come through here.
    SEED_REQUIRE(!source.cleanupEntryPoint && !source.rollbackEntryPoint, declarationElement,
                 L"element '" + PocoWrapper::toWide(elementName(declarationElement)) +
                     L"' has one entry point only; its source names a rollback or cleanup entry point");
    return source;
}

}  // namespace

// Reads the id first, then the source, parameters, validators and outputs, and hands them over
// together, so a declaration is made only after its required parts have been checked.
std::shared_ptr<InstallModel::IDialogDeclaration2> GetDialogDeclaration2(const std::shared_ptr<const RevisionedID>& sourceDU,
                                                                         XmlNode* dialogDeclarationElement) {
    INSTALL_ASSERT(sourceDU);
    INSTALL_ASSERT(dialogDeclarationElement);
    // A wrong element name is a mistake of the calling code and is asserted, while a missing id is
    // a fault in the seed and goes through requireText with the element at hand.
    INSTALL_ASSERT(0 == strcmp(dialogDeclarationElement->name(), ProductSeedStrings::dialogDeclaration2));
    const SeedText id = attributeText(dialogDeclarationElement, SeedParserStrings::id);
    requireText(id, dialogDeclarationElement, SeedParserStrings::id);
    const ActionSourceData source = readSingleEntrySource(dialogDeclarationElement);
    auto params = SeedParserUtil::getParams(dialogDeclarationElement);
    // This list is never null: a page without validator references gets an empty one.
    auto validators = GetValidators(dialogDeclarationElement);
    auto outputs = SeedParserUtil::getOutputs(dialogDeclarationElement, true);
    // Designated initializers must follow the order in which Fields declares its members, so a
    // reordering there has to be repeated here. The lists are moved because they are not used
    // again in this function.
    return makeSeedObject<InstallModel::DialogDeclaration2>(
        InstallModel::DialogDeclaration2::Fields{.sourceDU = sourceDU,
                                                 .id = id,
                                                 .sourceName = source.sourceName,
                                                 .sourceType = source.sourceType,
                                                 .entryPoint = source.executeEntryPoint,
                                                 .params = std::move(params),
                                                 .validators = std::move(validators),
                                                 .outputs = std::move(outputs)});
}

// Unlike a reference, a declaration must state its severity. An unknown value does not reject the
// seed; it is logged and replaced by "block".
std::shared_ptr<InstallModel::IValidatorDeclaration> GetValidatorDeclaration(
    const std::shared_ptr<const RevisionedID>& sourceDU, XmlNode* validatorDeclarationElement) {
    INSTALL_ASSERT(sourceDU);
    INSTALL_ASSERT(validatorDeclarationElement);
    INSTALL_ASSERT(0 == strcmp(validatorDeclarationElement->name(), ProductSeedStrings::validatorDeclaration));
    const SeedText id = attributeText(validatorDeclarationElement, SeedParserStrings::id);
    requireText(id, validatorDeclarationElement, SeedParserStrings::id);
    SeedText severity = attributeText(validatorDeclarationElement, SeedParserStrings::severity);
    // This check has to come before the severity is dereferenced below.
    requireText(severity, validatorDeclarationElement, SeedParserStrings::severity);
    if (!isKnownSeverity(*severity)) {
        // The log line is written before the replacement, since it quotes the value found in the
        // seed. For example, "error" is logged here and the declaration then carries "block",
        // while "warn" skips this branch and is kept.
        InstallLog::Error(
            L"GetValidatorDeclaration(): severity is not block or warn, so defaulting to block. Invalid severity: " +
            *severity);
        severity = makeText(L"block");
    }
    // Neither message is passed to requireText, so a declaration without them is still accepted.
    const SeedText errorMsg = attributeText(validatorDeclarationElement, SeedParserStrings::errormsg);
    const SeedText waitMsg = attributeText(validatorDeclarationElement, ProductSeedStrings::waitmsg);
    // The same limit as for pages applies: only the execute entry point is carried into the
    // declaration below.
    const ActionSourceData source = readSingleEntrySource(validatorDeclarationElement);
    auto params = SeedParserUtil::getParams(validatorDeclarationElement);
    return makeSeedObject<InstallModel::ValidatorDeclaration>(
        InstallModel::ValidatorDeclaration::Fields{.sourceDU = sourceDU,
                                                   .id = id,
                                                   .severity = severity,
                                                   .errorMsg = errorMsg,
                                                   .waitMsg = waitMsg,
                                                   .sourceName = source.sourceName,
                                                   .sourceType = source.sourceType,
                                                   .entryPoint = source.executeEntryPoint,
                                                   .params = std::move(params)});
}

// Takes no source DU and does not check the element's name, so the caller must pick the right
// element, as GetValidators does.
std::shared_ptr<InstallModel::IValidatorRef> GetValidatorRef(XmlNode* validatorRefElement) {
    INSTALL_ASSERT(validatorRefElement);
    const SeedText id = attributeText(validatorRefElement, SeedParserStrings::id);
    requireText(id, validatorRefElement, SeedParserStrings::id);
    SeedText severity = attributeText(validatorRefElement, SeedParserStrings::severity);
    // A reference may leave out its severity, and null then stays null instead of becoming
    // "block". Only a severity that is present but unknown is logged and replaced, so the null
    // test must come first.
    if (severity && !isKnownSeverity(*severity)) {
        InstallLog::Error(L"GetValidatorRef(): severity is not block or warn, so defaulting to block. Invalid severity: " +
                          *severity);
        severity = makeText(L"block");
    }
    const SeedText errorMsg = attributeText(validatorRefElement, SeedParserStrings::errormsg);
    const SeedText waitMsg = attributeText(validatorRefElement, ProductSeedStrings::waitmsg);
    auto args = SeedParserUtil::getArgs(validatorRefElement);
    return makeSeedObject<InstallModel::ValidatorRef>(InstallModel::ValidatorRef::Fields{
        .id = id, .severity = severity, .errorMsg = errorMsg, .waitMsg = waitMsg, .args = std::move(args)});
}

// Collects the validator references that are direct children of the element. References with the
// same id are all kept, as nothing here compares them.
std::shared_ptr<InstallModel::ValidatorRefList> GetValidators(XmlNode* element) {
    INSTALL_ASSERT(element);
    auto validators = makeSeedObject<InstallModel::ValidatorRefList>();
    // Counts by the same name that the loop filters on: with three references among five children,
    // room is made for three and the list does not grow again while filling.
    validators->reserve(countChildElements(element, ProductSeedStrings::validatorRef));
    forEachChildElement(element, [&](XmlNode* child) {
        // Children with other names are passed over without an error, since the element also holds
        // parts that other readers take, such as the source and the parameters.
        if (nameIs(child, ProductSeedStrings::validatorRef)) validators->push_back(GetValidatorRef(child));
    });
    return validators;
}
