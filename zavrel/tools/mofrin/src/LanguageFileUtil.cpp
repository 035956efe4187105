// LanguageFileUtil.cpp — UI text files, collaterals and resources of the output package.
#include <zavrel/tools/mofrin/LanguageFileUtil.h>

#include <zavrel/tools/mofrin/PackageFileUtil.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <cwctype>
#include <exception>
#include <string_view>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Joins the parts onto the root one after another and closes the result with a backslash. Because
// of that closing backslash, the code here passes such a path through removeTrailingBackslash
// before it reaches PocoWrapper::File or toHostPath. With no parts the root alone gets the
// backslash.
std::wstring folderPath(const std::wstring& root, std::initializer_list<std::wstring> parts) {
    std::wstring path = root;
    for (const auto& part : parts) path = joinPath(path, part);
    return path + L"\\";
}

// Builds the path without touching the disk. removeUnwantedLanguageFiles accepts a folder that
// does not exist and then has nothing to remove.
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
        // The folder name is appended directly, so each message passed in has to end with its own
        // space.
        logError(message + folder);
        logError(failureText(e));
        return false;
    }
}

// Creates the target folder when missing and copies every entry of the source into it.
void copyEntries(const std::wstring& source, const std::wstring& target) {
    // The entries are copied, not the source folder itself, so they land directly in the target.
    // Nothing is caught here: updateCollaterals and updateResources turn an exception into two log
    // lines and false.
    PocoWrapper::File(removeTrailingBackslash(target)).createDirectories();
    std::vector<std::wstring> names;
    PocoWrapper::File(removeTrailingBackslash(source)).list(names);
    for (const auto& name : names) copyPath(joinPath(source, name), target);
}

}  // namespace

// Reads the name from its end, so whatever precedes the last three pieces does not matter. For
// "a.b.lang_fr.uitext.xml" the pieces arrive as "xml", "uitext" and "lang_fr", and the result is
// "fr"; "lang_fr.xml" has only two pieces and gives nullopt. The comparison is case-sensitive and
// the code keeps its case, which is why the callers lower it themselves.
std::optional<std::wstring> uiTextLanguageCode(const std::wstring& fileName) {
    // The last three pieces between dots, each trimmed of white space, empty ones dropped.
    std::wstring_view last[3];
    std::size_t found = 0;
    std::size_t end = fileName.size();
    while (found < 3 && end > 0) {
        // end - 1 is the last character not yet read, and the loop condition end > 0 keeps it from
        // wrapping around. Without a further dot the piece begins at 0 and is the last one.
        const std::size_t dot = fileName.rfind(L'.', end - 1);
        const std::size_t begin = dot == std::wstring::npos ? 0 : dot + 1;
        // The pieces are views into fileName; the code is copied into its own string only on
        // return.
        std::wstring_view piece(fileName.data() + begin, end - begin);
        while (!piece.empty() && std::iswspace(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && std::iswspace(piece.back())) piece.remove_suffix(1);
        // An empty piece takes no slot, so "lang_fr.uitext..xml" is read like
        // "lang_fr.uitext.xml".
        if (!piece.empty()) last[found++] = piece;
        if (dot == std::wstring::npos) break;
        end = dot;
    }
    // The count is tested first because unfilled slots hold empty views. A piece that is exactly
    // "lang_" passes and gives an empty code, which is a value and not nullopt.
    if (found < 3 || last[0] != L"xml" || last[1] != L"uitext" || last[2].substr(0, 5) != L"lang_") return std::nullopt;
    return std::wstring(last[2].substr(5));
}

// Compares codes without regard to case, so a kept "en-US" matches a file with "EN-us". A name
// that is not in the UI text form is logged and answered with false, whereas
// removeUnwantedLanguageFiles leaves such a file in place.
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
    // The folder is mapped once; the names below it are the host's own, listed and removed
    // through the mapped folder.
    const std::wstring folder = uiTextFolder(productId, outputRoot);
    const fs::path hostFolder = platform::toHostPath(removeTrailingBackslash(folder));
    // The kept codes are lowered once, so each file needs only one lookup. With an empty set,
    // every file whose name yields a code is removed.
    std::set<std::wstring> kept;
    for (const auto& code : keptCodes) kept.insert(PocoWrapper::toLower(code));
    bool allRemoved = true;
    std::error_code error;
    // The error_code forms end the loop instead of throwing. A folder that is missing or cannot be
    // listed therefore leaves the result at true; only a failed removal sets it to false.
    for (fs::directory_iterator groups(hostFolder, error), end; !error && groups != end; groups.increment(error)) {
        std::error_code kind;
        if (!groups->is_directory(kind)) continue;
        const std::wstring groupFolder = joinPath(folder, platform::fromUtf8(groups->path().filename().string()));
        std::error_code listing;
        for (fs::directory_iterator files(groups->path(), listing); !listing && files != end; files.increment(listing)) {
            const std::wstring name = platform::fromUtf8(files->path().filename().string());
            const auto code = uiTextLanguageCode(name);
            if (!code) {
                // Not a UI text file: nothing says it belongs to a dropped language.
                logError(L"Invalid file name format: " + name);
                continue;
            }
            if (kept.count(PocoWrapper::toLower(*code)) != 0) continue;
            std::error_code removal;
            // remove_all also handles an entry that is itself a folder. One failure is logged and
            // remembered, and the remaining files are still tried.
            fs::remove_all(files->path(), removal);
            if (removal) {
                logError(L"Exception encountered removing file: " + joinPath(groupFolder, name));
                logError(platform::fromUtf8(removal.message()));
                allRemoved = false;
            }
        }
    }
    return allRemoved;
}

// Answers false when there is no folder to clean, even if apply is false. Without apply this check
// is all that happens, so a validate run changes nothing.
bool cleanCollaterals(const std::wstring& outputRoot, bool apply) {
    const std::wstring folder = collateralsFolder(outputRoot);
    if (!PocoWrapper::File(removeTrailingBackslash(folder)).isDirectory()) return false;
    if (!apply) return true;
    return removeFolder(folder, L"Exception encountered removing folder: ");
}

// The source is checked before apply is looked at, so a validate run also reports a missing source
// folder.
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

// Cleans the folder of productId, and for a patch package also that of the full product when
// productDelta asks for it and that product's DU is in the output. As with the collaterals, a
// missing first folder gives false and apply off means checking only.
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
    // The second removal is called before the earlier result is combined with it, so it runs even
    // if the first one failed; the answer is true only when both succeeded.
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
        // For a patch, sourceFolder fills the patch product's folder, and the full product takes
        // its files from its own delta. The DU check keeps a resources folder from being created
        // for a full product that is not in the output.
        if (patchPackage && productDelta && coreDUFolderExists(productDelta->getTargetProductId(), outputRoot)) {
            const std::wstring target = getResourcesFolderPath(productDelta->getTargetProductId(), outputRoot);
            PocoWrapper::File(removeTrailingBackslash(target)).createDirectories();
            // An empty path means the delta names no resources for the full product. A path that
            // is not a folder is logged, but the call still answers true.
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
