// ResponseFiles.cpp — the response-file writer, the run's load and write steps and setup.ini.
#include <zavrel/driver/ResponseFiles.h>

#include <zavrel/driver/ResponseFilePropertyParser.h>
#include <zavrel/driver/RunSteps.h>
#include <zavrel/driver/SetupPathUtil.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IPropertyAttributeProvider.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/PropertyId.h>
#include <zavrel/core/properties/SimplePropertyProvider.h>
#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Turns properties into name=value files and reads such files back. WriteResponseFile gathers the
// page values in a bank of its own and hands it to ResponseFileWriter::Write, which builds the
// whole text in memory before writeThroughTemporary puts it in place. WritePropertyFile shares
// those last steps but takes its bank as given. LoadResponseFile and LoadSetupIni both read
// through ResponseFilePropertyParser and differ in how they report a failure. unwritableBecause
// holds the writer to the limits the parser enforces, so a change to either side has to be matched
// in the other.
const std::wstring kFeaturesKey = L"features";

// True when every line of the text is empty, a "#" comment or a name=value assignment: the
// only kind of file a response-file write may replace.
bool looksLikeResponseFile(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // getline cuts at "\n" alone, so a line of a CRLF file still ends in "\r". Without this
        // step its empty lines would arrive as "\r" and be taken for foreign text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const auto equals = line.find('=');
        // Stricter than the parser, which passes over a line without "=": here one such line, or
        // one like "=x", shows that the file is something else. An empty file has no such line and
        // may be replaced.
        if (equals == std::string::npos || equals == 0) return false;
    }
    return true;
}

// Empty when `host` may be replaced by a response file; else why not.
std::string refusalToReplace(const fs::path& host) {
    std::error_code ec;
    // symlink_status looks at the name itself and does not follow a link, which is how a link can
    // be told apart below. A name whose status cannot be had is not refused here; if the write is
    // impossible too, writeThroughTemporary reports why.
    const auto status = fs::symlink_status(host, ec);
    if (ec || status.type() == fs::file_type::not_found) return {};
    if (status.type() == fs::file_type::symlink) return "the name is a link";
    if (status.type() != fs::file_type::regular) return "the name is not a file";
    std::ifstream in(host, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in && !in.eof()) return "the file cannot be read";
    return looksLikeResponseFile(content.str()) ? std::string() : "the file is not a response file";
}

// Why the id or value cannot be read back as written; empty when it can. A carriage return
// ends a line wherever it stands, and the reader refuses a NUL and lines beyond its limits.
std::wstring unwritableBecause(const std::wstring& id, const std::wstring& value) {
    using namespace ResponseFileLimits;
    // The parser cuts a line at its first "=", so the id "A=B" with the value "C" would come back
    // as the property "A" with the value "B=C". A value may hold "=" freely, since later ones stay
    // part of it.
    if (id.find_first_of(L"=\n\r") != std::wstring::npos) return L"its id holds \"=\" or a line break";
    if (value.find_first_of(L"\n\r") != std::wstring::npos) return L"its value holds a line break";
    if (id.find(L'\0') != std::wstring::npos || value.find(L'\0') != std::wstring::npos) return L"it holds a NUL character";
    const std::size_t idBytes = PocoWrapper::toNarrow(id).size();
    if (idBytes > kMaxNameBytes) return L"its id is longer than " + std::to_wstring(kMaxNameBytes) + L" bytes";
    // The 1 is for the "=". The sum is the line without its line end, which is how the parser
    // measures it: an id of 3 bytes and a value of 5 make a line of 9.
    if (idBytes + 1 + PocoWrapper::toNarrow(value).size() > kMaxLineBytes)
        return L"its line would be longer than " + std::to_wstring(kMaxLineBytes) + L" bytes";
    return {};
}

