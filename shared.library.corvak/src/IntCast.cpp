// IntCast.cpp — the integer-cast exceptions.
#include <corvak/IntCast.h>

// The message pointer is kept, not copied, so the text must outlive the exception; the classes
// below pass string literals. The value is held as unsigned 64 bits, so -1 converted to it reads
// as 2^64 - 1, and m_kind tells what went wrong.
IntCastException::IntCastException(int kind, uint64_t value, const char* sourceType, const char* targetType,
                                   const char* message)
    : std::runtime_error("int cast error"), m_kind(kind), m_value(value), m_sourceType(sourceType),
      m_targetType(targetType), m_message(message) {}

IntCastException::~IntCastException() = default;

// Hides the general text given to std::runtime_error, so handlers see the message of the specific
// kind.
const char* IntCastException::what() const noexcept { return m_message; }

PositiveOverflowException::PositiveOverflowException(uint64_t value, const char* sourceType, const char* targetType)
    : IntCastException(PositiveOverflow, value, sourceType, targetType, "int_cast error: positive overflow") {}

NegativeOverflowException::NegativeOverflowException(uint64_t value, const char* sourceType, const char* targetType)
    : IntCastException(NegativeOverflow, value, sourceType, targetType, "int_cast error: negative overflow ") {}

UnsignedNegativeException::UnsignedNegativeException(uint64_t value, const char* sourceType, const char* targetType)
    : IntCastException(UnsignedNegative, value, sourceType, targetType,
                       "int cast error: storing negative in unsigned data type") {}
