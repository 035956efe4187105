// ResponseFilePropertyParser.cpp — name=value files into a property bank.
//
// The file is read whole (it is small by its limits), decoded to UTF-8 once, and then cut into
// lines. Every refusal names the file and, where it has one, the line, so that whoever wrote
// the file can mend it; nothing of a refused file reaches the run.
#include <zavrel/driver/ResponseFilePropertyParser.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>
#include <platform/RegularFile.h>
#include <platform/Utf8.h>
#include <platform/WindowsErrors.h>

#include <fstream>
#include <string_view>
#include <unordered_set>

namespace {
// The codes an InstallException carries for a missing file of the run, for one that could
// not be read and for one whose content is not what the run can take (the Windows numbers of
// these failures).
constexpr int kFileNotFoundCode = 2;
constexpr int kFileReadErrorCode = 30;
constexpr int kInvalidDataCode = 13;

using namespace ResponseFileLimits;

// Lines a file may have: a response file of the most properties a file may hold, each with a
// description and an empty line, has about three times as many.
constexpr std::size_t kMaxLines = 64u << 10;

[[noreturn]] void refuse(const std::wstring& path, std::size_t line, const std::wstring& reason) {
    throw ResponseFileFormatException(path, line, reason);
}

std::wstring number(std::size_t value) { return std::to_wstring(value); }

// The bytes of the file, at most kMaxFileBytes of them. Only a regular file is read: a FIFO or
// a device named as a response file would block the run or never end.
std::string readBytes(const std::wstring& path) {
    const auto host = platform::toHostPath(path);
    platform::OpenRegularFile file;
    const std::uint32_t opened = file.open(host);
    if (opened == platform::kErrorFileNotFound || opened == platform::kErrorPathNotFound)
        throw FileNotFoundException(path);
    if (opened != platform::kErrorSuccess) throw ResponseFileReadException(path);
    std::ifstream in(file.stablePath(), std::ios::binary);
    if (!in) throw ResponseFileReadException(path);
    std::string bytes;
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk), in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxFileBytes)
            refuse(path, 0, L"the file is larger than " + number(kMaxFileBytes) + L" bytes");
    }
    // The loop ends at the end of the file (eof) or on a read error (bad): only the first is done.
    if (in.bad()) throw ResponseFileReadException(path);
    return bytes;
}

// The UTF-8 form of UTF-16 code units (the byte order mark already taken off). A surrogate half
// without its partner is refused with the line it lies on.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian, const std::wstring& path) {
    if (bytes.size() % 2 != 0) refuse(path, 0, L"the file is UTF-16 but ends in the middle of a character");
    std::wstring units;  // one UTF-16 code unit per character; toUtf8 joins the pairs
    units.reserve(bytes.size() / 2);
    const auto unitAt = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    std::size_t line = 1;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const wchar_t unit = unitAt(i);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (low || (high && (i + 2 >= bytes.size() || unitAt(i + 2) < 0xDC00 || unitAt(i + 2) > 0xDFFF)))
            refuse(path, line, L"the UTF-16 text holds half of a surrogate pair");
        units += unit;
        if (high) units += unitAt(i += 2);
        if (unit == L'\n' || (unit == L'\r' && (i + 2 >= bytes.size() || unitAt(i + 2) != L'\n'))) ++line;
    }
    return platform::toUtf8(units);
}

// The file's text as UTF-8: a UTF-8 byte order mark is dropped, UTF-16 with its mark is
// converted; anything else is taken as UTF-8 and checked line by line.
std::string decode(std::string bytes, const std::wstring& path) {
    const auto startsWith = [&](std::string_view mark) { return std::string_view(bytes).substr(0, mark.size()) == mark; };
    if (startsWith(std::string_view("\xFF\xFE\0\0", 4)) || startsWith(std::string_view("\0\0\xFE\xFF", 4)))
        refuse(path, 0, L"the file is UTF-32, which is not read; save it as UTF-8 or UTF-16");
    if (startsWith("\xEF\xBB\xBF")) return bytes.substr(3);
    if (startsWith("\xFF\xFE")) return utf16ToUtf8(std::string_view(bytes).substr(2), false, path);
    if (startsWith("\xFE\xFF")) return utf16ToUtf8(std::string_view(bytes).substr(2), true, path);
    return bytes;
}

// Reads the lines of `text` into `bank`.
class LineReader {
public:
    LineReader(const std::wstring& path, NonUtf8Text nonUtf8, BasicPropertyBank& bank)
        : path_(path), nonUtf8_(nonUtf8), bank_(bank) {}

