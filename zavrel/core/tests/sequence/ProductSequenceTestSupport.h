// ProductSequenceTestSupport.h — product sequences run for real: the sample package with the
// library of test actions, product action declarations over it (journal, outputs, user error,
// record), install data over the package's banks, and a scripted user.
#pragma once

#include "sequence/SequenceTestSupport.h"
#include "support/ScriptedUILayer.h"

#include "seed/ProductSeedReaders.h"
#include "seed/SeedParserUtil.h"

#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/sequence/ActionDeclarationProvider.h>
#include <zavrel/core/sequence/ProductSequenceExecutor.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/shared/InstallerConstants.h>

#include "ScopedEnvironmentVariable.h"

#include <rapidxml/rapidxml.hpp>

namespace prodseqtest {

using sequencetest::fs::path;

/// Keeps the messages it was asked to show.
class RecordingDialogs final : public IMessageDialogProvider {
public:
    // Returning at once with 0 lets a run that raises an error finish without a user.
    int DisplayMessage(const IMessageDialogOptions& options) override {
        messages.push_back(options.GetMessage());
        return 0;
    }
    std::vector<std::wstring> messages;
};

/// Parses one element of seed text.
class Xml {
public:
    // rapidxml parses in place: it writes into the text and its nodes point into it. The input is
    // therefore copied to a buffer of its own, which must end with a zero and must not be resized
    // after parsing.
    explicit Xml(const std::string& text) : buffer_(text.begin(), text.end()) {
        buffer_.push_back('\0');
        document_.parse<0>(buffer_.data());
    }
    // The node is valid as long as this object lives, so whatever is built from it has to copy the
    // strings it keeps.
    rapidxml::xml_node<char>* root() const { return document_.first_node(); }

private:
    std::vector<char> buffer_;
    rapidxml::xml_document<char> document_;
};

// The tests rely on details of these declarations. Journal is the one with a rollback entry point,
// Outputs reads [Typed] by default so that page input can reach it, and Record leaves out outputs
// on purpose for the test that maps one anyway.
inline const char* kDeclarations = R"(<declarations>
  <actionDeclaration id="Journal">
    <source name="ZavrelTestActions.dll" type="sharedlib">
      <execute entryPoint="JournalExecute"/><rollback entryPoint="JournalRollback"/>
    </source>
    <param name="Name"/><param name="Result" default=""/>
  </actionDeclaration>
  <actionDeclaration id="Outputs">
    <source name="ZavrelTestActions.dll" type="sharedlib"><execute entryPoint="WriteOutputs"/></source>
    <param name="Value" default="[Typed]"/>
    <output id="Out" property="OutTarget"/>
  </actionDeclaration>
  <actionDeclaration id="Secrets">
    <source name="ZavrelTestActions.dll" type="sharedlib"><execute entryPoint="WriteSecrets"/></source>
    <output id="Out" property="OutTarget"/>
  </actionDeclaration>
  <actionDeclaration id="Raising">
    <source name="ZavrelTestActions.dll" type="sharedlib"><execute entryPoint="RaiseUserError"/></source>
  </actionDeclaration>
  <actionDeclaration id="Record">
    <source name="ZavrelTestActions.dll" type="sharedlib"><execute entryPoint="RecordExecute"/></source>
    <param name="Read"/><param name="Result" default=""/><param name="port" default=""/><param name="secret" default=""/>
  </actionDeclaration>
</declarations>)";

inline const std::wstring kInstallFolder = L"C:\\Program Files\\Reports\\";

