// Printed.h — test support: what a value's stream operator writes.
#pragma once

#include <sstream>
#include <string>

namespace tralvotest {

template <class T>
std::string printed(const T& value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

}  // namespace tralvotest
