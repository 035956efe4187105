// main.cpp — the engine program. Until the engine run is in place it opens the installer log
// (console and a file in a Windows log folder below the system root) and, given
// "-package <folder>", loads that install package's product and DU models once and reports them.
#include <zavrel/core/EngineVersion.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/PackageModels.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <filesystem>
#include <iostream>
#include <string>

namespace {

constexpr const wchar_t* kLogFolder = L"C:\\Zavrel\\logs\\";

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
    std::wstring packageFolder;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "-package") packageFolder = PocoWrapper::toWide(argv[++i]);
    }

    std::filesystem::create_directories(platform::toHostPath(std::wstring(kLogFolder)));
    const std::wstring logPath = std::wstring(kLogFolder) + L"zavrel.log";
    InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Info);
    InstallLog::AddFileLogTarget(logPath, false, kLogFolder, InstallLog::LogLevel::Trace);
    InstallLog::Info(L"Zavrel " + zavrel::EngineVersion() + L" starting.");

    bool ok = true;
    if (!packageFolder.empty()) ok = reportPackage(packageFolder);
    InstallLog::Info(L"Log written to " + logPath);
    InstallLog::close();
    return ok ? 0 : 1;
} catch (const InstallException& e) {
    InstallLog::Exception(e);
    return 1;
} catch (const std::exception& e) {
    std::cerr << "Zavrel crashed: " << e.what() << '\n';
    return 1;
}
