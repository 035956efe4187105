// Exception.cpp — the base of the trace library's exceptions.
#include <tralvo/vevador/Exception.h>

#include <ostream>

namespace VEVador400 {

Exception::Exception() : std::runtime_error("VEVador::Exception") {}
// std::runtime_error keeps its own copy of the text, so the caller's buffer may be released
// afterwards. The pointer must not be null.
Exception::Exception(const char* text) : std::runtime_error(text) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept { return std::runtime_error::what(); }
void Exception::print(std::ostream& os) const { os << what(); }

std::ostream& operator<<(std::ostream& os, const Exception& e) {
    e.print(os);
    return os;
}

}  // namespace VEVador400
