// Exception.cpp — the module's exception classes (out of line, so each has one type identity
// exported from the library).
#include <ryx/Exception.h>

namespace Ryx400 {

Exception::Exception(const std::string& message) : std::runtime_error(message) {}
Exception::~Exception() = default;
UnexpectedError::UnexpectedError(const std::string& message) : Exception(message) {}
UnexpectedError::~UnexpectedError() = default;
FIPSError::FIPSError(const std::string& message) : Exception(message) {}
FIPSError::~FIPSError() = default;
UsageError::UsageError(const std::string& message) : Exception(message) {}
UsageError::~UsageError() = default;
UnexpectedData::UnexpectedData(const std::string& message) : Exception(message) {}
UnexpectedData::~UnexpectedData() = default;

}  // namespace Ryx400