    void read(std::string_view text) {
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
            if (++line_ > kMaxLines) refuse(path_, line_, L"the file has more than " + number(kMaxLines) + L" lines");
            take(text.substr(at, end - at));
            at = end;
            if (at < text.size()) at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
        }
        if (namelessLines_ > 1)
            InstallLog::Warn(path_ + L": " + number(namelessLines_ - 1) +
                             L" further lines with nothing before their \"=\" were skipped as well.");
    }

private:
    void take(std::string_view line) {
        if (line.size() > kMaxLineBytes)
            refuse(path_, line_, L"the line is longer than " + number(kMaxLineBytes) + L" bytes");
        if (line.find('\0') != std::string_view::npos)
            refuse(path_, line_, L"the line holds a NUL character (is the file UTF-16 without its byte order mark?)");
        const std::wstring wide = platform::fromUtf8(line);
        if (platform::toUtf8(wide) != line) {
            if (nonUtf8_ == NonUtf8Text::Refuse)
                refuse(path_, line_, L"the line is not UTF-8 text (the file must be UTF-8, or UTF-16 with its byte order mark)");
            if (!nonUtf8Reported_)
                InstallLog::Warn(path_ + L", line " + number(line_) +
                                 L": bytes that are not UTF-8 text are read as U+FFFD (here and in any later line).");
            nonUtf8Reported_ = true;
        }
        const std::size_t equals = wide.find(L'=');
        if (equals == std::wstring::npos) return;
        if (equals == 0) {
            if (namelessLines_++ == 0)
                InstallLog::Warn(path_ + L", line " + number(line_) +
                                 L": nothing before \"=\" names a property; the line is skipped.");
            return;
        }
        if (line.find('=') > kMaxNameBytes)
            refuse(path_, line_, L"the property name is longer than " + number(kMaxNameBytes) + L" bytes");
        const std::wstring name = wide.substr(0, equals);
        if (names_.insert(StringUtil::ToLowerAscii(name)).second && names_.size() > kMaxProperties)
            refuse(path_, line_, L"the file names more than " + number(kMaxProperties) + L" properties");
        if (line.compare(line.find('=') + 1, std::string_view::npos, kMaskedResponseValue) == 0) {
            if (masked_.insert(StringUtil::ToLowerAscii(name)).second)
                InstallLog::Info(L"Response file value of " + name + L" is masked; the property counts as not given.");
            return;
        }
        bank_.setValue(name, wide.substr(equals + 1));
    }

    const std::wstring& path_;
    NonUtf8Text nonUtf8_;
    BasicPropertyBank& bank_;
    bool nonUtf8Reported_ = false;
    std::size_t line_ = 0;
    std::size_t namelessLines_ = 0;
    // Names seen, A to Z folded (the bank folds further, so this may count a name twice that
    // the bank keeps once; the limit is a bound, not an exact count).
    std::unordered_set<std::wstring> names_;
    std::unordered_set<std::wstring> masked_;
};

}  // namespace

FileNotFoundException::FileNotFoundException(std::wstring path)
    : InstallException(kFileNotFoundCode), path_(std::move(path)) {}

ResponseFileReadException::ResponseFileReadException(std::wstring path)
    : InstallException(kFileReadErrorCode), path_(std::move(path)) {}

ResponseFileFormatException::ResponseFileFormatException(std::wstring path, std::size_t line, std::wstring reason)
    : InstallException(kInvalidDataCode), path_(std::move(path)), line_(line), reason_(std::move(reason)) {}

std::wstring ResponseFileFormatException::describe() const {
    return path_ + (line_ == 0 ? std::wstring() : L", line " + std::to_wstring(line_)) + L": " + reason_;
}

ResponseFilePropertyParser::ResponseFilePropertyParser(const std::wstring& filePath, NonUtf8Text nonUtf8)
    : filePath_(filePath), nonUtf8_(nonUtf8), bank_(std::make_shared<BasicPropertyBank>()) {
    if (!PocoWrapper::File(filePath_).isFile()) throw FileNotFoundException(filePath_);
}

void ResponseFilePropertyParser::Parse() {
    // Read into a bank of its own, so that a refused file leaves the parser's bank as it was.
    auto bank = std::make_shared<BasicPropertyBank>();
    LineReader(filePath_, nonUtf8_, *bank).read(decode(readBytes(filePath_), filePath_));
    bank_ = std::move(bank);
}

std::shared_ptr<IPropertyBank> ResponseFilePropertyParser::GetPropertyBank() const { return bank_; }
