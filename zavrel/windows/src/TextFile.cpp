// TextFile.cpp — CTextFile and the line reader.
#include <zavrel/windows/StringHelpers.h>
#include <zavrel/windows/TextFile.h>

#include "FileText.h"
#include "Utf8Text.h"

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace tivolt {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
std::size_t sequenceLength(std::string_view bytes, std::uint32_t& code) {
    // The caller must pass at least one byte: the lead byte is read before the size is looked at.
    // decodeLine keeps to this by calling only while bytes remain.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    // The lead byte gives the length and the top bits of the code. C0, C1 and F5 to FF match no
    // range, since they could begin only overlong forms or values above 10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; code = lead & 0x1F; minimum = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code = lead & 0x0F; minimum = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07; minimum = 0x10000; }
    else return 0;
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. For E2 82 AC the code goes from 2 to 0x82 and then
        // to 0x20AC, the euro sign.
        code = (code << 6) | (next & 0x3F);
    }
    // Bytes of the right shape can still spell a forbidden value: E0 80 80 gives 0, below the
    // minimum 0x800, ED A0 80 gives the surrogate D800, and F4 90 80 80 gives 0x110000.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

// Decoding cannot fail on bad input. A byte that starts no well-formed sequence becomes the
// character of its own value, and decoding resumes at the very next byte, so E9 followed by 'a'
// gives U+00E9 and 'a'.
std::wstring decodeLine(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            text += static_cast<wchar_t>(byte);
            ++at;
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = sequenceLength(bytes.substr(at), code);
        if (length == 0) {
            text += static_cast<wchar_t>(byte);
            ++at;
        } else {
            // One element holds the whole code point, which needs a wchar_t wider than 16 bits, as
            // on Linux.
            text += static_cast<wchar_t>(code);
            at += length;
        }
    }
    return text;
}

LineReader::LineReader(const std::filesystem::path& file) : file_(std::fopen(file.c_str(), "rb")) {}

LineReader::~LineReader() {
    if (file_ != nullptr) std::fclose(file_);
    // getline allocates and grows the buffer with malloc, so it has to be released with free, not
    // delete.
    std::free(buffer_);
}

bool LineReader::next(std::wstring& line) {
    const ssize_t length = getline(&buffer_, &capacity_, file_);
    // getline returns -1 both at the end of the file and on a read error; the stream's error flag
    // tells the two apart.
    if (length < 0) {
        if (std::ferror(file_)) throw std::runtime_error("read failed");
        return false;
    }
    std::string_view bytes(buffer_, static_cast<std::size_t>(length));
    if (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
    // One carriage return goes, with or without a line feed after it: "a\r\r\n" becomes "a\r".
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    line = decodeLine(bytes);
    return true;
}

// Several errno values share one result, and those not listed become 1, so the original errno
// cannot be recovered from a CFileException.
unsigned windowsErrorOf(int error) {
    switch (error) {
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EACCES:
        case EPERM:
        case EROFS: return 5;
        case EBUSY:
        case ETXTBSY: return 32;
        case ENOSPC: return 112;
        case ENOTEMPTY: return 145;
        case EEXIST: return 183;
        default: return 1;
    }
}

}  // namespace tivolt

namespace {

std::string narrow(const std::wstring& text) { return platform::toUtf8(text); }

// Text is written out in pieces of this size.
constexpr std::size_t kWriteChunk = 64 * 1024;

}  // namespace

CFileException::CFileException(DWORD error, const std::wstring& path)
    : std::runtime_error("file error " + std::to_string(error) + ": " + narrow(path)), m_lOsError(error), m_strFileName(path) {}

CTextFile::CTextFile() = default;

CTextFile::CTextFile(DWORD encoding) : encoding_(encoding) {}

CTextFile::CTextFile(const wchar_t* path, unsigned openMode, DWORD encoding) : encoding_(encoding) {
    // The result of Open is dropped. After a failed open the object is simply closed, and Write
    // and WriteLine return false.
    if (path != nullptr) (void)CTextFile::Open(path, openMode);
}

CTextFile::~CTextFile() {
    if (descriptor_ < 0) return;
    try {
        flush();
    } catch (const CFileException&) {
        // A destructor cannot report; Close reports the same failure to a caller who asks.
    }
    ::close(descriptor_);
}

bool CTextFile::Open(const wchar_t* path, unsigned openMode) {
    if (path == nullptr) return false;
    // Close writes out the pending text of the earlier file and may throw. The new file is then
    // not opened, and the exception still names the old path.
    if (descriptor_ >= 0) (void)Close();
    int flags = O_CLOEXEC;
    switch (openMode & 0x3) {
        case kModeWrite: flags |= O_WRONLY; break;
        case kModeReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
    }
    // Truncation happens only together with kModeCreate. Without it, or with kModeNoTruncate, an
    // existing file keeps its content and writing starts at offset 0.
    if ((openMode & kModeCreate) != 0) {
        flags |= O_CREAT;
        if ((openMode & kModeNoTruncate) == 0) flags |= O_TRUNC;
    }
    descriptor_ = ::open(platform::toHostPath(std::wstring_view(path)).c_str(), flags, 0666);
    if (descriptor_ < 0) return false;
    path_ = path;
    return true;
}

// write may accept fewer bytes than offered, so the loop goes on from the count reached so far and
// repeats a call that a signal interrupted.
void CTextFile::flush() {
    std::size_t written = 0;
    while (written < pending_.size()) {
        const ssize_t n = ::write(descriptor_, pending_.data() + written, pending_.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            // The unwritten text is dropped before the throw, so a later flush by Close or the
            // destructor does not try it again.
            pending_.clear();
            throw CFileException(tivolt::windowsErrorOf(error), path_);
        }
        written += static_cast<std::size_t>(n);
    }
    pending_.clear();
}

bool CTextFile::Close() {
    if (descriptor_ < 0) return false;
    // Whichever way this ends, the descriptor is closed once and descriptor_ is -1, so the
    // destructor has nothing left to do and a second Close returns false.
    const int descriptor = descriptor_;
    try {
        flush();
    } catch (const CFileException&) {
        ::close(descriptor);
        descriptor_ = -1;
        throw;
    }
    descriptor_ = -1;
    if (::close(descriptor) != 0) throw CFileException(tivolt::windowsErrorOf(errno), path_);
    return true;
}

bool CTextFile::Write(const wchar_t* text) {
    if (descriptor_ < 0 || encoding_ != 1 || text == nullptr) return false;
    tivolt::appendUtf8(pending_, text);
    // The limit is tested after the whole text is appended, so one flush can carry more than
    // kWriteChunk. A disk error therefore surfaces as an exception from whichever call triggers
    // the flush.
    if (pending_.size() >= kWriteChunk) flush();
    return true;
}

bool CTextFile::WriteLine(const wchar_t* text) {
    if (text == nullptr) return false;
    return WriteLine(std::wstring_view(text));
}

bool CTextFile::WriteLine(std::wstring_view text) {
    if (descriptor_ < 0 || encoding_ != 1) return false;
    tivolt::appendUtf8(pending_, text);
    pending_ += "\r\n";
    if (pending_.size() >= kWriteChunk) flush();
    return true;
}

bool CTextFile::SeekToEnd() {
    if (descriptor_ < 0) return false;
    // Pending text belongs at the old position, so it has to be written before the offset moves.
    flush();
    return ::lseek(descriptor_, 0, SEEK_END) >= 0;
}
