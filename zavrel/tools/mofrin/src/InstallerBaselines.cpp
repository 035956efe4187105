// InstallerBaselines.cpp — installer discovery, installer product ids and the baseline rules.
//
// Baseline rules, with the package's version a.b.c.d (its revision must read a+10.b.c.n):
//   d != 0          rule C: the full installer of revision a+10.b.c.*, alone; else, when a patch
//                   installer of version a.b.c.0 exists, every set of rule B with it appended.
//   d == 0, c != 0  rule B: rule A (a, b, c) followed by rule A (a, b, 0).
//   c == d == 0     rule A (a, b, 0): every older full installer as a set of its own.
// The installer maps are keyed by revision (full) or version (patch) texts in plain code-unit
// order, so 14.0.10.0 comes before 14.0.2.0; a later installer with the same key replaces one.
#include <zavrel/tools/mofrin/InstallerBaselines.h>

#include <zavrel/tools/mofrin/PackageFileUtil.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>
#include <zavrel/tools/oemparser/DomDocument.h>
#include <zavrel/tools/oemparser/DomWalk.h>
#include <zavrel/tools/oemparser/OemStrings.h>
#include <zavrel/tools/oemparser/XmlText.h>

#include <zavrel/core/util/NumberParser.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLException.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A folder below dunit counts as a product DU when it holds this file.
constexpr wchar_t kProductSeed[] = L"product.seed.xml";

// Called before the second and later attempts, so a first attempt that succeeds costs no waiting.
void waitBeforeAttempt(unsigned attempt, const wchar_t* what) {
    const unsigned waitMs = setupIniRetryWaitMs();
    logInfo(L"Retry attempt " + std::to_wstring(attempt) + L" of " + std::to_wstring(kInstallerSearchAttempts) +
            L" for " + what + L". Going to sleep for " + std::to_wstring(waitMs) + L" ms");
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
}

// An empty path becomes a single backslash.
std::wstring withBackslash(const std::wstring& path) {
    return (!path.empty() && path.back() == L'\\') ? path : path + L'\\';
}

// One folder of the installer walk, its host path mapped once at the base. Links are neither
// files nor folders here: the walk never leaves the tree through one, nor loops on one.
void walkForInstallers(const fs::path& hostFolder, const std::wstring& folder, PathList& found) {
    std::set<std::wstring> folders;
    bool hasSetupIni = false;
    bool hasSetupExe = false;
    std::error_code error;
    // The error_code forms keep an unreadable folder from throwing. An error ends the loop, and
    // whatever was listed up to then is still judged below.
    for (fs::directory_iterator it(hostFolder, error), end; !error && it != end; it.increment(error)) {
        const std::wstring name = PocoWrapper::toWide(it->path().filename().string());
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (statusError || !fs::exists(status)) {
            logError(L"findInstallers(): directory element from listing does not exist: " + folder + name);
            continue;
        }
        if (fs::is_directory(status)) {
            folders.insert(name);
        } else if (fs::is_regular_file(status)) {
            // The names are compared exactly, case included, so "Setup.ini" does not count.
            hasSetupIni = hasSetupIni || name == L"setup.ini";
            hasSetupExe = hasSetupExe || name == L"setup.exe";
        }
    }
    // An installer needs both files and both folders side by side. Once one is recognised the walk
    // does not go deeper, so an installer nested inside another is not reported.
    if (hasSetupIni && hasSetupExe && folders.count(L"zavrel") != 0 && folders.count(L"dunit") != 0) {
        logInfo(L"findInstallers(): found installer at: " + folder);
        found.push_back(folder);
        return;
    }
    // std::set orders the names ascending by code unit.
    for (const auto& name : folders)
        walkForInstallers(hostFolder / fs::path(PocoWrapper::toNarrow(name)), folder + name + L"\\", found);
}

bool isFolder(const std::wstring& path) { return PocoWrapper::File(path).isDirectory(); }

