// SeedFiles.cpp — whole-file readers of stand-alone page files and productsequences.xml.
#include "seed/SeedFiles.h"

#include <zavrel/core/model/RevisionedID.h>
#include "seed/ProductSeedStrings.h"
#include "seed/SeedArena.h"
#include "seed/SeedParserStrings.h"
#include "seed/SeedParserUtil.h"
#include "SeedReaderSupport.h"
#include <zavrel/shared/StringConversion.h>
#include <zavrel/shared/XmlHelpers.h>

// Reads a whole seed file in steps whose order matters: load the document, stop if it has no root,
// name the file for the log, then parse inside seedreader::readLocated. The document is a local
// declared first, so its tree outlives the parsing that walks it. The parsing itself is left to
// SeedParserUtil and AddProductSequencesDocument.
SeedFileContext::SeedFileContext(const std::wstring& seedFilePath)
    : context_(PocoWrapper::toNarrow(seedFilePath), __LINE__, __FILE__) {}

std::shared_ptr<InstallModel::IDialogDeclaration> ReadStandaloneDialogFile(const std::wstring& dialogFilePath) {
    const LoadedXmlDocument document = LoadXmlDocument(dialogFilePath, SeedParserStrings::standaloneDialog, false);
    if (document.root == nullptr) return nullptr;
    SeedFileContext context(dialogFilePath);
    const seedreader::SeedArenaScope arena;
    return seedreader::readLocated(dialogFilePath, document, [&] {
        // The new RevisionedID is needed because GetDialogDeclaration asserts a non-null source
        // DU. Passing true makes it expect the root "dialog" and take the page's id from an
        // "identifier" child.
        return SeedParserUtil::GetDialogDeclaration(document.root, std::make_shared<const RevisionedID>(), true);
    });
}

bool ReadProductSequencesFile(const std::wstring& productSequencesPath,
                              const std::shared_ptr<InstallModel::ProductSequenceList>& rootProductSequences,
                              const std::shared_ptr<const RevisionedID>& sourceDU,
                              const std::shared_ptr<InstallModel::DialogDeclaration2Map>& dialogDeclarations2,
                              const std::shared_ptr<InstallModel::ValidatorDeclarationMap>& validatorDeclarations) {
    const LoadedXmlDocument document =
        LoadXmlDocument(productSequencesPath, ProductSeedStrings::productSequences, false);
    // Leaves before the collections are handed on, so a failed load changes none of them.
    if (document.root == nullptr) return false;
    SeedFileContext context(productSequencesPath);
    seedreader::readLocated(productSequencesPath, document, [&] {
        AddProductSequencesDocument(document, rootProductSequences, sourceDU, dialogDeclarations2, validatorDeclarations);
    });
    return true;
}
