// HeadlessUITestSupport.h — a machine for the UI session and old-page tests: a temporary
// system root with a UI binary folder holding the headless page library under the names the
// engine binds (a page library, "Frollin.dll", "Oxbel.dll"), page files read with the seed
// reader, a product context over a plain bank, and the headless library's script and record.
#pragma once

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/PropertyId.h>
#include <zavrel/core/seed/IDialogRef.h>

#include <platform/HostPath.h>

#include "LogCapture.h"
#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace headlessui {

namespace fs = std::filesystem;

inline const std::wstring kBinaryFolder = L"C:\\ui\\bin\\";
inline const std::wstring kDialogFolder = L"C:\\ui\\dialogs\\";

/// Plain names qualify to the product scope ("_$Name"); scoped ids stay as they are.
class ProductScopeResolver final : public IPropertyResolver {
public:
    std::wstring ResolvePropertyId(const std::wstring& id, const std::wstring&) override { return qualify(id); }
    std::wstring GetQualifiedId(const std::wstring& id, const std::wstring&) override { return qualify(id); }
    bool IsDeclared(const std::wstring&, const std::wstring&) override { return true; }

private:
    static std::wstring qualify(const std::wstring& id) {
        return id.find(L'$') == std::wstring::npos ? L"_$" + id : id;
    }
};

/// A product context over a bank: writes qualify to the product scope, and FormatString
/// replaces the UI text ids of `texts` (others stay as they are).
class TestProductContext final : public IProductContext {
public:
    TestProductContext(std::shared_ptr<IPropertyBank> bank, std::map<std::wstring, std::wstring> texts)
        : bank_(std::move(bank)), texts_(std::move(texts)) {}
    ~TestProductContext() = default;

    std::shared_ptr<Property> getProperty(const std::wstring& id) override { return bank_->getProperty(qualify(id)); }
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override { return bank_->getPropertyIds(); }
    std::wstring getValue(const std::wstring& id) override { return bank_->getValue(qualify(id)); }
    void SetProperty(const std::wstring& id, const std::wstring& value) override { bank_->setValue(qualify(id), value); }
    void LogMessage(Severity, const std::wstring&) override {}
    std::shared_ptr<std::wstring> GetArgument(const std::wstring&) override { return nullptr; }
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    void RaiseUserError(const std::wstring&, std::shared_ptr<std::list<std::wstring>>, std::int32_t) override {}
    std::shared_ptr<std::list<std::wstring>> GetInstalledProducts() override { return nullptr; }
    std::shared_ptr<IFeatureInfo> GetRootFeature() override { return nullptr; }
    InstalledState GetDUInstalledState(const std::wstring&) override { return InstalledState::Absent; }
    InstallingState GetDUInstallingState(const std::wstring&) override { return InstallingState::NoChange; }
    std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> GetDiskCost() override { return nullptr; }
    std::wstring FormatString(const std::wstring& text, const std::wstring&) override {
        const auto found = texts_.find(text);
        return found == texts_.end() ? text : found->second;
    }

private:
    // Special ids ("$name") are read as they stand; plain names are the product's.
    static std::wstring qualify(const std::wstring& id) {
        return id.find(L'$') == std::wstring::npos ? L"_$" + id : id;
    }
    std::shared_ptr<IPropertyBank> bank_;
    std::map<std::wstring, std::wstring> texts_;
};

class TestDialogRef final : public InstallModel::IDialogRef {
public:
    TestDialogRef(std::wstring id, InstallModel::SeedText argument)
        : id_(std::make_shared<const std::wstring>(std::move(id))), argument_(std::move(argument)) {}
    InstallModel::SeedText getId() const override { return id_; }
    InstallModel::SeedText getArgument() const override { return argument_; }

private:
    InstallModel::SeedText id_;
    InstallModel::SeedText argument_;
};

/// A page file: "<dialogs>/<id>.xml" declaring the page `id` with its write properties ("Name"
/// or "Name?" for an optional one), its validators (XML) and one layout function.
inline std::string PageFile(const std::string& id, const std::vector<std::string>& writes,
                            const std::string& validators, const std::string& layoutType,
                            const std::string& library, const std::string& function) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dialog>\n  <identifier id=\"" << id << "\"/>\n"
        << "  <readProperties><property id=\"DialogArgument\"/></readProperties>\n  <writeProperties>\n";
    for (std::string name : writes) {
        const bool optional = !name.empty() && name.back() == '?';
        if (optional) name.pop_back();
        xml << "    <property id=\"" << name << "\"" << (optional ? " optional=\"yes\"" : "") << "/>\n";
    }
    xml << "  </writeProperties>\n  <validation>" << validators << "</validation>\n"
        << "  <layout><layoutFunction type=\"" << layoutType << "\" library=\"" << library << "\" function=\""
        << function << "\"/></layout>\n</dialog>\n";
    return xml.str();
}

