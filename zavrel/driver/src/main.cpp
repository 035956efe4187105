// main.cpp — the engine program. Until the engine run is in place it parses the engine's
// command line (an unknown option or a missing value ends the run with the usage and exit code
// 1), opens the installer log (console and the file of option -l, else a new private folder
// below the temporary folder, shown in Windows form and as the path on this machine) and, given
// "-package <folder>", loads that install package's product and DU models once and reports them.
#include <zavrel/core/EngineVersion.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/driver/CommandLineOptionUtil.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/PackageModels.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>


#include <iostream>
#include <string>
#include <vector>

namespace {

// Loads the package and logs what it holds; false when no product, or not every DU, could be read.
bool reportPackage(const std::wstring& packageFolder) {
    InstallLog::AutoContext context("LoadPackage", __LINE__, __FILE__);
    InstallModelManager manager;
    const PackageModels models = LoadPackageModels(manager, packageFolder);
    for (const auto& entry : models.products) {
        const auto& product = entry.product;
        const auto features = InstallModelHelper::GetAllFeatures(product->getRootFeature());
        InstallLog::Info(L"Product " + product->getId().w_str() + L" (" + product->getProductShortName() + L") in " +
                         entry.folder);
        InstallLog::Info(L"  features: " + StringUtil::ToWString(static_cast<std::uint32_t>(features->size())) +
                         L", root product sequences: " +
                         StringUtil::ToWString(static_cast<std::uint32_t>(product->getRootProductSequences()->size())));
    }
    for (const auto& folder : models.unreadableFolders) InstallLog::Warn(L"Unreadable DU folder: " + folder);
    if (models.products.empty()) {
        InstallLog::Error(L"No product found in package " + packageFolder);
        return false;
    }
    // A package with a DU that cannot be read cannot be installed as it stands.
    if (!models.unreadableFolders.empty()) {
        InstallLog::Error(L"Package " + packageFolder + L" has " +
                          StringUtil::ToWString(static_cast<std::uint32_t>(models.unreadableFolders.size())) +
                          L" unreadable DU folder(s).");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) try {
    // "-package <folder>" is the program's own switch until the engine run is in place; every
    // other argument is the engine's command line.
    std::wstring packageFolder;
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::string(argv[i]) == "-package" && i + 1 < argc) {
            packageFolder = PocoWrapper::toWide(argv[++i]);
            continue;
        }
        arguments.push_back(PocoWrapper::toWide(argv[i]));
    }

    InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Info);
    bool ok = true;
    // No user interface yet: command-line errors are told on the console and in the log.
    const auto parser = CommandLineOptionUtil::BuildOptionTable(arguments, ok, CreateMessageDialogProvider(true));
    if (!ok) {
        InstallLog::close();
        return 1;
    }

    const std::wstring logPath = CommandLineOptionUtil::GetLogFilePath(*parser);
    const bool debug = parser->FindOption(DEBUG_LOG) != nullptr;
    InstallLog::AddFileLogTarget(logPath, false, L"", debug ? InstallLog::LogLevel::Trace : InstallLog::LogLevel::Debug);
    InstallLog::Info(L"Zavrel " + zavrel::EngineVersion() + L" starting.");
    InstallLog::Info(L"Log file: " + logPath);
    InstallLog::Info(L"Log file on this machine: " + CommandLineOptionUtil::HostPathOf(logPath));

    if (!packageFolder.empty()) ok = reportPackage(packageFolder);
    InstallLog::Info(L"Log written to " + logPath + L" (on this machine: " + CommandLineOptionUtil::HostPathOf(logPath) +
                     L")");
    InstallLog::close();
    return ok ? 0 : 1;
} catch (const InstallException& e) {
    InstallLog::Exception(e);
    return 1;
} catch (const std::exception& e) {
    std::cerr << "Zavrel crashed: " << e.what() << '\n';
    return 1;
}
