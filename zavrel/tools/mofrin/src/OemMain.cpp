// OemMain.cpp — the OEM tool's driver.
//
// Several baselines: baseline i is processed into output\temp\i\, the results are merged in
// output\temp\output\ (the first baseline's tree, then every DU folder a later baseline adds) and
// moved into the output folder; output\temp\ goes afterwards (in debug mode only its "output").
#include <zavrel/tools/mofrin/OemMain.h>

#include <zavrel/tools/mofrin/CommandLineParam.h>
#include <zavrel/tools/mofrin/InstallerBaselines.h>
#include <zavrel/tools/mofrin/OemPackage.h>
#include <zavrel/tools/mofrin/PackageFileUtil.h>
#include <zavrel/tools/mofrin/ProductDUChanges.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>
#include <zavrel/tools/oemparser/OemDeltaParser.h>

#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/StringConversion.h>

#include <exception>

namespace {

// A merge step that failed: the driver reports the text and ends with the code.
struct MergeFailure {
    // MergeFailure does not derive from std::exception, so the std::exception handlers in this
    // code let it pass; mergeBaselineResults is where it is caught and turned into an exit code.
    int code;
    std::wstring text;
};

// Copying leaves the source in place, which is how debug mode keeps the baseline folders;
// otherwise the folder is renamed. Either kind of failure becomes a MergeFailure with the same
// text.
void moveOrCopy(const std::wstring& source, const std::wstring& target, bool copy) {
    try {
        if (copy) copyPath(source, target);
        else PocoWrapper::File(removeTrailingBackslash(source)).renameTo(removeTrailingBackslash(target));
    } catch (const std::exception&) {
        throw MergeFailure{OemExitMergeFailed, L"Couldn't move folder: " + source + L" to: " + target};
    }
}

// Expects the baseline folders 0 to baselineCount - 1 to be filled by earlier runs. Files outside
// dunit come from the first baseline alone, because later baselines contribute only DU folders. If
// baseline 1 holds DUs A and B, and baseline 2 holds B and C, the result has A and B from baseline
// 1 and C from baseline 2.
void mergeResults(const std::wstring& outputFolder, std::size_t baselineCount, bool debug) {
    logBanner(L"Merging results from each baseline run");
    const std::wstring temp = getTempFolder(outputFolder);
    const std::wstring merged = temp + L"output";
    const std::wstring mergedDU = merged + L"\\dunit\\";
    for (std::size_t i = 0; i < baselineCount; ++i) {
        logInfo(L"Processing baseline #" + std::to_wstring(i + 1) + L"...");
        const std::wstring source = getBaselineTempFolder(outputFolder, i);
        if (i == 0) {
            // The first baseline is the ground the others are laid on, so its absence ends the
            // merge with a code of its own.
            if (!PocoWrapper::File(source).exists())
                throw MergeFailure{OemExitMergeOutputMissing, L"Couldn't find output path : " + source};
            moveOrCopy(source, merged, debug);
            continue;
        }
        const std::wstring sourceDU = source + L"dunit\\";
        std::vector<std::wstring> names;
        // A later baseline whose dunit folder cannot be listed adds nothing and is passed over
        // without an error.
        if (!PocoWrapper::File(sourceDU).list(names)) continue;
        for (const auto& name : names) {
            const std::wstring path = sourceDU + name;
            const PocoWrapper::File entry(path);
            if (!entry.exists()) {
                logError(L"main(): directory element from listing does not exist: " + path);
                continue;
            }
            if (!entry.isDirectory()) {
                logInfo(L"Skipping non-directory dunit directory member: " + name);
                continue;
            }
            // The merged folder is asked again for each name, so DUs added by an earlier pass of
            // the loop count too: between two later baselines, the one with the lower index wins.
            if (PocoWrapper::File(mergedDU + name).exists()) continue;  // the first baseline's DU wins
            try {
                copyPath(path, mergedDU + name);
            } catch (const std::exception&) {
                throw MergeFailure{OemExitMergeFailed, L"Couldn't move folder: " + path + L" to: " + mergedDU + name};
            }
        }
    }
    logInfo(L"Moving result to output folder...");
    std::vector<std::wstring> names;
    // Only the entries inside the merged folder are moved, so dunit ends up directly below the
    // output folder.
    if (!PocoWrapper::File(merged).list(names))
        throw MergeFailure{OemExitMergeOutputMissing, L"Couldn't find output path : " + merged};
    const std::wstring output = PathUtil::AddTrailingBackslash(outputFolder);
    for (const auto& name : names) {
        // A result that stays in the work folder is a missing part of the package: reported, and
        // the run fails.
        try {
            PocoWrapper::File(merged + L"\\" + name).renameTo(output + name);
        } catch (const std::exception&) {
            throw MergeFailure{OemExitMergeFailed,
                               L"Couldn't move folder: " + merged + L"\\" + name + L" to: " + output + name};
        }
    }
    // Debug mode copied the first baseline instead of moving it, so the numbered folders are still
    // complete and only the merged folder goes. A removal that fails makes the whole merge fail,
    // although the results have already been moved.
    const std::wstring removed = debug ? merged : removeTrailingBackslash(temp);
    try {
        PocoWrapper::File(removed).remove(true);
    } catch (const std::exception&) {
        throw MergeFailure{OemExitMergeFailed, L"Could not delete folder " + removed};
    }
    logInfo(L"Done merging baseline run results.");
}

// Only a false answer is handled here; an exception from createDirectories goes up to OemMain.
bool createFolder(const std::wstring& folder) {
    if (PocoWrapper::File(folder).createDirectories()) return true;
    logError(L"Unable to create output directory : " + folder);
    return false;
}

// The sequence is: check the arguments, parse the XML, find the baselines, process each of them,
// merge. The output folder is created only after the baselines are known, so an earlier error
// leaves it untouched.
int run(const std::vector<std::wstring>& arguments, int count) {
    CommandLineParam params;
    if (!parseCommandLine(arguments, params, count)) return OemExitCommandLine;
    logBanner(L"Validating command line arguments");
    if (!params.Validate()) {
        printUsage();
        return OemExitCommandLine;
    }
    logInfo(L"Command line validation passed.");

    const std::wstring action = params.GetParamValue(OEM_ACTION);
    const std::wstring xml = params.GetParamValue(OEM_XML);
    const std::wstring packageDir = params.GetParamValue(OEM_PACKAGE_DIR);
    const std::wstring outputDir = params.GetParamValue(OEM_OUTPUT_DIR);
    const std::wstring baselinePath = params.GetParamValue(OEM_BASELINE_PATH);
    const std::wstring logDetail = params.GetParamValue(OEM_LOG_DETAIL);
    const std::wstring debugValue = params.GetParamValue(OEM_DEBUG);
    // Everything but the exact text "validate" counts as a request to generate, so this line
    // relies on Validate having checked the action first.
    const bool generate = action != L"validate";
    const bool debug = StringUtil::IsTrue(debugValue);
    std::vector<std::wstring> searchRoots;
    // "C:\a;D:\b" gives two search roots. With no root at all the baseline search is skipped and
    // the package is processed without a baseline.
    StringUtil::Tokenize(baselinePath, searchRoots, L";");

    logBanner(L"Listing arguments: ");
    logInfo(L"  action              = " + action);
    logInfo(L"  xmlFile             = " + xml);
    logInfo(L"  packageDir          = " + packageDir);
    logInfo(L"  outputDir           = " + outputDir);
    logInfo(L"  baselinePath        = " + baselinePath);
    logInfo(L"  logDetail           = " + logDetail);
    if (!debugValue.empty()) logInfo(L"  debug               = " + debugValue);
    logBanner(L"Listing derived arguments: ");
    logInfo(std::wstring(L"  generate package = ") + (generate ? L"true" : L"false"));
    for (const auto& root : searchRoots) logInfo(L"  baseline search root dir = " + root);

    // Set only after the listing, so the arguments are logged before the requested detail takes
    // effect.
    setConsoleLogLevel(logDetail);

    logBanner(L"Parsing file : " + xml);
    const OemParser::OemDeltaPair deltas = OemParser::OemDeltaParser::parse(xml);
    // The first delta, for the product, is required. The second one, for a patch, may be missing
    // and is tested before use.
    if (!deltas.first) {
        logError(L"Invalid syntax in : " + xml);
        return OemExitInvalidInput;
    }
    logInfo(L"The XML syntax is well-defined.");

    BaselineList baselines;
    if (!searchRoots.empty()) {
        logBanner(L"Finding installer baselines");
        PathList installers;
        for (const auto& root : searchRoots) {
            logInfo(L"Analyzing baseline search root: " + root);
            const auto found = findInstallers(root);
            // One root without installers is only worth a warning, since the other roots may still
            // supply the baselines.
            if (found->empty()) logWarning(L"  No installers found under: " + root);
            else installers.insert(installers.end(), found->begin(), found->end());
        }
        // Without a patch delta an empty ResolvedID is passed as the patch id.
        baselines = findBaselineInstallers(packageDir, deltas.second ? deltas.second->getSourceProductId() : ResolvedID(),
                                           installers, deltas.first->getSourceProductId());
        // The search reports failure through the list itself, so this test has to come before the
        // size or contents of the list are used.
        if (isBaselineError(baselines)) {
            logError(L"Error calculating installer baselines.");
            return OemExitBaselineError;
        }
        logInfo(L"Calculated minimal installer baselines:");
        if (baselines.empty()) logInfo(L"  <none>");
        for (std::size_t n = 0; n < baselines.size(); ++n) {
            logInfo(L"  Baseline " + std::to_wstring(n + 1) + L":");
            for (const auto& element : baselines[n]) logInfo(L"    " + element);
        }
    }

    if (!createFolder(outputDir)) return OemExitInvalidInput;

    int result = OemExitSuccess;
    // With no baseline or just one, the package goes straight into the output folder and needs no
    // merge. If no baseline was found, an empty set is passed, which ProcessOemPackage refuses for
    // a patch package.
    if (baselines.size() <= 1) {
        result = ProcessOemPackage(outputDir, baselines.empty() ? BaselineSet() : baselines.front(), deltas, packageDir,
                                   generate);
    } else {
        const std::size_t total = baselines.size();
        for (std::size_t i = 0; i < total; ++i) {
            logBanner(L"Processing baseline " + std::to_wstring(i + 1) + L" of " + std::to_wstring(total));
            logInfo(L"Baseline path elements:");
            for (const auto& element : baselines[i]) logInfo(L"  " + element);
            // Each baseline gets a folder of its own, so the product DUs changed for one do not
            // meet those of the next. The deltas, however, are the same objects in every pass.
            const std::wstring folder = getBaselineTempFolder(outputDir, i);
            if (!createFolder(folder)) return OemExitInvalidInput;
            result = ProcessOemPackage(folder, baselines[i], deltas, packageDir, generate);
            // The answer of ProcessOemPackage is used as the exit code unchanged, so its success
            // value has to equal OemExitSuccess. The first failure ends the run before any merge,
            // and the folders written so far stay.
            if (result != OemExitSuccess) {
                logError(L"Error detected processing this baseline.  Exiting early.");
                return result;
            }
        }
        // Merging is for generated packages only; a validate run ends with the result of the last
        // baseline.
        if (generate) {
            result = mergeBaselineResults(outputDir, total, debug);
            if (result != OemExitSuccess) return result;
        }
    }
    logBanner(L"Mofrin finished.");
    return result;
}

}  // namespace

// The boundary where merge failures become log text and an exit code. Exceptions of other types
// are not caught here and reach OemMain.
int mergeBaselineResults(const std::wstring& outputFolder, std::size_t baselineCount, bool debug) {
    try {
        mergeResults(outputFolder, baselineCount, debug);
        return OemExitSuccess;
    } catch (const MergeFailure& failure) {
        logError(failure.text);
        return failure.code;
    }
}

// The outermost handler: an exception that run lets through is logged and answered with the same
// code as invalid input, so the log tells the two cases apart.
int OemMain(const std::vector<std::wstring>& arguments, int count) {
    try {
        return run(arguments, count);
    } catch (const std::exception& e) {
        logError(L"Mofrin stopped on an unexpected error: " + PocoWrapper::toWide(e.what()));
        return OemExitInvalidInput;
    }
}
