// ShellLinks.cpp — link and internet shortcut files as INI-like text records.
#include <platform/HostPath.h>
#include <platform/RegularFile.h>
#include <platform/ShellLinks.h>
#include <platform/Utf8.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Stores links and internet shortcuts as text records: a section header followed by "name=value"
// lines. Writing turns the set members of a ShellLink into a field list, which writeRecord
// validates and puts into the file. Reading runs the other way: readRecord collects the lines of
// the wanted section and applyFields turns them into a ShellLink. The two kinds of record share
// this path and differ in their section name, in the name of the target field and in which members
// they keep. Results are Windows error numbers.
constexpr const char* kLinkSection = "[ShellLink]";
constexpr const char* kUrlSection = "[InternetShortcut]";

using Fields = std::vector<std::pair<std::string, std::string>>;

// The explicit length 3 keeps the NUL in the search set; built from the literal alone, the string
// would end before it. A line break inside a value would start a new line in the record and be
// read back as another field or section.
bool holdsLineBreak(const std::wstring& text) { return text.find_first_of(std::wstring(L"\r\n\0", 3)) != std::wstring::npos; }

// The fields that both records keep, each only when set.
void addCommonFields(const ShellLink& link, Fields& fields) {
    if (!link.workingDirectory.empty()) fields.emplace_back("WorkingDirectory", toUtf8(link.workingDirectory));
    // The icon index is kept only beside an icon file, so an index without a file is not written.
    if (!link.iconFile.empty()) {
        fields.emplace_back("IconFile", toUtf8(link.iconFile));
        fields.emplace_back("IconIndex", std::to_string(link.iconIndex));
    }
    // showCommand is optional, so a set value of 0 is still written, unlike an unset one.
    if (link.showCommand) fields.emplace_back("ShowCommand", std::to_string(*link.showCommand));
}

// All checks come before the file is opened, because opening truncates it; a rejected link leaves
// an existing record as it was. The texts are checked in the link itself, so a line break in the
// description also fails an internet shortcut, which does not store one.
std::uint32_t writeRecord(std::wstring_view path, const char* section, const ShellLink& link, const Fields& fields) {
    for (const std::wstring* text : {&link.target, &link.arguments, &link.description, &link.iconFile, &link.workingDirectory})
        if (holdsLineBreak(*text)) return kErrorInvalidParameter;
    if (link.target.empty()) return kErrorInvalidParameter;
    const std::filesystem::path host = toHostPath(path);
    std::error_code error;
    // Folders are not created here: the parent must already exist. The error_code overload makes a
    // failed query count as "not a directory" instead of throwing.
    if (!std::filesystem::is_directory(host.parent_path(), error)) return kErrorPathNotFound;
    if (std::filesystem::is_directory(host, error)) return kErrorAccessDenied;
    std::string text = std::string(section) + "\r\n";
    for (const auto& [name, value] : fields) text += name + "=" + value + "\r\n";
    // Binary mode writes the CR LF pairs exactly as they were built.
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    if (!out) return kErrorAccessDenied;
    out << text;
    // Closing flushes the buffered text, so a write that fails only at that point still shows in
    // the stream state tested next.
    out.close();
    return out ? kErrorSuccess : kErrorAccessDenied;
}

// Reads the "name=value" lines of `section`; false when the file has no such section.
std::uint32_t readRecord(std::wstring_view path, const char* section, Fields& fields) {
    std::string bytes;
    if (const std::uint32_t error = readRegularFile(toHostPath(path), bytes); error != kErrorSuccess) return error;
    // seen stays true after the section ends, so a section without fields is still told apart from
    // a missing one.
    bool inSection = false, seen = false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        // The last line may lack its line feed; it then ends at the end of the data, and the next
        // start lies past it and stops the loop.
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // The header must match exactly. Any other header ends the section, and a repeated one
            // resumes it and adds to the same fields.
            inSection = line == section;
            seen = seen || inSection;
            continue;
        }
        const std::size_t equals = line.find('=');
        // Only the first "=" separates, so "Arguments=/x=1" gives the value "/x=1". Lines without
        // one are skipped.
        if (inSection && equals != std::string::npos) fields.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return seen ? kErrorSuccess : kErrorInvalidData;
}

