// InstallDirPages.h — the install folder pages: the folder in `InstallDir`, a folder browser,
// and on the Tenvark page the administrator password with its confirmation.
//
// The pages do not judge the folder (drive, length, free space): the dialog's validators do
// that after Next. What Next writes is the field's folder normalised: blanks around the whole
// and around each name removed, runs of separators made one backslash (a UNC path keeps its
// leading pair), a backslash at the end. A field with no folder name in it keeps Next disabled,
// so a page never writes a bare "\" (the root of whatever drive is current).
//
// Passwords stay in the fields and in the properties the page writes; the confirmation is only
// compared with the password, in memory. Nothing here logs either of them.
#pragma once

#include <zavrel/dialogs/DlgBase2.h>

#include <mutex>
#include <optional>
#include <string>

/// The start folder of the last browse, kept for the process: a browse with a start folder
/// replaces it, one without only reads it. Each page class keeps its own.
class RememberedFolder {
public:
    void Remember(const std::wstring& folder);
    std::wstring Get() const;

private:
    mutable std::mutex mutex_;
    std::wstring folder_;
};

/// "ChooseInstallDir.dialog" (template 4504): the folder field, Browse, Next enabled.
class DlgInstallDir : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 4504;
    static constexpr int kBrowseId = 5020;
    static constexpr int kFolderId = 5021;
    static constexpr int kGroupId = 5022;
    /// The folder browser's flags: file-system folders only, not below the domain, an edit box,
    /// the new dialog style.
    static constexpr std::uint32_t kBrowseFlags = 0x53;

    DlgInstallDir(std::wstring dialogId, std::shared_ptr<IProductContext> context);

    /// The folder as Next writes it (see the file's head); nothing when the text holds no name.
    static std::optional<std::wstring> NormalizeFolder(const std::wstring& text);
    /// The shell's folder browser over `owner`, opened at the remembered folder (`startFolder`
    /// first becomes it when not empty). The chosen folder with a backslash at the end; the start
    /// folder when nothing usable was chosen; `cancelled` set when the user cancelled.
    static std::wstring BrowseForFolder(const std::wstring& startFolder, const std::wstring& title, bool& cancelled,
                                        RememberedFolder& remembered);
    /// The remembered start folder of this class's pages.
    static RememberedFolder& LastBrowsedFolder();

protected:
    DlgInstallDir(std::wstring dialogId, std::shared_ptr<IProductContext> context, std::uint32_t templateId);

    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void LoadValues() override;
    void StoreValues() override;

    /// Next is enabled exactly while the field holds a folder name.
    virtual void UpdateNextButton();
    virtual RememberedFolder& BrowseMemory() { return LastBrowsedFolder(); }
    bool HasFolder() const;
    /// Browse: opens the browser at the field's folder when it exists, else at the program
    /// files folder; a chosen folder replaces the field, a cancelled browse leaves it.
    void OnBrowse();
};

/// "ChooseQrbAddonInstallDir.dialog" (template 7137): DlgInstallDir on another layout.
class DlgTenvarkAddonInstallDir final : public DlgInstallDir {
public:
    static constexpr std::uint32_t kTemplateId = 7137;

    DlgTenvarkAddonInstallDir(std::wstring dialogId, std::shared_ptr<IProductContext> context);
    static RememberedFolder& LastBrowsedFolder();

protected:
    RememberedFolder& BrowseMemory() override { return LastBrowsedFolder(); }
};

/// "ChooseQrbInstallDir.dialog" (template 7112): the folder and the administrator password with
/// its confirmation; Next (enabled only with a folder and both passwords) refuses passwords that
/// differ, even only in case, and then writes the folder, the password and the product's fixed
/// settings.
class DlgTenvarkInstallDir final : public DlgInstallDir {
public:
    static constexpr std::uint32_t kTemplateId = 7112;
    static constexpr int kUserNameId = 7028;
    static constexpr int kPasswordId = 7097;
    static constexpr int kConfirmationId = 6012;

    DlgTenvarkInstallDir(std::wstring dialogId, std::shared_ptr<IProductContext> context);
    static RememberedFolder& LastBrowsedFolder();

protected:
    bool onCommand(int id, int code) override;
    void LoadValues() override;
    void StoreValues() override;
    void UpdateNextButton() override;
    RememberedFolder& BrowseMemory() override { return LastBrowsedFolder(); }
};
