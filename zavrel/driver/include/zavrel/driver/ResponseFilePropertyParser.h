// ResponseFilePropertyParser.h — reads a file of name=value lines (a response file, setup.ini)
// into a property bank.
//
// Error contract: the constructor throws FileNotFoundException when the file does not exist;
// Parse throws FileNotFoundException when the file is gone and ResponseFileReadException when
// it exists but cannot be opened or reading it fails midway. Lines that are not assignments are
// skipped, not errors.
#pragma once

#include <zavrel/shared/InstallException.h>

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

/// The text that a written file holds in place of a hidden value.
inline constexpr const char* kMaskedResponseValue = "********";

class ResponseFilePropertyParser {
public:
    /// Keeps the Windows path of the file and a new empty bank.
    explicit ResponseFilePropertyParser(const std::wstring& filePath);

    /// Reads the file as UTF-8 lines (a carriage return before the line feed dropped). A line
    /// without "=" is skipped; otherwise the text before the first "=" names the property and
    /// the rest is its value. A later line for the same name replaces the value. A value of
    /// "********" is the mask of a hidden value the file was written with: the property counts
    /// as not given (an Info line names it), so a silent run asks for it through its checks
    /// rather than taking the mask as the value.
    void Parse();

    /// The bank that Parse fills.
    std::shared_ptr<IPropertyBank> GetPropertyBank() const;

private:
    std::wstring filePath_;
    std::shared_ptr<BasicPropertyBank> bank_;
};
