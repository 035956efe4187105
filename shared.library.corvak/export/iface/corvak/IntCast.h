// IntCast.h — the checked integer cast and the exceptions it throws.
//
// int_cast<To>(v) returns v as To when it fits; otherwise it throws PositiveOverflowException
// (v above the largest To) or UnsignedNegativeException (a negative v into an unsigned To). Each
// exception carries v (as 64 bits, a negative value sign-extended), the type names of the
// source and the target ("unsigned int", "int", ...) and a static message. The names and the
// message are static texts that copies share.
#pragma once

#include <corvak/CorvakBuild.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>

class CORVAK_API IntCastException : public std::runtime_error {
public:
    enum Kind { PositiveOverflow = 1, NegativeOverflow = 2, UnsignedNegative = 3 };

    IntCastException(int kind, uint64_t value, const char* sourceType, const char* targetType, const char* message);
    IntCastException(const IntCastException&) = default;
    ~IntCastException() override;

    // The message of the subclass (not the base's "int cast error").
    const char* what() const noexcept override;

    int kind() const noexcept { return m_kind; }
    uint64_t value() const noexcept { return m_value; }
    const char* sourceType() const noexcept { return m_sourceType; }
    const char* targetType() const noexcept { return m_targetType; }

private:
    int m_kind;
    uint64_t m_value;
    const char* m_sourceType;
    const char* m_targetType;
    const char* m_message;
};

class CORVAK_API PositiveOverflowException : public IntCastException {
public:
    PositiveOverflowException(uint64_t value, const char* sourceType, const char* targetType);
};

// Kept for completeness of the family: no cast of this library meets a value below the
// smallest target, so nothing here throws it.
class CORVAK_API NegativeOverflowException : public IntCastException {
public:
    NegativeOverflowException(uint64_t value, const char* sourceType, const char* targetType);
};

class CORVAK_API UnsignedNegativeException : public IntCastException {
public:
    UnsignedNegativeException(uint64_t value, const char* sourceType, const char* targetType);
};

namespace intcast_detail {
template <class T>
constexpr const char* typeName() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, signed char>) return "signed char";
    else if constexpr (std::is_same_v<U, char>) return "char";
    else if constexpr (std::is_same_v<U, unsigned char>) return "unsigned char";
    else if constexpr (std::is_same_v<U, short>) return "short";
    else if constexpr (std::is_same_v<U, unsigned short>) return "unsigned short";
    else if constexpr (std::is_same_v<U, int>) return "int";
    else if constexpr (std::is_same_v<U, unsigned int>) return "unsigned int";
    else if constexpr (std::is_same_v<U, long>) return "long";
    else if constexpr (std::is_same_v<U, unsigned long>) return "unsigned long";
    else if constexpr (std::is_same_v<U, long long>) return "__int64";
    else if constexpr (std::is_same_v<U, unsigned long long>) return "unsigned __int64";
    else return "integer";
}

// The value's bits as 64 bits, a negative value sign-extended from its own width.
template <class From>
constexpr uint64_t bitsOf(From v) {
    if constexpr (std::is_signed_v<From>)
        return static_cast<uint64_t>(static_cast<int64_t>(v));
    else
        return static_cast<uint64_t>(v);
}
} // namespace intcast_detail

template <class To, class From>
To int_cast(From v) {
    static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
    if constexpr (std::is_signed_v<From> && std::is_unsigned_v<To>) {
        if (v < 0)
            throw UnsignedNegativeException(intcast_detail::bitsOf(v), intcast_detail::typeName<From>(),
                                            intcast_detail::typeName<To>());
    }
    if constexpr (std::is_unsigned_v<From>) {
        if (v > static_cast<std::make_unsigned_t<To>>(std::numeric_limits<To>::max()))
            throw PositiveOverflowException(intcast_detail::bitsOf(v), intcast_detail::typeName<From>(),
                                            intcast_detail::typeName<To>());
    } else {
        if (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<To>::max()))
            throw PositiveOverflowException(intcast_detail::bitsOf(v), intcast_detail::typeName<From>(),
                                            intcast_detail::typeName<To>());
        if constexpr (std::is_signed_v<To>) {
            if (static_cast<int64_t>(v) < static_cast<int64_t>(std::numeric_limits<To>::min()))
                throw NegativeOverflowException(intcast_detail::bitsOf(v), intcast_detail::typeName<From>(),
                                                intcast_detail::typeName<To>());
        }
    }
    return static_cast<To>(v);
}