// The whole text must be a number that fits an int: "12x", "+5", " 5" and an empty text all give
// nullopt.
std::optional<int> parseInt(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Fills the link from the fields; false when a number is malformed.
bool applyFields(const Fields& fields, ShellLink& link) {
    // Unknown names are ignored, and when a name repeats, the last value wins.
    for (const auto& [name, value] : fields) {
        const std::wstring text = fromUtf8(value);
        if (name == "Target" || name == "URL") link.target = text;
        else if (name == "Arguments") link.arguments = text;
        else if (name == "Description") link.description = text;
        else if (name == "IconFile") link.iconFile = text;
        else if (name == "WorkingDirectory") link.workingDirectory = text;
        else if (name == "IconIndex" || name == "ShowCommand" || name == "Flags") {
            const std::optional<int> number = parseInt(value);
            if (!number) return false;
            if (name == "IconIndex") link.iconIndex = *number;
            else if (name == "ShowCommand") link.showCommand = *number;
            else link.flags = static_cast<std::uint32_t>(*number);
        }
    }
    // A record without a target is rejected as well, matching the rule that writeRecord enforces.
    return !link.target.empty();
}

// Fields go into a fresh link that is moved out only on success, so the caller's link stays
// untouched on every error and keeps no old members after a successful read.
std::uint32_t readInto(std::wstring_view path, const char* section, ShellLink& link) {
    Fields fields;
    if (const std::uint32_t error = readRecord(path, section, fields); error != kErrorSuccess) return error;
    ShellLink read;
    if (!applyFields(fields, read)) return kErrorInvalidData;
    link = std::move(read);
    return kErrorSuccess;
}

}  // namespace

std::uint32_t writeShellLink(std::wstring_view path, const ShellLink& link) {
    // The target is added even when empty; writeRecord then refuses the link.
    Fields fields{{"Target", toUtf8(link.target)}};
    if (!link.arguments.empty()) fields.emplace_back("Arguments", toUtf8(link.arguments));
    if (!link.description.empty()) fields.emplace_back("Description", toUtf8(link.description));
    addCommonFields(link, fields);
    if (link.flags != 0) fields.emplace_back("Flags", std::to_string(link.flags));
    return writeRecord(path, kLinkSection, link, fields);
}

std::uint32_t readShellLink(std::wstring_view path, ShellLink& link) { return readInto(path, kLinkSection, link); }

// Arguments, description and flags have no field in this record, so they are lost on a round trip.
std::uint32_t writeInternetShortcut(std::wstring_view path, const ShellLink& link) {
    Fields fields{{"URL", toUtf8(link.target)}};
    addCommonFields(link, fields);
    return writeRecord(path, kUrlSection, link, fields);
}

std::uint32_t readInternetShortcut(std::wstring_view path, ShellLink& link) { return readInto(path, kUrlSection, link); }

// Only the form of the text before the first colon counts, not whether the scheme is known:
// "mailto:x" is returned unchanged, while "a/b:c" gets the prefix because a slash cannot be part
// of a scheme.
std::wstring withDefaultProtocol(std::wstring_view address) {
    const std::size_t colon = address.find(L':');
    // A scheme is a letter followed by letters, digits, "+", "-" or "."; one letter is a drive.
    bool scheme = colon != std::wstring_view::npos && colon > 1;
    for (std::size_t i = 0; scheme && i < colon; ++i) {
        const wchar_t c = address[i];
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        scheme = letter || (i > 0 && ((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.'));
    }
    return scheme ? std::wstring(address) : L"http://" + std::wstring(address);
}

}  // namespace platform