// Writes all bytes to a new file beside `host` and renames it over `host`; the text of the
// failure, or empty on success. Nothing but the new file is touched until the rename. A file
// that is replaced hands its permissions on to the new one before anything is written.
std::string writeThroughTemporary(const fs::path& host, const std::string& bytes) {
    struct stat replaced {};
    // Only a regular file passes on its permissions; for a new name, or one that is something
    // else, the new file keeps the mode it was created with.
    const bool replacing = ::lstat(host.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    fs::path temporary;
    std::FILE* file = nullptr;
    // For "a.txt" the names tried are "a.txt.part", "a.txt.part.1" and so on up to
    // "a.txt.part.99". Only a name already taken (EEXIST) leads to the next one; any other error
    // would meet the next name as well and ends the attempt at once.
    for (int attempt = 0; attempt < 100 && file == nullptr; ++attempt) {
        temporary = host;
        temporary += ".part";
        if (attempt > 0) temporary += std::string(".") += std::to_string(attempt);
        file = std::fopen(temporary.c_str(), "wbx");  // created here, never an existing entry
        if (file == nullptr && errno != EEXIST) return "cannot create " + temporary.string() + ": " + std::strerror(errno);
    }
    if (file == nullptr) return "cannot create a temporary file beside " + host.string();
    // Done while the file is still empty, so that the content of a file with narrow permissions
    // does not lie in a more widely readable one for a while. The mask keeps the nine read, write
    // and execute bits and drops set-user-id, set-group-id and sticky.
    if (replacing && ::fchmod(::fileno(file), replaced.st_mode & 0777) != 0) {
        const int modeError = errno;
        std::fclose(file);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return "cannot set the permissions of " + temporary.string() + ": " + std::strerror(modeError);
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    // Kept before fclose, which may change errno.
    const int writeError = errno;
    // fclose stands first in the condition so that the file is closed even when the write has
    // failed. Its own result counts too, as an error may show only at closing.
    if (std::fclose(file) != 0 || !written) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return std::string("write failed: ") + std::strerror(written ? errno : writeError);
    }
    std::error_code ec;
    // The temporary file lies in the same directory, so the rename replaces the old file in one
    // step: whoever opens the name finds either the old content or the complete new one. If it
    // fails, the old file stays and the temporary one is removed.
    fs::rename(temporary, host, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return "cannot rename " + temporary.string() + ": " + ec.message();
    }
    return {};
}

// Appends "id=value" and the empty line, or leaves the property out (Error line) when it
// could not be read back as written.
void appendAssignment(std::string& bytes, const std::wstring& id, const std::wstring& value) {
    if (const std::wstring why = unwritableBecause(id, value); !why.empty()) {
        InstallLog::Error(L"ResponseFileWriter: Property '" + id + L"' is left out: " + why + L".");
        return;
    }
    bytes += PocoWrapper::toNarrow(id) + "=" + PocoWrapper::toNarrow(value) + "\n\n";
}

}  // namespace

ResponseFileWriter::ResponseFileWriter(std::wstring fileName) : fileName_(std::move(fileName)) {
    INSTALL_ASSERT(!fileName_.empty());
}

