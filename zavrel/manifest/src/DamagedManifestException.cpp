// DamagedManifestException.cpp — the exception of a refused manifest file.
#include <zavrel/manifest/DamagedManifestException.h>

// Carries the three texts of a refused manifest, moved into the object, while the base class
// receives only the fixed code. The getters hand out copies, so a text remains usable after the
// exception is gone.
DamagedManifestException::DamagedManifestException(std::wstring location, std::wstring check, std::wstring message)
    : InstallException(Code), location_(std::move(location)), check_(std::move(check)), message_(std::move(message)) {}

DamagedManifestException::DamagedManifestException(const DamagedManifestException& other) = default;
DamagedManifestException& DamagedManifestException::operator=(const DamagedManifestException& other) = default;
DamagedManifestException::~DamagedManifestException() = default;

std::wstring DamagedManifestException::location() const { return location_; }
std::wstring DamagedManifestException::check() const { return check_; }
std::wstring DamagedManifestException::message() const { return message_; }
// Prefers the message and falls back to the check: check `a != b` with an empty message gives
// `check failed: a != b`. The location is not included.
std::wstring DamagedManifestException::describe() const {
    return message_.empty() ? L"check failed: " + check_ : message_;
}
