// SeedFiles.h — reading whole seed files that hold only shared or product elements: the
// stand-alone page files of the old UI layer (root "dialog") and productsequences.xml
// (root "productSequences"); and the log context that names a seed file.
//
// A file that cannot be opened, is not well-formed XML (unclosed or mismatched tags
// included) or has another root is reported by the XML loader and yields nothing; it is
// never read in part.
#pragma once

#include <zavrel/core/model/IDialogDeclaration.h>
#include "seed/ProductSeedReaders.h"
#include "SeedReaderSupport.h"
#include <zavrel/shared/InstallLog.h>

#include <memory>
#include <string>

/// While alive, names a seed file in front of every log line of the calling thread (the
/// readers' errors and assertion messages included), so a report always says which file it
/// is about; and counts the file's repeated "unrecognized element" lines, logged once at its
/// end (seedreader::reportUnrecognized).
class SeedFileContext {
public:
    explicit SeedFileContext(const std::wstring& seedFilePath);
    SeedFileContext(const SeedFileContext&) = delete;
    SeedFileContext& operator=(const SeedFileContext&) = delete;

private:
    InstallLog::AutoContext context_;
    // Destroyed first: its counts are logged while the file still names the lines.
    seedreader::UnrecognizedElementTally unrecognized_;
};

/// Reads a stand-alone page file: its root "dialog" as a standalone page declaration, with
/// a new empty DU id as source DU. Null when the file does not load.
std::shared_ptr<InstallModel::IDialogDeclaration> ReadStandaloneDialogFile(const std::wstring& dialogFilePath);

/// Loads productsequences.xml and adds its content to the product's collections as
/// `AddProductSequencesDocument` does. Returns false, adding nothing, when the file does
/// not load.
[[nodiscard]] bool ReadProductSequencesFile(
    const std::wstring& productSequencesPath,
    const std::shared_ptr<InstallModel::ProductSequenceList>& rootProductSequences,
    const std::shared_ptr<const RevisionedID>& sourceDU,
    const std::shared_ptr<InstallModel::DialogDeclaration2Map>& dialogDeclarations2,
    const std::shared_ptr<InstallModel::ValidatorDeclarationMap>& validatorDeclarations);
