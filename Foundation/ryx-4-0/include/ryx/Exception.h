// Exception.h — the exceptions of the cryptographic module.
//
// Error contract of the whole module: every operation either does what it says or raises one of
// the classes below (or std::bad_alloc when memory runs out); callers catch Ryx400::Exception.
// Message forms:
// - UnexpectedError: the text, then " (", the source unit (such as ".\cipher"), ",", the line
//   of the raising statement and ")"; kit failures add the OpenSSL error-queue text first;
// - FIPSError: the start-up message, " (", the kit code, ")";
// - UsageError and UnexpectedData: the text alone.
// No message ever carries key, password, IV or derived bytes.
#pragma once

#include <ryx/RyxExport.h>

#include <stdexcept>
#include <string>

namespace Ryx400 {

/// Base of every exception the module raises.
class RYX_API Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message);
    ~Exception() override;
};

/// A kit failure, an internal inconsistency, or a start-up failure outside the provider steps.
class RYX_API UnexpectedError : public Exception {
public:
    explicit UnexpectedError(const std::string& message);
    ~UnexpectedError() override;
};

/// Start-up failed while loading or testing the provider; raised by every later operation.
class RYX_API FIPSError : public Exception {
public:
    explicit FIPSError(const std::string& message);
    ~FIPSError() override;
};

/// A caller error: invalid algorithm id, bad buffer, call in the wrong state.
class RYX_API UsageError : public Exception {
public:
    explicit UsageError(const std::string& message);
    ~UsageError() override;
};

/// Input data that cannot be right: corrupt ciphertext or the wrong key.
class RYX_API UnexpectedData : public Exception {
public:
    explicit UnexpectedData(const std::string& message);
    ~UnexpectedData() override;
};

}  // namespace Ryx400
