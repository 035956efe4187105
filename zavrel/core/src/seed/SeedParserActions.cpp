// SeedParserActions.cpp — readers of action declarations and references and of the shared
// elements "source", "param", "arg" and "output" that pages and validators use as well.
#include "seed/SeedParserUtil.h"

#include "SeedReaderSupport.h"

#include "model/impl/ActionDeclaration.h"
#include "model/impl/ActionRef.h"
#include "model/impl/OutputData.h"
#include "seed/SeedParserStrings.h"
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/XmlHelpers.h>

#include <type_traits>

using namespace seedreader;
using InstallModel::SeedText;

namespace {

/// The "entryPoint" of the single child `childName` of a "source" element; null when the
/// child or its attribute is absent.
SeedText readEntryPoint(XmlNode* sourceElement, const char* childName) {
    XmlNode* child = GetSingleChildElement(sourceElement, childName);
    return child != nullptr ? SeedText(attributeText(child, SeedParserStrings::entryPoint)) : SeedText();
}

/// The folder of the seed file as a folder path ending with the separator; null when no
/// seed file path was given. A seed declares its actions one after another: the folder of
/// the file met last is kept on the thread and not worked out again.
SeedText sourceFolderOf(const std::wstring& seedFilePath) {
    if (seedFilePath.empty()) return nullptr;
    thread_local std::wstring lastPath;
    thread_local std::wstring lastFolder;
    if (seedFilePath != lastPath) {
        lastFolder = PocoWrapper::Path(seedFilePath).parent().toString();
        lastPath = seedFilePath;
    }
    return makeText(lastFolder);
}

/// The children named `childName` as records of their required, non-empty "name" and the
/// text of `valueAttribute`: the "param" children of a declaration, the "arg" children of a
/// reference.
template <typename Item, typename List>
std::shared_ptr<List> readNamedItems(XmlNode* element, const char* childName, const char* valueAttribute) {
    auto items = makeSeedObject<List>();
    items->reserve(countChildElements(element, childName));
    forEachChildElement(element, [&](XmlNode* child) {
        if (!nameIs(child, childName)) return;
        const SeedText name = attributeText(child, SeedParserStrings::name);
        requireText(name, child, SeedParserStrings::name);
        const SeedText value = attributeText(child, valueAttribute);
        // An argument passes its value; a parameter's value is only its default.
        if constexpr (std::is_same_v<Item, InstallModel::ArgData>)
            SEED_REQUIRE(value, child, L"element '" + PocoWrapper::toWide(elementName(child)) + L"' has no '" +
                                           PocoWrapper::toWide(valueAttribute) + L"' attribute");
        items->push_back(makeSeedObject<Item>(name, value));
    });
    return items;
}

}  // namespace

ActionSourceData SeedParserUtil::getActionSource(XmlNode* declarationElement) {
    INSTALL_ASSERT(declarationElement);
    XmlNode* sourceElement = GetSingleChildElement(declarationElement, SeedParserStrings::source);
    SEED_REQUIRE(sourceElement, declarationElement,
                 L"element '" + PocoWrapper::toWide(elementName(declarationElement)) + L"' has no 'source' element");
    const SeedText sourceName = attributeText(sourceElement, SeedParserStrings::name);
    requireText(sourceName, sourceElement, SeedParserStrings::name);
    const SeedText sourceType = attributeText(sourceElement, SeedParserStrings::type);
    requireText(sourceType, sourceElement, SeedParserStrings::type);
    return {sourceName, sourceType, readEntryPoint(sourceElement, SeedParserStrings::execute),
            readEntryPoint(sourceElement, SeedParserStrings::rollback),
            readEntryPoint(sourceElement, SeedParserStrings::cleanup)};
}

std::shared_ptr<InstallModel::ParamDataList> SeedParserUtil::getParams(XmlNode* declarationElement) {
    INSTALL_ASSERT(declarationElement);
    return readNamedItems<InstallModel::ParamData, InstallModel::ParamDataList>(
        declarationElement, SeedParserStrings::param, SeedParserStrings::defaultAttribute);
}

std::shared_ptr<InstallModel::ArgDataList> SeedParserUtil::getArgs(XmlNode* invokeElement) {
    INSTALL_ASSERT(invokeElement);
    return readNamedItems<InstallModel::ArgData, InstallModel::ArgDataList>(invokeElement, SeedParserStrings::arg,
                                                                            SeedParserStrings::value);
}

