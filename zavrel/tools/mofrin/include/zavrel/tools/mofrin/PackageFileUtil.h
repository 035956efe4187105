// PackageFileUtil.h — file operations on install package folders that the OEM tool shares:
// where a DU's folder lies, copying and renaming DU folders, copying the rest of a package,
// the product id in setup.ini, text files line by line, a product's short name.
//
// Paths are Windows texts joined with single backslashes; the platform maps them to host files.
// Package layout: "setup.ini", "setup.exe", "zavrel" and "dunit" below the root; a language
// DU may lie in "langs\<locale>\dunit" instead.
//
// Error contract: each operation reports what it checks on the console and answers an empty
// text, an empty list or false. A failure of the copy or rename itself (the file service's
// exception) reaches the caller. getProductIdFromSetupIni never throws.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class IInstallModelManager;

using LineList = std::shared_ptr<std::vector<std::wstring>>;

/// The folder and the name with exactly one backslash between them; an empty folder gives the
/// name alone.
std::wstring joinPath(const std::wstring& folder, const std::wstring& name);

/// The text without one trailing backslash.
std::wstring removeTrailingBackslash(const std::wstring& path);

/// root + "dunit\" + id + "\"; with `languageAware` and a locale other than "core",
/// root + "langs\" + locale + "\dunit\" + id + "\". Any DU id class (Locale() and w_str()).
template <typename DuId>
std::wstring getDUFolderPath(const std::wstring& root, const DuId& id, bool languageAware);

/// root + "\dunit\" + id, always with a backslash after the root.
template <typename DuId>
std::wstring getCoreDUFolderPath(const DuId& id, const std::wstring& root) {
    return root + L"\\dunit\\" + id.w_str();
}
/// True when getCoreDUFolderPath names an existing folder.
bool coreDUFolderExists(const std::wstring& coreDUFolderPath);
template <typename DuId>
bool coreDUFolderExists(const DuId& id, const std::wstring& root) {
    return coreDUFolderExists(getCoreDUFolderPath(id, root));
}

/// Copies a file, or a folder with its contents. Onto an existing folder the source is copied
/// into it under its own name; otherwise the target path becomes the copy.
void copyPath(const std::wstring& source, const std::wstring& target);

/// Copies a DU folder to its place in the target package (`copy` false only reports it). The
/// target becomes the copy of the source folder; when it exists already, the source's contents
/// are merged into it (files of the source replace those of the same name), never nested.
void copyDUFolder(const std::wstring& sourceDUFolder, const std::wstring& targetDUFolder, bool copy);
template <typename DuId>
void copyDU(const std::wstring& sourceDUFolder, const std::wstring& targetRoot, const DuId& id, bool copy,
            bool languageAware) {
    copyDUFolder(sourceDUFolder, removeTrailingBackslash(getDUFolderPath(targetRoot, id, languageAware)), copy);
}

/// Copies many DU folders into target packages with copyDUFolder's rules, mapping each target
/// "dunit" folder to its host folder and listing it once: a target that does not exist yet
/// would otherwise cost a listing of its growing parent for every DU. Names are compared
/// without regard to case, as the mapping compares them. One object serves one pass of copies
/// into folders that nothing else changes meanwhile.
class DUFolderCopier {
public:
    void copy(const std::wstring& sourceDUFolder, const std::wstring& targetDUFolder);

private:
    struct TargetFolder;
    std::map<std::wstring, std::shared_ptr<TargetFolder>> folders_;
};
template <typename DuId>
void copyDU(DUFolderCopier& copier, const std::wstring& sourceDUFolder, const std::wstring& targetRoot, const DuId& id,
            bool languageAware) {
    copier.copy(sourceDUFolder, removeTrailingBackslash(getDUFolderPath(targetRoot, id, languageAware)));
}

/// Moves the DU folder of the old id to that of the new id, in the same layout.
void renameDUFolder(const std::wstring& source, const std::wstring& target, const std::wstring& oldIdText,
                    const std::wstring& newIdText);
template <typename DuId>
void renameDU(const std::wstring& root, const DuId& oldId, const DuId& newId, bool languageAware) {
    renameDUFolder(getDUFolderPath(root, oldId, languageAware), getDUFolderPath(root, newId, languageAware),
                   oldId.w_str(), newId.w_str());
}

/// Copies every top-level entry of the package except "dunit" and "langs" (exact names).
void copyPackageContents(const std::wstring& sourceRoot, const std::wstring& targetRoot, bool copy);

/// The PRODUCT value of the package's setup.ini (name in any case), or "". Reads up to five
/// times, waiting setupIniRetryWaitMs() before each retry.
std::wstring getProductIdFromSetupIni(const std::wstring& root);
/// The wait between attempts: 30000 ms, or the ZAVREL_SETUP_INI_RETRY_MS variable.
unsigned setupIniRetryWaitMs();

/// Rewrites the value of every line whose key (before "=", trimmed) is PRODUCT in any case;
/// every other byte of the file stays. The file keeps its read-only state. True on success.
bool updateProductIdInSetupIni(const std::wstring& root, const std::wstring& newProductId);

/// The file's lines (terminators removed, UTF-8 read as wide text); empty when it cannot be read.
LineList readLinesFromFile(const std::wstring& path);
/// Writes the lines as UTF-8, each followed by a line feed, through a temporary file renamed
/// over the target, so a failed write leaves the old file whole. A read-only file is made
/// writeable for the write and read-only again after it. True on success.
bool writeLinesToFile(const LineList& lines, const std::wstring& path);

/// The short name of the product whose seed lies in the folder, or "" after an error line.
std::wstring getProductShortNameFromFolder(const std::wstring& folder, IInstallModelManager& modelManager);

// ---------------------------------------------------------------------------------------------

template <typename DuId>
std::wstring getDUFolderPath(const std::wstring& root, const DuId& id, bool languageAware) {
    std::wstring base = root;
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    const std::wstring locale = id.Locale();
    if (languageAware && locale != L"core") return base + L"langs\\" + locale + L"\\dunit\\" + id.w_str() + L"\\";
    return base + L"dunit\\" + id.w_str() + L"\\";
}
