// LanguageFileUtil.cpp — UI text files, collaterals and resources of the output package.
#include <zavrel/tools/mofrin/LanguageFileUtil.h>

#include <zavrel/tools/mofrin/PackageFileUtil.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/StringConversion.h>

#include <exception>
#include <vector>

namespace {

std::wstring folderPath(const std::wstring& root, std::initializer_list<std::wstring> parts) {
    std::wstring path = root;
    for (const auto& part : parts) path = joinPath(path, part);
    return path + L"\\";
}

std::wstring uiTextFolder(const ResolvedID& productId, const std::wstring& outputRoot) {
    return folderPath(outputRoot, {L"dunit", productId.w_str(), L"setup.ui.framework", L"uitext"});
}

std::wstring collateralsFolder(const std::wstring& outputRoot) { return folderPath(outputRoot, {L"Collaterals"}); }

std::wstring failureText(const std::exception& e) { return PocoWrapper::toWide(e.what()); }

// Removes the folder with its contents; false after the two error lines.
bool removeFolder(const std::wstring& folder, const wchar_t* message) {
    try {
        PocoWrapper::File(removeTrailingBackslash(folder)).remove(true);
        return true;
    } catch (const std::exception& e) {
        logError(message + folder);
        logError(failureText(e));
        return false;
    }
}

// Creates the target folder when missing and copies every entry of the source into it.
void copyEntries(const std::wstring& source, const std::wstring& target) {
    PocoWrapper::File(removeTrailingBackslash(target)).createDirectories();
    std::vector<std::wstring> names;
    PocoWrapper::File(removeTrailingBackslash(source)).list(names);
    for (const auto& name : names) copyPath(joinPath(source, name), target);
}

}  // namespace

std::optional<std::wstring> uiTextLanguageCode(const std::wstring& fileName) {
    std::vector<std::wstring> pieces;
    StringUtil::Tokenize(fileName, pieces, L".");
    std::vector<std::wstring> trimmed;
    for (const auto& piece : pieces) {
        const std::wstring t = PocoWrapper::trim(piece);
        if (!t.empty()) trimmed.push_back(t);
    }
    const std::size_t n = trimmed.size();
    if (n < 3 || trimmed[n - 1] != L"xml" || trimmed[n - 2] != L"uitext" || trimmed[n - 3].rfind(L"lang_", 0) != 0)
        return std::nullopt;
    return trimmed[n - 3].substr(5);
}

bool isWantedLanguageFile(const std::set<std::wstring>& keptCodes, const std::wstring& fileName) {
    const auto code = uiTextLanguageCode(fileName);
    if (!code) {
        logError(L"Invalid file name format: " + fileName);
        return false;
    }
    const std::wstring wanted = PocoWrapper::toLower(*code);
    for (const auto& kept : keptCodes)
        if (PocoWrapper::toLower(kept) == wanted) return true;
    return false;
}

bool removeUnwantedLanguageFiles(const ResolvedID& productId, const std::wstring& outputRoot,
                                 const std::set<std::wstring>& keptCodes) {
    const std::wstring folder = uiTextFolder(productId, outputRoot);
    std::vector<std::wstring> groups;
    PocoWrapper::File(removeTrailingBackslash(folder)).list(groups);
    bool allRemoved = true;
    for (const auto& group : groups) {
        const std::wstring groupFolder = joinPath(folder, group);
        PocoWrapper::File groupFile(groupFolder);
        if (!groupFile.isDirectory()) continue;
        std::vector<std::wstring> names;
        groupFile.list(names);
        for (const auto& name : names) {
            const std::wstring path = joinPath(groupFolder, name);
            if (!uiTextLanguageCode(name)) {
                // Not a UI text file: nothing says it belongs to a dropped language.
                logError(L"Invalid file name format: " + name);
                continue;
            }
            if (isWantedLanguageFile(keptCodes, name)) continue;
            try {
                PocoWrapper::File file(path);
                if (file.exists()) file.remove(true);
            } catch (const std::exception& e) {
                logError(L"Exception encountered removing file: " + path);
                logError(failureText(e));
                allRemoved = false;
            }
        }
    }
    return allRemoved;
}

bool cleanCollaterals(const std::wstring& outputRoot, bool apply) {
    const std::wstring folder = collateralsFolder(outputRoot);
    if (!PocoWrapper::File(removeTrailingBackslash(folder)).isDirectory()) return false;
    if (!apply) return true;
    return removeFolder(folder, L"Exception encountered removing folder: ");
}

bool updateCollaterals(const std::wstring& sourceFolder, const std::wstring& outputRoot, bool apply) {
    if (!PocoWrapper::File(removeTrailingBackslash(sourceFolder)).isDirectory()) {
        logError(L"Collaterals source folder does not exist: " + sourceFolder);
        return false;
    }
    if (!apply) return true;
    try {
        copyEntries(sourceFolder, collateralsFolder(outputRoot));
        return true;
    } catch (const std::exception& e) {
        logError(L"Exception encountered copying Folder: " + sourceFolder);
        logError(failureText(e));
        return false;
    }
}

std::wstring getResourcesFolderPath(const ResolvedID& productId, const std::wstring& outputRoot) {
    return folderPath(outputRoot, {L"dunit", productId.w_str(), L"setup.ui.framework", L"resources"});
}

bool cleanResources(const ResolvedID& productId, const std::wstring& outputRoot, bool apply, bool patchPackage,
                    const OemParser::OemDeltaPtr& productDelta) {
    const std::wstring folder = getResourcesFolderPath(productId, outputRoot);
    if (!PocoWrapper::File(removeTrailingBackslash(folder)).isDirectory()) return false;
    if (!apply) return true;
    bool removed = removeFolder(folder, L"Exception encountered removing folder: ");
    if (patchPackage && productDelta && productDelta->getResourcesCleanTarget() &&
        coreDUFolderExists(productDelta->getTargetProductId(), outputRoot)) {
        const std::wstring fullProduct = getResourcesFolderPath(productDelta->getTargetProductId(), outputRoot);
        if (PocoWrapper::File(removeTrailingBackslash(fullProduct)).isDirectory())
            removed = removeFolder(fullProduct, L"Exception encountered removing folder: ") && removed;
    }
    return removed;
}

bool updateResources(const std::wstring& sourceFolder, const std::wstring& outputRoot, const ResolvedID& productId,
                     bool apply, bool patchPackage, const OemParser::OemDeltaPtr& productDelta) {
    if (!PocoWrapper::File(removeTrailingBackslash(sourceFolder)).isDirectory()) {
        logError(L"Resources source folder does not exist: " + sourceFolder);
        return false;
    }
    if (!apply) return true;
    try {
        copyEntries(sourceFolder, getResourcesFolderPath(productId, outputRoot));
        if (patchPackage && productDelta && coreDUFolderExists(productDelta->getTargetProductId(), outputRoot)) {
            const std::wstring target = getResourcesFolderPath(productDelta->getTargetProductId(), outputRoot);
            PocoWrapper::File(removeTrailingBackslash(target)).createDirectories();
            const std::wstring fullSource = productDelta->getResourcesSourcePath();
            if (!fullSource.empty()) {
                if (PocoWrapper::File(removeTrailingBackslash(fullSource)).isDirectory())
                    copyEntries(fullSource, target);
                else
                    logError(L"Resources folder not found " + fullSource);
            }
        }
        return true;
    } catch (const std::exception& e) {
        logError(L"Exception encountered copying folder: " + sourceFolder);
        logError(failureText(e));
        return false;
    }
}