// Counts hyphens plus one: "a-b-c-d" gives 4, the number a resolved id must have, and an empty
// text gives 1.
std::size_t pieceCount(const std::wstring& id) { return static_cast<std::size_t>(std::count(id.begin(), id.end(), L'-')) + 1; }

using InstallerMap = std::map<std::wstring, std::wstring>;

// The error marker is a list holding one empty set. It differs from an empty list, which means
// there are no baselines, so code that combines lists must test with isBaselineError first.
const BaselineList kErrorList{BaselineSet{}};

// Rule A: the full installers older than (a, b, c), each a set of its own, in key order.
BaselineList ruleA(const InstallerMap& fullInstallers, int a, int b, int c) {
    BaselineList result;
    for (const auto& [key, path] : fullInstallers) {
        // One key that is not four numbers fails the whole rule, even if that installer would not
        // have been chosen. The numbers are needed because key order is text order and cannot tell
        // which revision is older.
        const auto k = parseFourDottedNumbers(key);
        if (k.empty()) {
            logError(L"Expecting four dotted numbers in revision: " + key + L" from installer path: " + path);
            return kErrorList;
        }
        const long long m = static_cast<long long>(k[0]) - 10;  // a revision's first number may be the smallest int
        // The lowest non-zero part of the version decides how far back to look: c stays within the
        // same a.b, b within the same a, and with both zero every smaller a qualifies.
        const bool selected = c != 0 ? (m == a && k[1] == b && k[2] < c)
                              : b != 0 ? (m == a && k[1] < b)
                                       : (m < a);
        if (selected) result.push_back(BaselineSet{path});
    }
    return result;
}

BaselineList ruleB(const InstallerMap& fullInstallers, int a, int b, int c) {
    // For c above zero the two halves cannot overlap: the first wants the same b, the second a
    // smaller b or a smaller a. Baselines closest to the package therefore come first. The error
    // marker is passed on before joining, as it would otherwise end up among real sets.
    BaselineList result = ruleA(fullInstallers, a, b, c);
    if (isBaselineError(result)) return result;
    const BaselineList older = ruleA(fullInstallers, a, b, 0);
    if (isBaselineError(older)) return older;
    result.insert(result.end(), older.begin(), older.end());
    return result;
}

BaselineList ruleC(const InstallerMap& fullInstallers, const InstallerMap& patchInstallers, int a, int b, int c) {
    for (const auto& [key, path] : fullInstallers) {
        const auto k = parseFourDottedNumbers(key);
        if (k.empty()) {
            logError(L"Expecting four dotted numbers in revision: " + key + L" from installer path: " + path);
            return kErrorList;
        }
        // Widened to 64 bits so that adding 10 to a large first number cannot overflow.
        if (k[0] == static_cast<long long>(a) + 10 && k[1] == b && k[2] == c) return BaselineList{BaselineSet{path}};
    }
    const std::wstring patchKey =
        std::to_wstring(a) + L"." + std::to_wstring(b) + L"." + std::to_wstring(c) + L".0";
    const auto patch = patchInstallers.find(patchKey);
    // Having neither the full installer nor the patch is no error; it means no baselines.
    if (patch == patchInstallers.end()) return {};
    BaselineList result = ruleB(fullInstallers, a, b, c);
    if (isBaselineError(result)) return result;
    // Each set then reads full installer first, patch second. The patch does not form a set by
    // itself: if rule B finds nothing, the result stays empty.
    for (auto& set : result) set.push_back(patch->second);
    return result;
}

}  // namespace

// Searches again until at least one installer turns up or the attempts run out. A base path that
// is not a folder uses up attempts in the same way, so it may still appear during the waits. The
// result is not null but can be empty.
std::shared_ptr<PathList> findInstallers(const std::wstring& basePath) {
    auto found = std::make_shared<PathList>();
    for (unsigned attempt = 1; attempt <= kInstallerSearchAttempts && found->empty(); ++attempt) {
        if (attempt > 1) waitBeforeAttempt(attempt, L"finding installers");
        if (isFolder(basePath)) {
            // The host path is made without a trailing backslash and the text form with one, since
            // the walk appends folder names straight to the text.
            walkForInstallers(platform::toHostPath(removeTrailingBackslash(basePath)), withBackslash(basePath), *found);
        } else {
            logInfo(L"findInstallers(): base path for search is not a directory: " + basePath);
        }
    }
    return found;
}

