// OemStrings.h — the XML element and attribute names that the OEM tool's parser and transforms
// use, each held once as an XML string for the process.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

// The names in member order; each member holds the text of its own name.
#define OEM_STRINGS_NAMES(X)                                                                          \
    X(action) X(actionSequenceDeclaration) X(arg) X(arp) X(cleanTarget) X(cloneProduct)              \
    X(clonePatchProduct) X(CmdLine) X(collaterals) X(defaultObjectModel) X(defaultValue)             \
    X(deploymentUnit) X(deploymentUnitRef) X(description) X(dialogRef) X(dialogRef2) X(display)      \
    X(duSourceId) X(feature) X(hidden) X(id) X(InstallDir) X(InstallFolderName) X(label) X(lang)     \
    X(langcode) X(language) X(languageIncludeList) X(name) X(oem) X(oemName) X(objectModel)          \
    X(output) X(patchSourceId) X(patchTargetId) X(pathToTarget) X(prerequisite) X(product)           \
    X(productSeed) X(productType) X(properties) X(property) X(propertyDeclaration)                   \
    X(propertyDeclarationRef) X(ref) X(reguid) X(removeFeature) X(removeDialog)                      \
    X(removeInstanceDURef) X(removePrerequisite) X(renameDeploymentUnit) X(replaceProperty)          \
    X(replaceString) X(resources) X(requiredDeploymentUnit) X(revision) X(RunCommand) X(shortcut)    \
    X(shortcutProductPropertyExcludeList) X(sourceId) X(sourcePath) X(string) X(targetId) X(type)    \
    X(value)

namespace OemParser {

/// The name table. Its strings are transcoded once and never released.
class OemStrings {
public:
#define OEM_STRINGS_MEMBER(name) const XMLCh* name = nullptr;
    OEM_STRINGS_NAMES(OEM_STRINGS_MEMBER)
#undef OEM_STRINGS_MEMBER

private:
    friend const class OemStrings& OemStrings();
    OemStrings();
};

/// The table's type, for code that needs to name it where the function hides the class.
using OemStringsTable = class OemStrings;

/// The process's one table, created on the first call. The first call also initialises the XML
/// library, which then stays initialised for the process (the table's strings live in it).
const class OemStrings& OemStrings();

}  // namespace OemParser
