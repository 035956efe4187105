// ManifestAccessException.cpp — the exception of a failed manifest statement.
#include <zavrel/manifest/ManifestAccessException.h>

ManifestAccessException::ManifestAccessException(const std::wstring& statement, const std::wstring& errorMessage)
    : InstallException(Code), statement(statement), errorMessage(errorMessage) {}

ManifestAccessException::ManifestAccessException(const ManifestAccessException& other) = default;
ManifestAccessException& ManifestAccessException::operator=(const ManifestAccessException& other) = default;
ManifestAccessException::~ManifestAccessException() = default;

std::wstring ManifestAccessException::getStatement() const { return statement; }
std::wstring ManifestAccessException::getErrorMessage() const { return errorMessage; }