std::shared_ptr<InstallModel::OutputDataList> SeedParserUtil::getOutputs(XmlNode* element,
                                                                         bool isDeclarationElement) {
    INSTALL_ASSERT(element);
    std::shared_ptr<InstallModel::OutputDataList> outputs;
    bool foundEmptyOutputTag = false;
    bool firstOutputTag = true;
    forEachChildElement(element, [&](XmlNode* child) {
        if (!nameIs(child, SeedParserStrings::output)) return;
        const SeedText id = attributeText(child, SeedParserStrings::id);
        SeedText property = attributeText(child, SeedParserStrings::property);
        if (id || property) {
            SEED_REQUIRE(!foundEmptyOutputTag, child, L"an unnamed 'output' element must stand alone");
            requireText(id, child, SeedParserStrings::id);
            if (!property) property = id;
            if (!outputs) outputs = makeSeedObject<InstallModel::OutputDataList>();
            outputs->push_back(makeSeedObject<InstallModel::OutputData>(id, property));
        } else {
            // An unnamed output declares that the action has outputs but maps none; it only
            // makes sense alone, in a declaration.
            SEED_REQUIRE(isDeclarationElement, child, L"an unnamed 'output' element is only allowed in a declaration");
            SEED_REQUIRE(firstOutputTag && !foundEmptyOutputTag, child, L"an unnamed 'output' element must stand alone");
            foundEmptyOutputTag = true;
        }
        firstOutputTag = false;
    });
    if (foundEmptyOutputTag) return makeSeedObject<InstallModel::OutputDataList>();
    return outputs;
}

std::shared_ptr<InstallModel::IActionDeclaration> SeedParserUtil::getActionDeclaration(
    XmlNode* actionDeclarationElement, const SourceDU& sourceDU, const std::wstring& seedFilePath) {
    INSTALL_ASSERT(sourceDU);
    INSTALL_ASSERT(actionDeclarationElement);
    INSTALL_ASSERT(0 == strcmp(actionDeclarationElement->name(), SeedParserStrings::actionDeclaration));
    const SeedText id = attributeText(actionDeclarationElement, SeedParserStrings::id);
    requireText(id, actionDeclarationElement, SeedParserStrings::id);
    const SeedText actionText = attributeText(actionDeclarationElement, SeedParserStrings::actionText);
    const ActionSourceData source = getActionSource(actionDeclarationElement);

    SeedText installSequence;
    SeedText uninstallSequence;
    if (XmlNode* sequences = GetSingleChildElement(actionDeclarationElement, SeedParserStrings::defaultActionSequence)) {
        installSequence = attributeText(sequences, SeedParserStrings::install);
        uninstallSequence = attributeText(sequences, SeedParserStrings::uninstall);
    }
    auto params = getParams(actionDeclarationElement);
    auto outputs = getOutputs(actionDeclarationElement, true);
    // The lists are handed over: the declaration keeps them as its own instead of copying them.
    return makeSeedObject<InstallModel::ActionDeclaration>(
        InstallModel::ActionDeclaration::Fields{.sourceDU = sourceDU,
                                                .id = id,
                                                .actionText = actionText,
                                                .sourceName = source.sourceName,
                                                .sourceType = source.sourceType,
                                                .sourceDir = sourceFolderOf(seedFilePath),
                                                .executeEntryPoint = source.executeEntryPoint,
                                                .rollbackEntryPoint = source.rollbackEntryPoint,
                                                .cleanupEntryPoint = source.cleanupEntryPoint,
                                                .defaultInstallSequence = installSequence,
                                                .defaultUninstallSequence = uninstallSequence,
                                                .paramDataList = std::move(params),
                                                .outputDataList = std::move(outputs)});
}

std::shared_ptr<InstallModel::IActionRef> SeedParserUtil::getActionRef(XmlNode* actionRefElement,
                                                                       const SourceDU& sourceDU) {
    INSTALL_ASSERT(sourceDU);
    INSTALL_ASSERT(actionRefElement);
    INSTALL_ASSERT(0 == strcmp(actionRefElement->name(), SeedParserStrings::action));
    const SeedText id = attributeText(actionRefElement, SeedParserStrings::id);
    requireText(id, actionRefElement, SeedParserStrings::id);
    const SeedText actionText = attributeText(actionRefElement, SeedParserStrings::actionText);
    auto args = getArgs(actionRefElement);
    auto outputs = getOutputs(actionRefElement, false);
    // The lists are handed over: the reference keeps them as its own instead of copying them.
    return makeSeedObject<InstallModel::ActionRef>(sourceDU, id, actionText, std::move(args), std::move(outputs));
}
