// Pathname.cpp — Windows path texts joined and split at backslashes.
#include <tralvo/vevador/Pathname.h>

namespace VEVador400::Portable {
namespace {

std::string withoutTrailingBackslash(std::string text) {
    if (!text.empty() && text.back() == '\\') text.pop_back();
    return text;
}

const char* dotText(Pathname::Dot_type dot) { return dot == Pathname::DotDot ? ".." : "."; }

}  // namespace

Pathname::Pathname() : path_(".") {}
Pathname::Pathname(const std::string& path) : path_(withoutTrailingBackslash(path)) {}
// A null pointer counts as empty text, which gives an empty path, not the "." of the default
// constructor.
Pathname::Pathname(const char* path) : path_(withoutTrailingBackslash(path ? path : "")) {}
Pathname::Pathname(Dot_type dot) : path_(dotText(dot)) {}
Pathname::Pathname(const Pathname& base, const std::string& leaf) : path_(base.path_) { *this /= leaf; }
Pathname::Pathname(const Pathname& base, Dot_type dot) : path_(base.path_) { *this /= dot; }
Pathname::Pathname(const Pathname& other) = default;
Pathname& Pathname::operator=(const Pathname& other) = default;
Pathname::~Pathname() = default;

Pathname& Pathname::operator/=(const std::string& leaf) {
    path_ += '\\';
    path_ += withoutTrailingBackslash(leaf);
    return *this;
}

// Dots are appended as text and not resolved: a with DotDot gives a\.. and keeps both parts.
Pathname& Pathname::operator/=(Dot_type dot) {
    path_ += '\\';
    path_ += dotText(dot);
    return *this;
}

std::string Pathname::as_dir() const {
    if (!path_.empty() && path_.back() == '\\') return path_;
    return path_ + '\\';
}

// C:\logs\a.txt gives C:\logs. A path without a backslash gives an empty path, not ".".
Pathname Pathname::dirname() const {
    Pathname result{Empty{}};
    const auto slash = path_.rfind('\\');
    if (slash != std::string::npos) result.path_ = path_.substr(0, slash);
    return result;
}

std::string Pathname::basename() const {
    const auto slash = path_.rfind('\\');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string Pathname::basename(const std::string& suffix) const {
    std::string base = basename();
    // The size check keeps the subtraction from wrapping below zero. a.log without .log is a; a
    // name equal to the suffix becomes empty.
    if (base.size() >= suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
        base.erase(base.size() - suffix.size());
    return base;
}

}  // namespace VEVador400::Portable
