// Pathname.h — a Windows path text with "\" as separator and no trailing separator.
#pragma once

#include <tralvo/TralvoExport.h>

#include <string>

namespace VEVador400::Portable {

/// A path text. The stored text never ends in a backslash that the constructor or an append
/// was given (one trailing backslash is dropped); the empty path is allowed.
class TRALVO_API Pathname {
public:
    /// "." (Dot) or ".." (DotDot).
    enum Dot_type { Dot = 0, DotDot = 1 };

    /// ".".
    Pathname();
    /// The text less one trailing backslash.
    Pathname(const std::string& path);  // NOLINT: a path text converts implicitly
    Pathname(const char* path);         // NOLINT
    explicit Pathname(Dot_type dot);
    /// A copy of `base`, then `/= leaf`.
    Pathname(const Pathname& base, const std::string& leaf);
    Pathname(const Pathname& base, Dot_type dot);
    Pathname(const Pathname& other);
    Pathname& operator=(const Pathname& other);
    ~Pathname();

    /// Appends a backslash and `leaf` less one trailing backslash.
    Pathname& operator/=(const std::string& leaf);
    /// Appends a backslash and "." or "..".
    Pathname& operator/=(Dot_type dot);

    /// The path as a file name: the text unchanged.
    const std::string& as_file() const { return path_; }
    /// The path as a folder: with one trailing backslash (a backslash alone for the empty path).
    std::string as_dir() const;
    /// Everything before the last backslash; the empty path when there is none.
    Pathname dirname() const;
    /// Everything after the last backslash (the whole text when there is none).
    std::string basename() const;
    /// basename() less `suffix` when it ends with it.
    std::string basename(const std::string& suffix) const;

private:
    struct Empty {};
    explicit Pathname(Empty) {}
    std::string path_;
};

}  // namespace VEVador400::Portable
