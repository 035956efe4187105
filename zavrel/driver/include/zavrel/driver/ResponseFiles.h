// ResponseFiles.h — response files (name=value lines that let a later run install without
// pages) written after the second product sequence and read with options r, cache and
// resume_after_cache, and the package's setup.ini, read with the same reader.
//
// File format: UTF-8 lines ended by a line feed. For each property, in the bank's id order:
// "### " + its description (when it has one), then "id=value", then an empty line; hidden
// values, and values of properties without declared attributes, are written "********". The
// trailer (the "### Available features" block and its "features=" line) follows as it is. What
// the reader accepts besides (UTF-16, other line ends) and its limits: ResponseFilePropertyParser.h.
//
// Error contract: ResponseFileWriter::Write answers false after an Error line and leaves any
// earlier file at the name as it was. LoadResponseFile answers nullptr (after the message and an
// Error line) when the file is missing or its content cannot be used (ResponseFileFormatException:
// the file and line are named), and the caller ends the run with a failure; it throws
// ResponseFileReadException (after the message) when it cannot be read; the run's handlers end
// the run in order then. LoadSetupIni lets ResponseFileFormatException pass to its caller.
#pragma once

#include <zavrel/core/CommandLineParser.h>
#include <zavrel/core/sequence/ProductSequenceExecutor.h>

#include <memory>
#include <string>
#include <vector>

class IFeatureInfo;
class IPropertyAttributeProvider;
class IPropertyBank;
class IPropertyProvider;
class IStringResolver;
class InstallData;

class ResponseFileWriter {
public:
    /// `fileName` (a Windows path) must not be empty (assertion).
    explicit ResponseFileWriter(std::wstring fileName);

    /// Writes the bank in the response-file format followed by the trailer. The file is
    /// written beside its final name and renamed over it only when complete. Refused (false,
    /// Error line) when something other than a response file (a folder, a link, a file with
    /// lines that are neither "#" comments nor assignments) has the name. A property whose id
    /// or value cannot be read back as written (an id with "=" or a line break, a value with a
    /// line break or a carriage return, a NUL, a name or line beyond the reader's limits) is
    /// left out with an Error line naming it.
    [[nodiscard]] bool Write(const std::shared_ptr<IPropertyProvider>& bank,
                             const std::shared_ptr<IPropertyAttributeProvider>& attributes,
                             const std::shared_ptr<IStringResolver>& resolver, const std::wstring& trailer);

private:
    std::wstring fileName_;
};

/// Writes every property of the bank in the response-file format with its value in clear
/// (for a file in a private folder only), through a temporary file as ResponseFileWriter does.
/// Properties that cannot be read back as written are left out with an Error line.
[[nodiscard]] bool WritePropertyFile(const std::wstring& fileName, const std::shared_ptr<IPropertyProvider>& bank);

/// The properties of the response file of option `option` (READ_RESPONSE_FILE, CACHE or
/// RESUME_AFTER_CACHE); the process-wide empty provider when the option was not given. A
/// missing file shows "#ResponseFileNotFound#" + its name and answers nullptr; so does a file
/// whose content cannot be used (bytes that are not UTF-8 among them), after a message naming
/// the file, the line and why.
std::shared_ptr<IPropertyProvider> LoadResponseFile(const CommandLineParser& parser,
                                                    const std::shared_ptr<InstallData>& installData, OptionIds option);

/// Writes the values of every property the pages declared (`pageProperties`, one list per
/// product sequence run so far) to `fileName`: under its short name when the product scope
/// declares that name, else under its full id; "features" is left to the trailer, built from
/// `rootFeature`. False (Error line) when the name is empty or the file could not be written.
[[nodiscard]] bool WriteResponseFile(const std::wstring& fileName,
                                     const std::vector<std::shared_ptr<PropertyStackElementList>>& pageProperties,
                                     const std::shared_ptr<IPropertyAttributeProvider>& attributes,
                                     const std::shared_ptr<IStringResolver>& resolver,
                                     const std::shared_ptr<IFeatureInfo>& rootFeature,
                                     const std::shared_ptr<InstallData>& installData);

/// The package's setup.ini: an empty bank when the engine runs from an install folder; null
/// (with an Info line) when the bootstrapper folder holds none; else its properties (bytes that
/// are not UTF-8 read as U+FFFD). A file whose content cannot be used throws
/// ResponseFileFormatException.
std::shared_ptr<IPropertyProvider> LoadSetupIni(const std::wstring& bootstrapperFolder, bool launchedFromInstallDir);
/// True when setup.ini sets SKIPCACHING (any value); logs the line that says caching is skipped.
bool IsCachingSkipped(const std::shared_ptr<IPropertyProvider>& setupIni);
