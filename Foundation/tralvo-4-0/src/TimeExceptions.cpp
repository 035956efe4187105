// TimeExceptions.cpp — the time library's exceptions and their printed texts.
#include <tralvo/simpletime/Exceptions.h>

#include <ostream>

namespace SimpleTime400 {

// The text given to the base class and the one print() writes are separate literals; change both
// together.
Exception::Exception() : VEVador400::Exception("unknown SimpleTime::Exception") {}
Exception::Exception(const char* text) : VEVador400::Exception(text) {}
Exception::~Exception() = default;
// Ignores any text passed to the constructor, so a derived class has to override this to print its
// own message, as the two below do.
void Exception::print(std::ostream& os) const { os << "unknown SimpleTime::Exception"; }

DivideByZero::DivideByZero() : Exception("cannot DivideByZero a SimpleTime::Duration") {}
DivideByZero::~DivideByZero() = default;
void DivideByZero::print(std::ostream& os) const { os << "cannot DivideByZero a SimpleTime::Duration"; }

IncorrectUtcTime::IncorrectUtcTime() : Exception("incorrect SimpleTime::UtcTime") {}
IncorrectUtcTime::~IncorrectUtcTime() = default;
void IncorrectUtcTime::print(std::ostream& os) const { os << "incorrect SimpleTime::UtcTime"; }

}  // namespace SimpleTime400