// Returns false when the target may not be replaced or the write fails; a property left out is
// only logged and does not change the result. Both attributes and resolver may be null: without
// attributes every value is masked, and without a resolver descriptions are written untranslated.
bool ResponseFileWriter::Write(const std::shared_ptr<IPropertyProvider>& bank,
                               const std::shared_ptr<IPropertyAttributeProvider>& attributes,
                               const std::shared_ptr<IStringResolver>& resolver, const std::wstring& trailer) {
    InstallLog::Info(L"ResponseFileWriter: Writing to file \"" + fileName_ + L"\" ...");
    const fs::path host = platform::toHostPath(fileName_);
    if (const std::string why = refusalToReplace(host); !why.empty()) {
        InstallLog::Error(L"ResponseFileWriter: Error creating the file.");
        InstallLog::Error(L"ResponseFileWriter: Refusing to overwrite \"" + fileName_ + L"\": " + StringUtil::FromUtf8(why));
        return false;
    }

    std::string bytes;
    const auto ids = bank->getPropertyIds();
    for (const auto& id : *ids) {
        const auto property = bank->getProperty(id);
        if (!property) continue;
        std::wstring value = property->GetValue();
        // Asked with the real value, before any masking and before the description is added. A
        // hidden property with an unwritable value is therefore left out rather than written
        // masked, and no description is left standing without its assignment.
        if (!unwritableBecause(property->GetId(), value).empty()) {
            appendAssignment(bytes, property->GetId(), value);  // logs why it is left out
            continue;
        }
        const auto declared = attributes ? attributes->GetPropertyAttributes(property->GetId()) : nullptr;
        if (declared) {
            const auto description = declared->GetDescription();
            // The leading "#" makes this a comment to looksLikeResponseFile, so a later run may
            // replace the file.
            if (description && !description->empty())
                bytes += "### " + PocoWrapper::toNarrow(resolver ? resolver->Translate(*description) : *description) + "\n";
            // The parser takes this exact value as "not given" and does not set the property, so
            // reading the file back does not put the mask in place of the real value.
            if (declared->IsHidden()) value = StringUtil::FromUtf8(kMaskedResponseValue);
        } else {
            InstallLog::Error(L"ResponseFileWriter: Could not retrieve property attributes for property '" +
                              property->GetId() + L"'.  Writing as hidden.");
            value = StringUtil::FromUtf8(kMaskedResponseValue);
        }
        appendAssignment(bytes, property->GetId(), value);
    }
    bytes += PocoWrapper::toNarrow(trailer);

    if (const std::string failure = writeThroughTemporary(host, bytes); !failure.empty()) {
        InstallLog::Error(L"ResponseFileWriter: Exception caught: " + StringUtil::FromUtf8(failure));
        return false;
    }
    InstallLog::Info(L"ResponseFileWriter: Completed successfully.");
    return true;
}

// Unlike ResponseFileWriter::Write, this neither asks refusalToReplace nor masks anything: a file
// of any content under that name is replaced, and values are written as they are.
bool WritePropertyFile(const std::wstring& fileName, const std::shared_ptr<IPropertyProvider>& bank) {
    std::string bytes;
    const auto ids = bank->getPropertyIds();
    for (const auto& id : *ids)
        if (const auto property = bank->getProperty(id)) appendAssignment(bytes, property->GetId(), property->GetValue());
    if (const std::string failure = writeThroughTemporary(platform::toHostPath(fileName), bytes); !failure.empty()) {
        InstallLog::Error(L"Could not write the property file " + fileName + L": " + StringUtil::FromUtf8(failure));
        return false;
    }
    return true;
}

// The caller has to tell the results apart: an empty provider means no response file was named,
// while null means the named one is missing or unusable and the run must end. A read error leaves
// as an exception instead. Only the first argument of the option is used.
std::shared_ptr<IPropertyProvider> LoadResponseFile(const CommandLineParser& parser,
                                                    const std::shared_ptr<InstallData>& installData, OptionIds option) {
    const auto arguments = parser.FindOption(option);
    if (!arguments || arguments->empty()) return EmptyPropertyProvider::GetInstance();
    const std::wstring& fileName = arguments->front();
    InstallLog::Info(L"Using response file: " + fileName);
    try {
        // The constructor already throws FileNotFoundException when the path is not a file, so it
        // has to stand inside the try along with Parse.
        ResponseFilePropertyParser reader(fileName, NonUtf8Text::Refuse);
        reader.Parse();
        return reader.GetPropertyBank();
    } catch (const FileNotFoundException&) {
        ShowErrorDialog(installData, L"#ResponseFileNotFound#" + fileName);
        // A run told to install from a file that is not there has failed; its caller ends it
        // (through its own clean-up, so that what the run made goes too).
        InstallLog::Error(L"Response file not found: " + fileName + L".  Exiting.");
        return nullptr;
    } catch (const ResponseFileReadException&) {
        InstallLog::Error(L"Could not read the response file " + fileName + L".");
        ShowErrorDialog(installData, L"Could not read the response file " + fileName + L".");
        // Passes on the same exception, with the code it carries, after the user has been told.
        throw;
    } catch (const ResponseFileFormatException& e) {
        // Nothing of a file the run cannot take is used: half a file of answers would install
        // something nobody asked for.
        InstallLog::Error(L"The response file cannot be used: " + e.describe());
        ShowErrorDialog(installData, L"The response file cannot be used: " + e.describe());
        return nullptr;
    }
}