/// The machine of one test.
class HeadlessMachine {
public:
    explicit HeadlessMachine(bool silent)
        : bank_(std::make_shared<BasicPropertyBank>()),
          context_(std::make_shared<TestProductContext>(bank_, Texts())),
          resolver_(std::make_shared<ProductScopeResolver>()) {
        fs::create_directories(hostFolder(kBinaryFolder));
        fs::create_directories(hostFolder(kDialogFolder));
        installLibrary("HeadlessDialogs.dll");
        bank_->setValue(L"$ui.binary.dir", kBinaryFolder);
        bank_->setValue(L"$ui.resources.dir", L"C:\\ui\\res");
        bank_->setValue(L"$dialog.file.dir", kDialogFolder);
        bank_->setValue(L"$dialog.uitext.dir", L"C:\\ui\\text\\dialogs");
        bank_->setValue(L"$framework.uitext.dir", L"C:\\ui\\text\\framework");
        bank_->setValue(L"$product.uitext.dir", L"C:\\ui\\text\\product");
        bank_->setValue(L"$product.shortname", L"Tally");
        bank_->setValue(L"$isSilent", silent ? L"true" : L"false");
        // The generic message page, shown through the page library's runtime.
        page("ShowMessageDialog.dialog", {}, "", "ShowMessageDialog");
        script("");
    }

    /// The UI text ids the product context formats.
    static std::map<std::wstring, std::wstring> Texts() {
        return {{L"#ValidationFailed.Blocking#", L"These values cannot be used:"},
                {L"#ValidationFailed.Optional#", L"Please check these values:"},
                {L"#Validation.MissingFields#", L"Fill in every field."},
                {L"#ErrorDialogTitle#", L"Tally error"},
                {L"#WarnDialogTitle#", L"Tally warning"},
                {L"#InfoDialogTitle#", L"Tally"},
                {L"#Ok#", L"OK"},
                {L"#Yes#", L"Yes"},
                {L"#No#", L"No"}};
    }

    static fs::path hostFolder(const std::wstring& folder) { return platform::toHostPath(folder); }

    /// Puts the headless library into the UI binary folder under a Windows library name.
    void installLibrary(const std::string& dllName) const {
        const std::string host = "lib" + dllName.substr(0, dllName.size() - 4) + ".so";
        fs::copy_file(testprograms::buildFolder() / "libZavrelHeadlessPages.so", hostFolder(kBinaryFolder) / host,
                      fs::copy_options::overwrite_existing);
    }

    /// Writes the page file of `id` whose layout calls `function` of the headless library.
    void page(const std::string& id, const std::vector<std::string>& writes, const std::string& validators,
              const std::string& function, const std::string& layoutType = "mfc",
              const std::string& library = "HeadlessDialogs") const {
        testsupport::writeFile(hostFolder(kDialogFolder) / (id + ".xml"),
                               PageFile(id, writes, validators, layoutType, library, function));
    }

    /// Replaces the headless library's script.
    void script(const std::string& text) const { std::ofstream(scriptFile_, std::ios::trunc) << text; }

    /// The calls recorded so far, "<thread> <entry> <details>", and forgets them.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream in(recordFile_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        fs::remove(recordFile_);
        return lines;
    }

    std::shared_ptr<BasicPropertyBank> bank() const { return bank_; }
    std::shared_ptr<IProductContext> context() const { return context_; }
    std::shared_ptr<IPropertyResolver> resolver() const { return resolver_; }
    testsupport::LogCapture& log() { return log_; }
    const fs::path& root() const { return root_.path(); }

private:
    testsupport::TempSystemRoot root_;
    testsupport::LogCapture log_{root_.path()};
    fs::path scriptFile_ = root_.path() / "pages-script.txt";
    fs::path recordFile_ = root_.path() / "pages-record.txt";
    testsupport::ScopedEnvironmentVariable scriptVariable_{"ZAVREL_UI_SCRIPT", scriptFile_.c_str()};
    testsupport::ScopedEnvironmentVariable recordVariable_{"ZAVREL_HEADLESS_PAGES_RECORD", recordFile_.c_str()};
    std::shared_ptr<BasicPropertyBank> bank_;
    std::shared_ptr<IProductContext> context_;
    std::shared_ptr<IPropertyResolver> resolver_;
};

/// The thread id of a recorded call and the call without it.
inline std::pair<std::string, std::string> SplitCall(const std::string& line) {
    const auto blank = line.find(' ');
    return {line.substr(0, blank), line.substr(blank + 1)};
}

}  // namespace headlessui
