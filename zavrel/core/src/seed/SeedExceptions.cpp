// SeedExceptions.cpp — the damaged-seed exception: where the breach is, and its report.
#include <zavrel/core/seed/SeedExceptions.h>

#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/XmlHelpers.h>

DamagedSeedException::DamagedSeedException(std::wstring reason, const char* position)
    : InstallException(Code), reason_(std::move(reason)), position_(position) {}

DamagedSeedException::DamagedSeedException(std::wstring reason, std::wstring file)
    : InstallException(Code), reason_(std::move(reason)), file_(std::move(file)) {}

void DamagedSeedException::locate(const std::wstring& file, const std::shared_ptr<std::string>& bytes) {
    if (!file_.empty()) return;
    file_ = file;
    // Only a position inside the file's bytes has a line; the pointer is not kept beyond here,
    // since the bytes go with the document.
    if (position_ != nullptr && bytes != nullptr && position_ >= bytes->data() && position_ <= bytes->data() + bytes->size())
        line_ = XmlLineOf(file, bytes, position_);
    position_ = nullptr;
}

void DamagedSeedException::report() const {
    if (reported_) return;
    reported_ = true;
    const std::wstring where = file_.empty() ? std::wstring(L"(file unknown)") : file_;
    InstallLog::Error(L"Damaged seed file " + where + (line_ != 0 ? L", line: " + std::to_wstring(line_) : std::wstring()));
    InstallLog::Error(L"Error - " + reason_);
}
