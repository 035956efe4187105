// PageProductMachine.h — the engine side of the language and prerequisite page tests: the
// sample package (its product seed grown by the prerequisites a test adds) loaded for real,
// the engine's prerequisite bank evaluating the product's prerequisites with the real
// evaluator, a bank of the run's properties, UI texts from a real UI text file, and the
// engine's product context over all of them, as a page gets it.
#pragma once

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/PackageModels.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/sequence/ProductContext.h>
#include <zavrel/core/sequence/ProductSequenceExecutor.h>
#include <zavrel/core/special/PrerequisiteSpecialPropertyBank.h>
#include <zavrel/core/uitext/StringLibrary.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallerConstants.h>

#include <platform/HostPath.h>

#include "LogCapture.h"
#include "SourceTree.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace pagemachine {

namespace fs = std::filesystem;

inline const std::wstring kPackage = L"C:\\pkg\\";
inline const std::wstring kTexts = L"C:\\pkg\\pages.lang_en.uitext.xml";

class PageProductMachine : public ::testing::Test {
protected:
    /// Loads the sample package with `addedPrerequisites` (seed elements) added to its product, and
    /// the UI texts `texts` (id -> value) as the setup language's file.
    void Load(const std::string& addedPrerequisites, const std::map<std::string, std::string>& texts) {
        const fs::path package = platform::toHostPath(kPackage);
        fs::create_directories(package);
        fs::copy(testsupport::samplePackageFolder(), package, fs::copy_options::recursive);
        const fs::path seed = package / "dunit" / "quenex.reports-4.0-core-nu" / "product.seed.xml";
        std::string text = testsupport::readFile(seed);
        const auto at = text.find("  <productSequence/>");
        ASSERT_NE(at, std::string::npos);
        text.insert(at, addedPrerequisites);
        testsupport::writeFile(seed, text);

        std::ostringstream xml;
        xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<uitext>\n  <language langcode=\"en\"/>\n  <context>\n";
        for (const auto& [id, value] : texts) xml << "    <string id=\"" << id << "\" value=\"" << value << "\"/>\n";
        xml << "  </context>\n</uitext>\n";
        testsupport::writeFile(platform::toHostPath(kTexts), xml.str());

        models = LoadPackageModels(manager, kPackage);
        ASSERT_FALSE(models.products.empty());
        product = models.products.at(0).product;
        resolver = std::make_shared<PropertyResolver>(models.duIndex, product);
        bank->setValue(InstallerConstants::InstallDirPropertyId, L"C:\\Program Files\\Reports\\");
        installData = std::make_shared<InstallData>(L"C:\\Program Files\\Zavrel\\", kPackage, nullptr);
        installData->SetPropertyResolver(resolver);
        installData->SetBasePropBank(bank);
        auto productPrerequisites = std::make_shared<InstallModel::PrerequisiteList>(
            product->getPrerequisites()->begin(), product->getPrerequisites()->end());
        prerequisites = CreatePrerequisiteSpecialPropertyBank(
            productPrerequisites, std::make_shared<FeaturePrerequisiteMap>(), nullptr, nullptr, bank, installData,
            ObjectModel::_64, std::make_shared<ProductSequenceExecutor>());
        // The product's own texts below the test's.
        const std::wstring productTexts = kPackage + L"dunit\\quenex.reports-4.0-core-nu\\setup.ui.framework\\uitext\\reports\\product.lang_en.uitext.xml";
        strings = std::make_shared<BasicStringResolver>(std::make_shared<ChainedStringLibrary>(
            std::vector<std::shared_ptr<IStringLibrary>>{std::make_shared<BasicStringLibrary>(productTexts, L"en"),
                                                         std::make_shared<BasicStringLibrary>(kTexts, L"en")}));
    }

    /// A new context for one showing of a page, as the engine makes one per showing: names
    /// starting with "$" read the special properties, any other name the run's property of
    /// that name.
    std::shared_ptr<IProductContext> Context() {
        const auto view = CreateChainedPropertyBank({prerequisites, bank});
        return std::make_shared<ProductContext>(
            nullptr, view, CreateSequenceExecutorArgProvider(std::make_shared<PropertyArgs>(), ContextType::ProductContext),
            InstallLogLogger::GetInstallLogLogger(), resolver, strings, nullptr);
    }

    /// Sets a property of the product's scope.
    void Set(const std::wstring& name, const std::wstring& value) { bank->setValue(Product(name), value); }
    /// A property of the product's scope as the run holds it.
    std::wstring Value(const std::wstring& name) { return bank->getValue(Product(name)); }
    std::wstring Product(const std::wstring& name) const { return resolver->GetQualifiedId(name, L"$$product"); }

    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    InstallModelManager manager;
    PackageModels models;
    std::shared_ptr<InstallModel::IProduct> product;
    std::shared_ptr<PropertyResolver> resolver;
    std::shared_ptr<BasicPropertyBank> bank = std::make_shared<BasicPropertyBank>();
    std::shared_ptr<InstallData> installData;
    std::shared_ptr<IPrerequisiteSpecialPropertyBank> prerequisites;
    std::shared_ptr<IStringResolver> strings;

private:
    /// Every ordinary name is an argument that reads the property of that name.
    class PropertyArgs final : public IArgProvider {
    public:
        std::shared_ptr<std::wstring> GetArg(const std::wstring& name) override {
            return std::make_shared<std::wstring>(L"[" + name + L"]");
        }
    };
};

}  // namespace pagemachine
