// OldStylePageMachine.h — a machine for old-style pages: the sample package's product
// properties behind a real product context, the UI folder properties, a page folder for page
// files and the library of test validators in the UI binary folder.
#pragma once

#include "sequence/ProductSequenceTestSupport.h"
#include "seed/SeedXml.h"
#include "ui/ValidatorTestSupport.h"

#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/sequence/ProductContext.h>

namespace oldpagetest {

using namespace prodseqtest;

inline const std::wstring kDialogFolder = L"C:\\pkg\\dialogs";

class OldStylePageMachine : public ProductSequenceMachine {
protected:
    OldStylePageMachine() {
        for (const auto& [id, value] : std::map<std::wstring, std::wstring>{
                 {L"$ui.binary.dir", validatortest::kUIBinaryFolder},
                 {L"$dialog.file.dir", kDialogFolder},
                 {L"$dialog.uitext.dir", L"C:\\pkg\\uitext\\dialogs"},
                 {L"$framework.uitext.dir", L"C:\\pkg\\uitext\\framework"},
                 {L"$product.uitext.dir", L"C:\\pkg\\uitext"},
                 {L"$product.shortname", L"Reports"}})
            bank->setValue(id, value);
        context = std::make_shared<ProductContext>(nullptr, bank, CreateEmptyArgProvider(),
                                                   InstallLogLogger::GetInstallLogLogger(), resolver, nullptr, nullptr,
                                                   dialogs);
    }

    /// Writes the page file <name>.xml into the page folder.
    void PageFile(const std::wstring& name, const std::string& xml) const {
        testsupport::writeFile(platform::toHostPath(kDialogFolder + L"\\" + name + L".xml"), xml);
    }
    /// A page declaration of the product seed.
    static std::shared_ptr<InstallModel::IDialogDeclaration> Declared(const std::string& xml) {
        seedtest::SeedXml seed(xml);
        return SeedParserUtil::GetDialogDeclaration(seed.root(), ProductSourceDU(), false);
    }

    validatortest::TestValidators validators{root.path()};
    std::shared_ptr<ProductContext> context;
};

}  // namespace oldpagetest
