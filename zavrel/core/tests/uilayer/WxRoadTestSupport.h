// WxRoadTestSupport.h — product sequences run for real on the wizard road of a page library
// that keeps its own wizard: the headless page library in the UI binary folder as
// "WxPages.dll" (its UI controller answers as the script says), the test validators as
// "Graxen.dll", page and validator declarations from seed text, and a string resolver of fixed
// texts.
#pragma once

#include "sequence/ProductSequenceTestSupport.h"

#include "seed/SeedXml.h"

#include <zavrel/core/uilayer/UILifecycles.h>
#include <zavrel/core/uitext/StringResolver.h>

#include "ScopedEnvironmentVariable.h"
#include "TestPrograms.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace wxroad {

namespace fs = std::filesystem;

inline const std::wstring kBinaryFolder = L"C:\\ui\\bin\\";

/// Replaces the ids it knows ("#Cancel#" -> "Cancel!"); others stay.
class FixedTexts final : public IStringResolver {
public:
    std::wstring Translate(const std::wstring& text) override {
        const auto found = texts.find(text);
        return found == texts.end() ? text : found->second;
    }
    bool HasString(const std::wstring& id) override { return texts.count(id) != 0; }
    std::map<std::wstring, std::wstring> texts{
        {L"#PrepareLaunch#", L"Preparing"},    {L"#PleaseWaitLoad#", L"Please wait"},
        {L"#DialogCaption#", L"Tally Setup"},  {L"#Cancel#", L"Cancel!"},
        {L"#CancelCaption#", L"Stop?"},        {L"#CancelResume#", L"Resume"},
        {L"#CancelMsg#", L"Really stop?"},     {L"#CancelExitSetup#", L"Exit"}};
};

/// The page and validator declarations of a wx product: the controller factory, the pages
/// "Welcome", "InstallDir" (writes "folder" to InstallDir, checked by "Check" keyed by the
/// folder typed) and "Finish", each from the page library.
inline const char* kDeclarations = R"(<declarations>
  <dialogDeclaration2 id="GetUIController">
    <source name="WxPages.dll" type="wxLib"><execute entryPoint="GetUIController"/></source><output/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="Welcome">
    <source name="WxPages.dll" type="wxLib"><execute entryPoint="Page"/></source><output/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="InstallDir">
    <source name="WxPages.dll" type="wxLib"><execute entryPoint="Page"/></source>
    <param name="folder"/>
    <validatorRef id="Check"><arg name="Name" value="[InstallDir]"/></validatorRef>
    <output id="folder" property="InstallDir"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="Finish">
    <source name="WxPages.dll" type="wxLib"><execute entryPoint="Page"/></source><output/>
  </dialogDeclaration2>
  <validatorDeclaration id="Check" severity="block" errormsg="Folder not usable: [$validator.output]">
    <source name="Graxen.dll" type="sharedlib"><execute entryPoint="Validate"/></source>
    <param name="Name"/><param name="Output" default=""/>
  </validatorDeclaration>
</declarations>)";

class WxRoadMachine : public prodseqtest::ProductSequenceMachine {
protected:
    WxRoadMachine() {
        const fs::path folder = platform::toHostPath(kBinaryFolder);
        fs::create_directories(folder);
        fs::copy_file(testprograms::buildFolder() / "libZavrelHeadlessPages.so", folder / "libWxPages.so");
        fs::copy_file(testprograms::buildFolder() / "libZavrelHeadlessPages.so", folder / "libFrollin.so");
        fs::copy_file(testprograms::buildFolder() / "libZavrelTestValidators.so", folder / "libGraxen.so");
        bank->setValue(L"$ui.binary.dir", kBinaryFolder);
        bank->setValue(L"$ui.resources.dir", L"C:\\ui\\res\\");
        // The UI text folders, for pages' contexts made over the bank alone.
        for (const wchar_t* id : {L"$product.uitext.dir", L"$framework.uitext.dir", L"$dialog.uitext.dir"})
            bank->setValue(id, L"C:\\pkg\\uitext\\");
        declare(kDeclarations);
        script("");
        validators("");
    }