// Any problem gives the undetermined type with an empty revision, so callers test the type alone.
// A determined type comes with a non-empty revision.
std::pair<std::int32_t, std::wstring> GetInstallerProductTypeAndRevision(const std::wstring& seedPath) {
    const std::pair<std::int32_t, std::wstring> undetermined{UndeterminedProductType, L""};
    const auto document = OemParser::loadDomDocument(seedPath);
    if (!document) return undetermined;
    const auto products = OemParser::elementsNamed(OemParser::OemStrings().product, document.get());
    const std::size_t count = products ? products->size() : 0;
    // The product element must be unique; with several there would be no telling which revision
    // applies.
    if (count != 1) {
        logError(L"GetInstallerProductTypeAndRevision(): expecting a single product element, found " +
                 std::to_wstring(count) + L" at : " + seedPath);
        return undetermined;
    }
    const xercesc::DOMElement* product = products->front();
    // Just the exact text "patch" makes a patch product; any other value counts as a full product.
    const std::int32_t type =
        OemParser::attributeText(product, L"productType") == L"patch" ? PatchProductType : FullProductType;
    if (!product->hasAttribute(OemParser::OemStrings().revision)) {
        logError(L"GetInstallerProductTypeAndRevision(): no revision attribute found on product element, at : " + seedPath);
        return undetermined;
    }
    const std::wstring revision = OemParser::attributeText(product, L"revision");
    if (revision.empty()) {
        logError(L"GetInstallerProductTypeAndRevision(): revision attribute on product element is empty, at : " + seedPath);
        return undetermined;
    }
    return {type, revision};
}

// Starts from the product id in setup.ini, then collects the other product DUs below dunit as the
// patched ones, and reads the named product's own seed last. Null stands for failure, after an
// error line, and findBaselineInstallers uses it to decide on a retry for candidates.
InstallerProductInfoPtr findProductAndPatchIds(const std::wstring& installerPath) {
    if (!isFolder(installerPath)) {
        logError(L"findProductAndPatchIds(): installer path is not a directory: " + installerPath);
        return nullptr;
    }
    const std::wstring productIdText = getProductIdFromSetupIni(installerPath);
    if (productIdText.empty()) {
        logError(L"findProductAndPatchIds(): no product id could be found in setup.ini in directory: " + installerPath);
        return nullptr;
    }
    // The id names a folder below dunit: an id that could leave it is no resolved id either.
    if (pieceCount(productIdText) != 4 || productIdText.find(L'\\') != std::wstring::npos ||
        productIdText.find(L'/') != std::wstring::npos || productIdText.find(L"..") != std::wstring::npos) {
        logError(L"Product DU described in setup.ini does not seem to have resolved ID : " + productIdText);
        return nullptr;
    }
    // Joined after the id has been checked for separators and "..", so the path built from it
    // stays inside dunit.
    const std::wstring dunit = joinPath(installerPath, L"dunit");
    if (!isFolder(dunit)) {
        logError(L"findProductAndPatchIds(): no dunit folder in directory: " + installerPath);
        return nullptr;
    }
    if (!isFolder(joinPath(dunit, productIdText))) {
        logError(L"findProductAndPatchIds(): could not find product identified in setup.ini, at: " + installerPath);
        return nullptr;
    }
    (void)OemParser::OemStrings();  // the XML library is ready for the seeds below
    auto info = std::make_shared<InstallerProductInfo>();
    std::vector<std::wstring> names;
    if (!PocoWrapper::File(dunit).list(names)) names.clear();
    for (const auto& name : names) {
        const std::wstring seed = joinPath(joinPath(dunit, name), kProductSeed);
        // The product from setup.ini is left for after the loop, where it is judged by other
        // rules. Its name is matched without regard to case, so a folder spelled differently is
        // not mistaken for a second product. Folders without a product seed are other DUs.
        if (PocoWrapper::icompare(name, productIdText) == 0 || !PocoWrapper::File(seed).isFile()) continue;
        const auto [type, revision] = GetInstallerProductTypeAndRevision(seed);
        if (type == UndeterminedProductType) {
            logError(L"findProductAndPatchIds(): Could not determine product type at : " + seed);
            return nullptr;
        }
        // Further products beside the named one can only be targets of its patch, so they have to
        // be full products.
        if (type == PatchProductType) {
            logError(L"findProductAndPatchIds(): Cannot currently handle patch products unless identified in product.ini, at: " + seed);
            return nullptr;
        }
        // Checked before the name is turned into a ResolvedID and stored.
        if (pieceCount(name) != 4) {
            logError(L"findProductAndPatchIds(): Product DU being patched does not seem to have resolved ID : " + name);
            return nullptr;
        }
        info->patchedProducts.insert(RevisionedID(ResolvedID(name), revision));
    }
    const std::wstring productSeed = joinPath(joinPath(dunit, productIdText), kProductSeed);
    const auto [type, revision] = GetInstallerProductTypeAndRevision(productSeed);
    // Patched products make sense just for a patch. The reverse is allowed: a patch with no
    // patched product beside it passes.
    if (!info->patchedProducts.empty() && type != PatchProductType) {
        logError(L"findProductAndPatchIds(): product type was not determined to be a patch product, at : " + productSeed);
        return nullptr;
    }
    // With no patched products an undetermined type is stored as it is, with an empty revision.
    // The caller must therefore look at productType even when the result is not null, as
    // findBaselineInstallers does.
    info->productType = type;
    info->productId = RevisionedID(ResolvedID(productIdText), revision);
    return info;
}

