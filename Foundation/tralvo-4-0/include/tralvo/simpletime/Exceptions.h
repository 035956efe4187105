// Exceptions.h — the time library's exceptions.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/vevador/Exception.h>

namespace SimpleTime400 {

/// Base of the time library's exceptions.
class TRALVO_API Exception : public VEVador400::Exception {
public:
    Exception();
    ~Exception() override;
    void print(std::ostream& os) const override;

protected:
    explicit Exception(const char* text);
};

/// A Duration was divided by zero.
class TRALVO_API DivideByZero : public Exception {
public:
    DivideByZero();
    ~DivideByZero() override;
    void print(std::ostream& os) const override;
};

/// The C library could not convert the fields of a calendar time.
class TRALVO_API IncorrectUtcTime : public Exception {
public:
    IncorrectUtcTime();
    ~IncorrectUtcTime() override;
    void print(std::ostream& os) const override;
};

}  // namespace SimpleTime400