    /// Replaces the declarations with those of "<declarations>" seed text.
    void declare(const std::string& xml) {
        seedtest::SeedXml seed(xml);
        auto pages = std::make_shared<InstallModel::DialogDeclaration2Map>();
        auto checks = std::make_shared<InstallModel::ValidatorDeclarationMap>();
        for (auto* node = seed.root()->first_node(); node; node = node->next_sibling()) {
            if (std::string(node->name()) == "dialogDeclaration2") {
                auto declaration = GetDialogDeclaration2(ProductSourceDU(), node);
                (*pages)[*declaration->getId()] = declaration;
            } else {
                auto declaration = GetValidatorDeclaration(ProductSourceDU(), node);
                (*checks)[*declaration->getId()] = declaration;
            }
        }
        pageDeclarations = pages;
        validatorDeclarations = checks;
    }

    /// The layer arguments over the machine's declarations, resolver and bank.
    UILayerArguments Arguments() const {
        UILayerArguments arguments;
        arguments.dialogDeclarations = std::make_shared<InstallModel::DialogDeclarationMap>();
        arguments.dialogDeclarations2 = pageDeclarations;
        arguments.validatorDeclarations = validatorDeclarations;
        arguments.propertyResolver = resolver;
        arguments.attributeProvider = attributes;
        arguments.propertyBank = bank;
        arguments.stringResolver = texts;
        return arguments;
    }

    static std::shared_ptr<InstallModel::IDialogRef2> Ref(const std::string& xml) {
        seedtest::SeedXml seed(xml);
        return GetDialogRef2(seed.root());
    }

    /// Replaces the headless library's script and the test validators' script.
    void script(const std::string& text) const { std::ofstream(scriptFile_, std::ios::trunc) << text; }
    void validators(const std::string& text) const { std::ofstream(validatorScript_, std::ios::trunc) << text; }

    /// The calls the page library recorded so far without their thread, and forgets them.
    std::vector<std::string> entries() const { return ReadAndForget(recordFile_, true); }
    /// The validator calls so far ("<entry> <key>"), and forgets them.
    std::vector<std::string> validatorCalls() const { return ReadAndForget(validatorRecord_, false); }

    std::shared_ptr<const InstallModel::DialogDeclaration2Map> pageDeclarations;
    std::shared_ptr<const InstallModel::ValidatorDeclarationMap> validatorDeclarations;
    std::shared_ptr<FixedTexts> texts = std::make_shared<FixedTexts>();

private:
    static std::vector<std::string> ReadAndForget(const fs::path& file, bool dropThread) {
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            // A recorded text with line breaks goes on over the next lines.
            if (dropThread && !lines.empty() && (line.empty() || line[0] < '0' || line[0] > '9')) {
                lines.back() += "\n" + line;
                continue;
            }
            lines.push_back(dropThread ? line.substr(line.find(' ') + 1) : line);
        }
        fs::remove(file);
        return lines;
    }

    fs::path scriptFile_ = root.path() / "pages-script.txt";
    fs::path recordFile_ = root.path() / "pages-record.txt";
    fs::path validatorScript_ = root.path() / "validators.txt";
    fs::path validatorRecord_ = root.path() / "validators-record.txt";
    testsupport::ScopedEnvironmentVariable scriptVariable_{"ZAVREL_UI_SCRIPT", scriptFile_.c_str()};
    testsupport::ScopedEnvironmentVariable recordVariable_{"ZAVREL_HEADLESS_PAGES_RECORD", recordFile_.c_str()};
    testsupport::ScopedEnvironmentVariable validatorVariable_{"ZAVREL_TEST_VALIDATORS", validatorScript_.c_str()};
    testsupport::ScopedEnvironmentVariable validatorRecordVariable_{"ZAVREL_TEST_VALIDATORS_RECORD",
                                                                    validatorRecord_.c_str()};
};

}  // namespace wxroad