std::vector<int> parseFourDottedNumbers(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    StringUtil::Tokenize(text, pieces, L".");
    if (pieces.size() != 4) return {};
    std::vector<int> numbers;
    for (const auto& piece : pieces) {
        int value = 0;
        if (!PocoWrapper::NumberParser::tryParse(piece, value)) return {};
        numbers.push_back(value);
    }
    return numbers;
}

// Three outcomes have to be kept apart: the error marker when something could not be determined,
// an empty list when there is nothing to use, and otherwise sets of installer paths.
BaselineList findBaselineInstallers(const std::wstring& packageFolder, const ResolvedID& patchSourceId,
                                    const PathList& candidateInstallers, const ResolvedID& productSourceId) {
    const auto package = findProductAndPatchIds(packageFolder);
    if (!package) {
        logError(L"Error determining product/patch DUs contained in installer folder : " + packageFolder);
        return kErrorList;
    }
    // A full package needs no baseline. This comes before the check on patchSourceId, which may
    // therefore be empty for full packages.
    if (package->productType == FullProductType) return {};
    if (package->productType != PatchProductType) {
        logError(L"Unknown product type for installer at path " + packageFolder);
        return kErrorList;
    }
    if (patchSourceId.IsEmpty()) {
        logError(L"Customizing a patch installer, but no <clonePatchProduct> element specified with source id.");
        return kErrorList;
    }
    // Compares the core ids without regard to case. The version is left out, so the description
    // may name another version of the same patch.
    const std::wstring packageCore = package->productId.CoreID();
    if (PocoWrapper::icompare(packageCore, patchSourceId.CoreID()) != 0) {
        logError(L"Core id of patch installer to customize does not match core id of patch product from xml.");
        logError(L"  Patch installer core id: " + packageCore);
        logError(L"  Core id from oem xml:    " + patchSourceId.CoreID());
        return kErrorList;
    }
    InstallerMap fullInstallers;
    InstallerMap patchInstallers;
    for (const auto& candidate : candidateInstallers) {
        InstallerProductInfoPtr info;
        // Starts over with null for each candidate and tries again while reading fails. A
        // candidate that still cannot be read fails the whole search instead of being skipped,
        // since leaving it out could silently shorten the baseline list.
        for (unsigned attempt = 1; attempt <= kInstallerSearchAttempts && !info; ++attempt) {
            if (attempt > 1) waitBeforeAttempt(attempt, L"finding product and patch ids");
            info = findProductAndPatchIds(candidate);
        }
        if (!info) {
            logError(L"Error determining product/patch DUs contained in installer folder : " + candidate);
            return kErrorList;
        }
        const std::wstring candidateId = info->productId.GetResolvedID().w_str();
        if (info->productType == FullProductType) {
            // Full installers must match the whole resolved id, while patches below match by core
            // id alone, because patches of other versions are wanted too.
            if (PocoWrapper::icompare(candidateId, productSourceId.w_str()) == 0) {
                // Rule A compares revisions, hence the key. When two candidates share a revision,
                // the later one in the list stays.
                fullInstallers[info->productId.Revision()] = candidate;
            } else {
                logInfo(L"Skipping full installer under baseline search root as id does not match id specified in oem "
                        L"xml.  Id from oem xml: " + productSourceId.w_str() + L".  Installer id: " + candidateId);
            }
        } else if (info->productType == PatchProductType) {
            if (PocoWrapper::icompare(info->productId.CoreID(), patchSourceId.CoreID()) == 0) {
                // Keyed by version because rule C looks for the patch by the text a.b.c.0.
                patchInstallers[info->productId.Version()] = candidate;
            } else {
                logInfo(L"Skipping patch installer under baseline search root as core id does not match core id "
                        L"specified in oem xml.  Id from oem xml: " + patchSourceId.w_str() + L".  Installer id: " +
                        candidateId);
            }
        } else {
            logError(L"Unknown product type for installer at path " + candidate);
            return kErrorList;
        }
    }
    // Reported in the log but returned as an empty list, not as the error marker. It also comes
    // before the version checks, so those are not reached without a full installer.
    if (fullInstallers.empty()) {
        logError(L"No full installer product DU could be found.");
        return {};
    }
    const std::wstring version = package->productId.Version();
    const std::wstring revision = package->productId.Revision();
    const auto v = parseFourDottedNumbers(version);
    if (v.empty()) {
        logError(L"Expecting four dotted numbers in version: " + version + L" from installer path: " + packageFolder);
        return kErrorList;
    }
    const auto r = parseFourDottedNumbers(revision);
    if (r.empty()) {
        logError(L"Expecting four dotted numbers in revision: " + revision + L" from installer path: " + packageFolder);
        return kErrorList;
    }
    // In 64 bits: a revision of a hostile package may start with the smallest int.
    if (static_cast<long long>(r[0]) - 10 != v[0] || r[1] != v[1] || r[2] != v[2]) {
        logError(L"First three numbers of version should match first three numbers of revision.  Version: " + version +
                 L".  Revision: " + revision + L".  Installer path: " + packageFolder);
        return kErrorList;
    }
    if (v[3] != 0) return ruleC(fullInstallers, patchInstallers, v[0], v[1], v[2]);
    if (v[2] != 0) return ruleB(fullInstallers, v[0], v[1], v[2]);
    return ruleA(fullInstallers, v[0], v[1], 0);
}

