// ResponseFilePropertyParser.h — reads a file of name=value lines (a response file, setup.ini)
// into a property bank.
//
// Error contract: the constructor throws FileNotFoundException when the file does not exist;
// Parse throws FileNotFoundException when the file is gone, ResponseFileReadException when it
// exists but cannot be opened or reading it fails midway, and ResponseFileFormatException when
// its text cannot be taken as name=value lines (UTF-32, broken UTF-16, bytes that are not UTF-8
// when the caller asks for refusal, a NUL character, a line, name or count beyond the limits).
// After any exception the bank holds nothing the caller should use. Lines that are not
// assignments are skipped, not errors.
#pragma once

#include <zavrel/shared/InstallException.h>

#include <cstddef>
#include <memory>
#include <string>

class BasicPropertyBank;
class IPropertyBank;

/// A file the run needs does not exist or cannot be opened.
class FileNotFoundException : public InstallException {
public:
    explicit FileNotFoundException(std::wstring path);
    const std::wstring& path() const noexcept { return path_; }

private:
    std::wstring path_;
};

/// A file of the run exists but could not be read to its end.
class ResponseFileReadException : public InstallException {
public:
    explicit ResponseFileReadException(std::wstring path);
    const std::wstring& path() const noexcept { return path_; }

private:
    std::wstring path_;
};

/// A file of the run was read but is no file of name=value lines the engine can take.
class ResponseFileFormatException : public InstallException {
public:
    /// `line` is the 1-based line the fault lies on, 0 when it concerns the whole file.
    ResponseFileFormatException(std::wstring path, std::size_t line, std::wstring reason);
    const std::wstring& path() const noexcept { return path_; }
    std::size_t line() const noexcept { return line_; }
    const std::wstring& reason() const noexcept { return reason_; }
    /// "<path>, line <n>: <reason>" (without the line part when it concerns the whole file).
    std::wstring describe() const;

private:
    std::wstring path_;
    std::size_t line_;
    std::wstring reason_;
};

/// The text that a written file holds in place of a hidden value.
inline constexpr const char* kMaskedResponseValue = "********";

/// Limits of a file of name=value lines. Real response files and setup.ini files hold tens of
/// short lines; the limits sit far above that and keep a damaged or hostile file from costing
/// the run unbounded memory and time. A line may be as long as the longest single argument the
/// host's command line carries, so every command-line assignment fits the file that hands it
/// over to a relaunched engine.
namespace ResponseFileLimits {
inline constexpr std::size_t kMaxFileBytes = 16u << 20;    ///< the whole file, as stored
inline constexpr std::size_t kMaxLineBytes = 128u << 10;   ///< one line (name, "=" and value) in UTF-8
inline constexpr std::size_t kMaxNameBytes = 1024;         ///< one property name in UTF-8
inline constexpr std::size_t kMaxProperties = 4096;        ///< different property names in one file
}  // namespace ResponseFileLimits

/// What the reader does with bytes that are not UTF-8 in a file without a UTF-16 byte order mark.
enum class NonUtf8Text {
    /// Read as U+FFFD, with one warning naming the file and the first line: setup.ini files of
    /// packages made elsewhere may carry a byte of another code page in a value no run uses.
    Replace,
    /// Refused (ResponseFileFormatException): a response file's values become the installation's.
    Refuse,
};

class ResponseFilePropertyParser {
public:
    /// Keeps the Windows path of the file and a new empty bank.
    explicit ResponseFilePropertyParser(const std::wstring& filePath, NonUtf8Text nonUtf8 = NonUtf8Text::Replace);

    /// Reads the file: UTF-8 (a byte order mark is skipped), or UTF-16 in either byte order when
    /// it starts with its byte order mark. Lines end at a line feed, a carriage return and line
    /// feed, or a carriage return alone. A line without "=" is skipped; otherwise the text before
    /// the first "=" names the property and the rest is its value, neither trimmed. A line with
    /// nothing before its "=" names no property: it is skipped with a warning. A later line for
    /// the same name replaces the value. A value of "********" is the mask of a hidden value the
    /// file was written with: the property counts as not given (an Info line names it), so a
    /// silent run asks for it through its checks rather than taking the mask as the value.
    void Parse();

    /// The bank that Parse fills.
    std::shared_ptr<IPropertyBank> GetPropertyBank() const;

private:
    std::wstring filePath_;
    NonUtf8Text nonUtf8_;
    std::shared_ptr<BasicPropertyBank> bank_;
};
