// DlgDiskCosting.h — the disk costing dialog (template 4604): the drives of the machine with
// their size, the space free for the user, the space the selection needs there and the
// difference, and the test whether every drive that receives files has room (DriveSpace.h).
//
// A plain modal dialog, not a wizard page: it reads no property and logs nothing; its creator
// (the feature and summary pages) gives it every text, asks hasEnoughSpace, shows it with
// doModal when the wizard may not move on or the user asked for it, and drops it right after.
// A drive that lacks space has row data 1 and image 0 (drawn highlighted); Retry is shown only
// while some drive lacks space.
#pragma once

#include "DriveSpace.h"

#include <platform/PageModel.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class DlgDiskCosting : public platform::ui::Dialog {
public:
    static constexpr std::uint32_t kTemplateId = 4604;
    static constexpr int kHeaderId = 6181;
    static constexpr int kDriveListId = 6180;
    static constexpr int kRetryButtonId = 6184;
    static constexpr int kOkButtonId = 6182;
    /// The folder the pages test when the product names none.
    static constexpr const wchar_t* kDefaultInstallFolder = L"c:\\Program Files\\Quenex Vormil\\";

    /// Copies the folder and the requirement, its keys upper-cased and merged.
    DlgDiskCosting(const std::wstring& installFolder, const std::map<std::wstring, std::uint64_t>& requiredBytes);

    // The texts; an empty one keeps its built-in English default.
    void SetTitle(std::wstring text) { title_ = std::move(text); }
    void SetHeader(std::wstring text) { header_ = std::move(text); }
    void SetOkText(std::wstring text) { okText_ = std::move(text); }
    void SetRetryText(std::wstring text) { retryText_ = std::move(text); }
    /// Drive, size, available, required and difference columns.
    void SetColumnHeadings(std::array<std::wstring, 5> headings) { headings_ = std::move(headings); }

    /// True when every drive that receives files has room; walks the drives afresh (callable
    /// before the dialog is shown).
    bool hasEnoughSpace();
    /// What the last walk found (hasEnoughSpace, the rows of the shown dialog).
    const frollin::DriveSpaceWalk& lastWalk() const { return walk_; }

    const std::wstring& m_strInstallDir() const { return installFolder_; }
    const frollin::RequiredBytesByDrive& m_nDiskCost() const { return requiredBytes_; }

    /// A byte count as the cells show it (DriveSpace.h, FormatSize).
    static std::wstring formatSize(std::int64_t bytes) { return frollin::FormatSize(bytes); }

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;

private:
    void fillDriveList();
    void OnBnClickedRetry();

    std::wstring title_;
    std::wstring header_;
    std::wstring okText_;
    std::wstring retryText_;
    std::array<std::wstring, 5> headings_;
    std::wstring installFolder_;
    frollin::RequiredBytesByDrive requiredBytes_;
    frollin::DriveSpaceWalk walk_;
};

namespace frollin {

/// The disk costing dialog as a page makes it from a costing result: the folder (the default
/// one when `installFolder` is empty) and the page's texts through `loadUIText` ("Disk
/// Costing", "Drive Select" followed by a blank and the folder as text, never as a format, the
/// five column headings, "Ok" and "Retry").
std::unique_ptr<DlgDiskCosting> MakeDiskCostingDialog(const std::wstring& installFolder,
                                                      const std::map<std::wstring, std::uint64_t>& requiredBytes,
                                                      const std::function<std::wstring(const std::wstring&)>& loadUIText);

/// An application message box with an OK button (the pages' notices).
void ShowAppMessage(const std::wstring& text);

}  // namespace frollin