// A test turns seed text into a sequence with Sequence(), executes it with Run(), and reads the
// outcome through Written(), Ids() and Journal(). The engine bank, the resolver and the log come
// from the base class.
class ProductSequenceMachine : public sequencetest::ActionMachine {
protected:
    ProductSequenceMachine() {
        // Created first because InstallData receives it on the next line; tests look at the same
        // object for messages.
        dialogs = std::make_shared<RecordingDialogs>();
        installData = std::make_shared<InstallData>(sequencetest::kEngineFolder, L"C:\\pkg\\", dialogs);
        // The UI text folders the driver's UI bank names; the texts themselves are not needed.
        auto specials = std::make_shared<BasicPropertyBank>();
        for (const wchar_t* id : {L"$product.uitext.dir", L"$framework.uitext.dir", L"$dialog.uitext.dir"})
            specials->setValue(id, L"C:\\pkg\\uitext\\");
        installData->SetSpecialPropBank(specials);
        installData->SetPropertyResolver(resolver);
        // InstallData shares the bank, so a value a test sets after construction is still seen by
        // its run.
        installData->SetBasePropBank(bank);
        bank->setValue(InstallerConstants::InstallDirPropertyId, kInstallFolder);
        // This text is gone when the constructor ends, while the declarations are used by later
        // runs.
        Xml xml(kDeclarations);
        auto list = std::make_shared<InstallModel::ActionDeclarationList>();
        for (auto* node = xml.root()->first_node(); node; node = node->next_sibling())
            list->push_back(SeedParserUtil::getActionDeclaration(node, ProductSourceDU(), L""));
        actions = ActionDeclarationProvider::Create(list);
    }

    std::shared_ptr<InstallModel::IProductSequence> Sequence(const std::string& text) {
        Xml xml(text);
        return GetProductSequence(xml.root());
    }

    // Successive runs in one test share the install data and the declarations, so a test can check
    // what a run left behind. By default pages are shown and feature tracking is off.
    ProductSequenceResult Run(const std::shared_ptr<InstallModel::IProductSequence>& sequence,
                              const std::shared_ptr<IUILayer>& ui, bool showPages = true, bool track = false,
                              const std::shared_ptr<IFeatureInfo>& feature = nullptr,
                              const std::shared_ptr<const InstallModel::DialogDeclarationMap>& pages = nullptr) {
        return ProductSequenceExecutor::ExecuteProductSequence(sequence, ui, pages, actions, kInvocation, feature,
                                                               attributes, installData, ObjectModel::_64, nullptr,
                                                               showPages, track);
    }

    /// The product-scope id of a name.
    std::wstring Product(const std::wstring& name) const { return resolver->GetQualifiedId(name, L"$$product"); }
    /// The value a result bank holds for a product property.
    std::wstring Written(const ProductSequenceResult& result, const std::wstring& name) const {
        // A cancelled run has no bank. The marker text keeps that apart from an empty string,
        // which is what an unset property gives.
        return result.writtenProperties ? result.writtenProperties->getValue(Product(name)) : L"<cancelled>";
    }
    // The order is that of the result's list. A cancelled run gives an empty list here too, so
    // this alone does not reveal a cancel.
    static std::vector<std::wstring> Ids(const ProductSequenceResult& result) {
        std::vector<std::wstring> ids;
        if (result.dialogPropertyIds)
            for (const auto& element : *result.dialogPropertyIds) ids.push_back(element->propertyId);
        return ids;
    }
    std::vector<std::string> Journal() const {
        std::vector<std::string> lines;
        std::ifstream in(journalFile);
        for (std::string line; std::getline(in, line);)
            if (line.size() > 4 && line.compare(line.size() - 4, 4, " end") == 0)
                lines.push_back(line.substr(0, line.size() - 4));
        return lines;
    }

    const std::wstring kInvocation = kInstallFolder + L"InvocationData\\1\\";
    // Must stay above journal, whose initializer reads it, since members are initialized in the
    // order they are declared.
    path journalFile = root.path() / "journal.txt";
    // Set for the lifetime of the fixture, so the test actions find the journal file during a run.
    testsupport::ScopedEnvironmentVariable journal{"ZAVREL_TEST_JOURNAL", journalFile.c_str()};
    std::shared_ptr<RecordingDialogs> dialogs;
    std::shared_ptr<InstallData> installData;
    std::shared_ptr<IActionDeclarationProvider> actions;
};

}  // namespace prodseqtest