bool WriteResponseFile(const std::wstring& fileName,
                       const std::vector<std::shared_ptr<PropertyStackElementList>>& pageProperties,
                       const std::shared_ptr<IPropertyAttributeProvider>& attributes,
                       const std::shared_ptr<IStringResolver>& resolver, const std::shared_ptr<IFeatureInfo>& rootFeature,
                       const std::shared_ptr<InstallData>& installData) {
    if (fileName.empty()) {
        InstallLog::Error(L"Response file name is empty.");
        return false;
    }
    InstallLog::Info(L"Writing to response file: " + fileName);
    ResponseFileWriter writer(fileName);

    const auto values = installData->GetPropBank();
    const auto propertyResolver = installData->GetPropertyResolver();
    const auto bank = std::make_shared<BasicPropertyBank>();
    for (const auto& list : pageProperties) {
        if (!list) continue;
        for (const auto& element : *list) {
            const std::wstring& id = element->propertyId;
            const std::wstring name = PropertyId::GetName(id);
            // A name declared at product scope is written bare, any other property under its full
            // id; without a property resolver all keep the full id. The features check below
            // compares the chosen key, so it also catches a scoped id whose bare name is
            // "features".
            const bool productScoped = !name.empty() && propertyResolver &&
                                       propertyResolver->IsDeclared(name, PropertyId::kProductScope);
            const std::wstring key = productScoped ? name : id;
            if (PocoWrapper::icompare(key, kFeaturesKey) == 0) continue;  // the trailer writes the features
            // The value is looked up under the original id, even when the key was shortened.
            bank->setValue(key, values->getValue(id));
        }
    }
    const std::wstring trailer = rootFeature ? FeatureUtil::GetAvailableFeaturesText(rootFeature) : std::wstring();
    return writer.Write(bank, attributes, resolver, trailer);
}

// A run launched from the install directory gets an empty bank without a look at the disk, and a
// missing file gives null. Checking for the file first keeps its absence an ordinary case; what
// the parser throws on an unreadable or malformed file goes to the caller.
std::shared_ptr<IPropertyProvider> LoadSetupIni(const std::wstring& bootstrapperFolder, bool launchedFromInstallDir) {
    if (launchedFromInstallDir) return std::make_shared<BasicPropertyBank>();
    const std::wstring path = GetSetupIniPath(bootstrapperFolder);
    if (!PocoWrapper::File(path).isFile()) {
        InstallLog::Info(L"File \"setup.ini\" doesn't exist");
        return nullptr;
    }
    ResponseFilePropertyParser reader(path);
    reader.Parse();
    return reader.GetPropertyBank();
}

bool IsCachingSkipped(const std::shared_ptr<IPropertyProvider>& setupIni) {
    // Only the presence of the property counts, not its value: "SKIPCACHING=0" skips caching as
    // well. Null, as LoadSetupIni returns for a missing file, means not set.
    if (!setupIni || !setupIni->getProperty(L"SKIPCACHING")) return false;
    InstallLog::Info(L"** SKIPCACHING set in setup.ini. Skipping CACHING DUs. Should only be used for debugging purposes...");
    return true;
}