// Lists the product's own files first and the framework's after them. A folder that is missing or
// cannot be listed adds nothing, so the result may be empty.
std::vector<std::wstring> getTranslationFiles(const std::wstring& productShortName, const std::wstring& productDUFolder) {
    std::vector<std::wstring> files;
    const std::wstring uitext = withBackslash(productDUFolder) + L"setup.ui.framework\\uitext\\";
    const auto select = [&files](const std::wstring& folder, const std::wstring& prefix) {
        std::vector<std::wstring> names;
        if (!isFolder(folder) || !PocoWrapper::File(folder).list(names)) return;
        const std::wstring suffix = L".uitext.xml";
        for (const auto& name : names) {
            // The length test comes first: it keeps the subtraction for the suffix from wrapping
            // around and stops prefix and suffix from sharing characters. For "product.lang_" (13)
            // and ".uitext.xml" (11) a name needs at least 24 characters.
            if (name.size() < prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            files.push_back(folder + name);
        }
    };
    select(uitext + productShortName + L"\\", L"product.lang_");
    select(uitext + L"framework\\", L"");
    return files;
}

// Carries on after a file that fails, so one bad file does not keep the others from being
// translated. False means at least one file could not be loaded or saved. A file that has
// disappeared since the listing is logged without changing the result, and no files at all gives
// true.
bool replaceTranslationStrings(const std::wstring& productDUFolder, const std::wstring& productShortName,
                               const std::shared_ptr<OemParser::ITransform>& transform) {
    bool allApplied = true;
    for (const auto& path : getTranslationFiles(productShortName, productDUFolder)) {
        if (!PocoWrapper::File(path).exists()) {
            logError(L"Translation File doesn't exist : " + path);
            continue;
        }
        logTrace(L"Replace translation strings in : " + path);
        const auto document = OemParser::loadDomDocument(path);
        if (!document) {
            allApplied = false;
            continue;
        }
        transform->apply(document.get());
        // The save stands on the left of && so that it runs even after an earlier failure; the
        // other way round, one failure would skip saving the rest.
        allApplied = OemParser::saveDomDocument(document.get(), path) && allApplied;
    }
    return allApplied;
}

// Changes the document in memory; saving is up to the caller. Exceptions end here in a log line,
// and replacements made before one remain in the document.
void updateRequiredDeploymentUnitNode(const std::wstring& newReference, xercesc::DOMDocument* document,
                                      const std::wstring& oldReference) {
    try {
        const auto elements = OemParser::elementsNamed(OemParser::OemStrings().requiredDeploymentUnit, document);
        if (!elements) return;
        for (auto* element : *elements) {
            const std::wstring value = OemParser::attributeText(element, L"ref");
            logTrace(L"updateRequiredDeploymentUnitNode value=" + value);
            // Matches the whole attribute text, case included, so a reference that differs merely
            // in case is left alone.
            if (value == oldReference) {
                logInfo(L"match and replace");
                OemParser::setAttributeText(element, L"ref", newReference);
            }
        }
    } catch (const xercesc::XMLException& e) {
        logError(L"Error while sync up RequiredDeploymentUnitNode: " + OemParser::FromXMLChString(e.getMessage()));
    } catch (const xercesc::DOMException& e) {
        logError(L"Error while sync up RequiredDeploymentUnitNode: " + OemParser::FromXMLChString(e.getMessage()));
    } catch (...) {
        logError(L"Unknown exception is thrown in updateRequiredDeploymentUnitNode");
    }
}

// True means the seed was loaded and written back, not that a reference matched: without a match
// the file is saved all the same.
bool updateDUReferenceInProductLangDU(const RefID& oldReference, const std::wstring& productSeedPath,
                                      const RefID& newReference) {
    logBanner(L"Updating DU reference in the product lang DU");
    logInfo(L"Product seed file: " + productSeedPath);
    logInfo(L"Old DU reference:  " + oldReference.w_str());
    logInfo(L"New DU reference:  " + newReference.w_str());
    if (!PocoWrapper::File(productSeedPath).isFile()) {
        logError(L"File doesn't exist: " + productSeedPath);
        return false;
    }
    const auto document = OemParser::loadDomDocument(productSeedPath);
    if (!document) return false;
    // Mind the argument order: the new reference comes first and the old one last, both plain
    // strings, so the compiler would not notice a swap.
    updateRequiredDeploymentUnitNode(newReference.w_str(), document.get(), oldReference.w_str());
    return OemParser::saveDomDocument(document.get(), productSeedPath);
}
