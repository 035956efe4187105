// LicensePages.h — the licence agreement pages: the agreement of the setup language shown from
// the install package, and Next enabled only while "I accept" is chosen. They write nothing.
#pragma once

#include <zavrel/dialogs/DlgBase2.h>

#include <cstddef>
#include <optional>
#include <string>

/// "ShowLicenseAgreement.dialog" (template 4502, with Back). The agreement is
/// "$ui.resources.dir" + language + "\license_" + language + ".rtf", the language being the core
/// DU's SetupUILanguage, shown as RTF up to 400000 characters of text, or "Missing file: " and
/// the name when it cannot be read. `IsAcceptEULA` "1" checks accept, "0" decline.
class DlgLicense : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 4502;
    static constexpr int kAgreementId = 5002;
    static constexpr int kAcceptId = 5000;
    static constexpr int kDeclineId = 5001;
    /// The agreement box's text limit, in characters of text.
    static constexpr std::size_t kMaxAgreementCharacters = 400000;
    /// Shown in the agreement box, followed by the file's name, when it cannot be read.
    static constexpr const wchar_t* kMissingFileText = L"Missing file: ";

    DlgLicense(std::wstring dialogId, std::shared_ptr<IProductContext> context);

    /// The agreement's file for a resources folder and a language code: nothing when the code is
    /// not a plain code (letters, digits, "-" and "_"; the empty code is one), so no other text
    /// ever becomes part of the path.
    static std::optional<std::wstring> AgreementFile(const std::wstring& resourcesFolder, const std::wstring& language);

protected:
    DlgLicense(std::wstring dialogId, std::shared_ptr<IProductContext> context, std::uint32_t templateId);

    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void LoadValues() override;
    /// The page writes nothing: a later showing starts from IsAcceptEULA again.
    void StoreValues() override {}

private:
    void ShowAgreement();
    void UpdateNextButton();
};

/// "ShowQrbLicenseAgreement.dialog" (template 7126): the same page without Back.
class DlgTenvarkLicense final : public DlgLicense {
public:
    static constexpr std::uint32_t kTemplateId = 7126;

    DlgTenvarkLicense(std::wstring dialogId, std::shared_ptr<IProductContext> context);
};
