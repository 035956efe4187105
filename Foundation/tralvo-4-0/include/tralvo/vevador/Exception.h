// Exception.h — the base of every exception the trace library throws.
#pragma once

#include <tralvo/TralvoExport.h>

#include <iosfwd>
#include <stdexcept>

namespace VEVador400 {

/// Base of the library's exceptions. what() is "VEVador::Exception" unless a derived class
/// gives its own text; print writes the text a reader should see.
class TRALVO_API Exception : public std::runtime_error {
public:
    Exception();
    ~Exception() override;
    const char* what() const noexcept override;
    /// Writes what() for the base; derived classes write their own message.
    virtual void print(std::ostream& os) const;

protected:
    explicit Exception(const char* text);
};

/// Prints an exception through its print operation.
TRALVO_API std::ostream& operator<<(std::ostream& os, const Exception& e);

}  // namespace VEVador400
