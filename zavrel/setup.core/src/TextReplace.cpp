// TextReplace.cpp — TazzleTextReplace and the routine behind it, ReplaceFileVariables.
//
// The file is streamed: pieces of it are read into one buffer, each complete line is edited
// there and written to the temporary file, so memory stays at the buffer (plus the longest
// line) whatever the file's size. Lines are edited as UTF-8 bytes: a valid UTF-8 line holds a
// UTF-8 search text exactly where its decoded text holds the decoded one, so only a line with
// ill-formed bytes is decoded (and re-encoded, each bad sequence becoming U+FFFD) first.
//
// The file keeps its old content until the new one is complete: the temporary file is closed,
// checked and then renamed over it, one step that either happens or leaves both as they were.
#include "TextReplace.h"

#include <zavrel/setupcore/Sketto.h>

#include <zavrel/core/action/ISecretValues.h>
#include <zavrel/core/util/WideStringReplace.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include "ActionFrame.h"
#include "ArgumentPaths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace sketto {

namespace {

constexpr std::size_t kReadPiece = 1 << 20;
const std::wstring kMask = L"********";

constexpr long kDoubleApostrophes = 0x40;
constexpr long kNoTrailingBackslash = 0x04;
constexpr long kForwardSlashes = 0x02;
constexpr long kXmlEscape = 0x08;
constexpr long kHideValue = 0x10;
constexpr long kHideName = 0x20;

/// A number the way wcstol reads it in base 10: leading digits, 0 when there are none.
long attributeNumber(const std::wstring& text) { return std::wcstol(text.c_str(), nullptr, 10); }

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p != end) {
        // ASCII 32 and 8 bytes at a time: the common case of configuration files.
        if (end - p >= 32) {
            std::uint64_t words[4];
            std::memcpy(words, p, 32);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) == 0) {
                p += 32;
                continue;
            }
        }
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else
            return false;
        if (end - p < length || p[1] < low || p[1] > high) return false;
        for (int i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        p += length;
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

/// One pair of the list, in the forms the edit and the log need.
struct Pair {
    std::wstring name, value;
    std::string nameUtf8, valueUtf8;
    long attributes = 0;
};

/// Splits the pair list; false after the formatting line when it has no usable "=".
bool parsePairs(IActionContext& c, std::wstring remaining, bool escaped, std::vector<Pair>& pairs) {
    const auto unescape = [escaped](const std::wstring& text) { return escaped ? UnEscapeNonAlpha(text) : text; };
    while (!remaining.empty()) {
        std::size_t equals = remaining.find(L'=');
        while (escaped && equals != std::wstring::npos) {
            std::size_t backslashes = 0;
            while (backslashes < equals && remaining[equals - 1 - backslashes] == L'\\') ++backslashes;
            if (backslashes % 2 == 0) break;
            equals = remaining.find(L'=', equals + 1);
        }
        if (equals == std::wstring::npos) {
            LogInfo(c, L"ReplaceFileVariables: Incorrect formatting of string; need '=' have '" + remaining + L"'");
            return false;
        }
        Pair pair;
        pair.name = unescape(remaining.substr(0, equals));
        const std::size_t valueStart = std::min(equals + 2, remaining.size());
        const std::size_t close = remaining.find(L"\",", valueStart);
        if (close != std::wstring::npos) {
            pair.value = unescape(remaining.substr(valueStart, close - valueStart));
            remaining.erase(0, close + 2);
        } else {
            const std::size_t valueEnd = std::max(valueStart, remaining.size() - 1);
            pair.value = unescape(remaining.substr(valueStart, valueEnd - valueStart));
            if (remaining.back() != L'"')
                LogInfo(c, L"ReplaceFileVariables: expected ending '\",' rest of string is: '" + remaining + L"'");
            remaining.clear();
        }
        pair.nameUtf8 = platform::toUtf8(pair.name);
        pair.valueUtf8 = platform::toUtf8(pair.value);
        pairs.push_back(std::move(pair));
    }
    return true;
}

/// The edit of one file: lines in, lines out, and the log lines of each replacement.
class LineEditor {
public:
    LineEditor(IActionContext& c, const std::wstring& file, std::vector<Pair> pairs, bool debug,
               std::vector<std::wstring> hidden)
        : c_(c), file_(file), pairs_(std::move(pairs)), debug_(debug), hidden_(std::move(hidden)) {}

    /// Copies `in` to `out` line by line with the replacements; throws on a read or write error.
    void run(std::FILE* in, std::FILE* out) {
        std::vector<char> buffer(kReadPiece);
        std::size_t filled = 0;
        while (true) {
            if (filled == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than the buffer
            const std::size_t got = std::fread(buffer.data() + filled, 1, buffer.size() - filled, in);
            if (got == 0 && std::ferror(in)) throw std::runtime_error("read failed");
            filled += got;
            const bool atEnd = got == 0;
            // The complete lines in the buffer; at the end of the file the rest is one line too.
            const std::string_view text(buffer.data(), filled);
            const std::size_t lastNewline = text.rfind('\n');
            const std::size_t complete = atEnd ? filled : (lastNewline == std::string_view::npos ? 0 : lastNewline + 1);
            editLines(text.substr(0, complete), out);
            std::memmove(buffer.data(), buffer.data() + complete, filled - complete);
            filled -= complete;
            if (atEnd) return;
        }
    }

private:
    /// Edits whole lines. Where no pair's name occurs and a line already ends with carriage
    /// return and line feed, the output is the input byte for byte: such runs of lines are
    /// written as they are, and only the other lines are taken apart.
    void editLines(std::string_view lines, std::FILE* out) {
        bool anyEmptyName = false;
        for (const Pair& pair : pairs_) anyEmptyName = anyEmptyName || pair.nameUtf8.empty();
        if (anyEmptyName || !isValidUtf8(lines)) {
            for (std::size_t start = 0; start < lines.size();) {
                const std::size_t newline = lines.find('\n', start);
                const std::size_t end = newline == std::string_view::npos ? lines.size() : newline;
                writeLine(lines.substr(start, end - start), out, false);
                start = end + 1;
            }
            return;
        }
        std::vector<std::size_t> nextHit;
        for (const Pair& pair : pairs_) nextHit.push_back(lines.find(pair.nameUtf8));
        std::size_t runStart = 0;
        for (std::size_t start = 0; start < lines.size();) {
            const auto* newline = static_cast<const char*>(std::memchr(lines.data() + start, '\n', lines.size() - start));
            const std::size_t end = newline ? static_cast<std::size_t>(newline - lines.data()) : lines.size();
            bool hit = false;
            for (const std::size_t at : nextHit) hit = hit || at <= end;
            const bool endsWithCrLf = newline != nullptr && end > start && lines[end - 1] == '\r';
            if (!hit && endsWithCrLf) {
                start = end + 1;
                continue;
            }
            writeBytes(lines.substr(runStart, start - runStart), out);
            writeLine(lines.substr(start, end - start), out, true);
            for (std::size_t k = 0; k < pairs_.size(); ++k)
                if (nextHit[k] <= end) nextHit[k] = lines.find(pairs_[k].nameUtf8, end + 1);
            start = runStart = end + 1;
        }
        if (runStart < lines.size()) writeBytes(lines.substr(runStart), out);
    }

    static void writeBytes(std::string_view bytes, std::FILE* out) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            throw std::runtime_error("write failed");
    }

    /// Edits and writes one line; `valid` when its bytes are known to be well-formed UTF-8.
    void writeLine(std::string_view line, std::FILE* out, bool valid) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string repaired;
        if (!valid && !isValidUtf8(line)) {
            repaired = platform::toUtf8(platform::fromUtf8(line));
            line = repaired;
        }
        std::string edited;
        bool changed = false;
        for (const Pair& pair : pairs_) {
            if (pair.nameUtf8.empty()) {
                LogError(c_, L"Empty search string - replacement skipped.");
                continue;
            }
            const std::string_view current = changed ? std::string_view(edited) : line;
            std::size_t found = current.find(pair.nameUtf8);
            if (found == std::string_view::npos) continue;
            std::string next;
            next.reserve(current.size() + pair.valueUtf8.size());
            std::size_t from = 0;
            int count = 0;
            for (; found != std::string_view::npos; found = current.find(pair.nameUtf8, from)) {
                next.append(current.substr(from, found - from)).append(pair.valueUtf8);
                from = found + pair.nameUtf8.size();
                ++count;
            }
            next.append(current.substr(from));
            edited = std::move(next);
            changed = true;
            logReplacement(pair, count);
        }
        const std::string_view result = changed ? std::string_view(edited) : line;
        if (std::fwrite(result.data(), 1, result.size(), out) != result.size() || std::fwrite("\r\n", 1, 2, out) != 2)
            throw std::runtime_error("write failed");
    }

    void logReplacement(const Pair& pair, int count) {
        const bool hideValue = (pair.attributes & kHideValue) != 0 && !debug_;
        const bool hideName = (pair.attributes & kHideName) != 0 && !debug_;
        std::wstring line = L"ReplaceFileVariables: Replaced " + std::to_wstring(count) + L" instances of '" +
                            (hideName ? kMask : pair.name) + L"' with '" + (hideValue ? kMask : pair.value) + L"' in '" +
                            file_ + L"'";
        // Declared secrets never reach the log, whatever the bits or the debug switch say.
        for (const std::wstring& secret : hidden_)
            if (!secret.empty()) PocoWrapper::replaceInPlace(line, secret, kMask);
        LogInfo(c_, line);
    }

    IActionContext& c_;
    const std::wstring& file_;
    std::vector<Pair> pairs_;
    bool debug_;
    std::vector<std::wstring> hidden_;
};

/// The context's declared secrets, longest first, and the extra texts the caller hides.
std::vector<std::wstring> hiddenTexts(IActionContext& c, std::vector<std::wstring> extra) {
    if (auto* secrets = dynamic_cast<ISecretValues*>(&c))
        if (const auto values = secrets->GetSecretValues()) extra.insert(extra.end(), values->begin(), values->end());
    std::stable_sort(extra.begin(), extra.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return extra;
}

bool replaceFile(IActionContext& c, const std::wstring& file, const std::wstring& pairText,
                 const std::wstring& attributeText, bool escaped, bool debug, std::vector<std::wstring> extraHidden) {
    std::vector<Pair> pairs;
    if (!parsePairs(c, pairText, escaped, pairs)) return false;
    // A pair without its attribute entry is a plain replacement.
    if (!attributeText.empty()) {
        std::size_t start = 0, k = 0;
        for (; k < pairs.size(); ++k) {
            const std::size_t comma = attributeText.find(L',', start);
            pairs[k].attributes = attributeNumber(attributeText.substr(start, comma == std::wstring::npos ? comma : comma - start));
            if (comma == std::wstring::npos) break;
            start = comma + 1;
        }
    }
    const fs::path host = platform::toHostPath(file);
    std::error_code error;
    const fs::file_status status = fs::status(host, error);
    if (!fs::exists(status)) {
        LogError(c, L"ReplaceFileVariables: " + file + L" doesn't exist");
        return false;
    }
    if (!fs::is_regular_file(status)) {
        LogError(c, L"ReplaceFileVariables: " + file + L" is not a file");
        return false;
    }
    const std::wstring temporary = file + L".tmp";
    const fs::path hostTemporary = platform::toHostPath(temporary);
    bool madeTemporary = false;  // only a file this call made is ever removed
    try {
        File in(std::fopen(host.c_str(), "rb"));
        if (!in) throw std::runtime_error("open failed");
        LogInfo(c, L"Output File will be UTF-8 Encoded");
        // Our own buffer: given none, the C library ignores the size and writes in 4 KB calls.
        std::vector<char> outBuffer(kReadPiece);
        File out(std::fopen(hostTemporary.c_str(), "wb"));
        if (!out) throw std::runtime_error("create failed");
        madeTemporary = true;
        std::setvbuf(out.get(), outBuffer.data(), _IOFBF, outBuffer.size());
        LineEditor(c, file, std::move(pairs), debug, hiddenTexts(c, std::move(extraHidden))).run(in.get(), out.get());
        in.reset();
        if (std::fflush(out.get()) != 0 || std::ferror(out.get()) || std::fclose(out.release()) != 0)
            throw std::runtime_error("close failed");
        fs::permissions(hostTemporary, fs::status(host).permissions(), error);
        fs::rename(hostTemporary, host);
    } catch (const std::exception&) {
        LogError(c, L"ReplaceFileVariables: error reading from '" + file + L"' writing to '" + temporary + L"', aborting..");
        if (madeTemporary) fs::remove(hostTemporary, error);
        return false;
    }
    return true;
}

/// The replacement word adapted by the attribute bits, in their fixed order.
std::wstring adaptReplacement(std::wstring word, long bits) {
    if (bits & kDoubleApostrophes) PocoWrapper::replaceInPlace(word, L"'", L"''");
    if ((bits & kNoTrailingBackslash) && !word.empty() && word.back() == L'\\') word.pop_back();
    if (bits & kForwardSlashes) PocoWrapper::replaceInPlace(word, L"\\", L"/");
    if (bits & kXmlEscape) {
        PocoWrapper::replaceInPlace(word, L"&", L"&amp;");
        PocoWrapper::replaceInPlace(word, L"<", L"&lt;");
        PocoWrapper::replaceInPlace(word, L">", L"&gt;");
        PocoWrapper::replaceInPlace(word, L"'", L"&apos;");
        PocoWrapper::replaceInPlace(word, L"\"", L"&quot;");
    }
    return word;
}

std::int32_t tazzleTextReplace(IActionContext& c) {
    try {
        const bool debug = IsTrueText(ReadArgument(c, L"$debug"));
        const long bits = attributeNumber(ReadArgument(c, L"Attributes"));
        const std::wstring replaceWord = adaptReplacement(ReadArgument(c, L"ReplaceWord"), bits);
        const std::wstring searchWord = ReadArgument(c, L"SearchWord");
        const std::wstring pairs = EscapeNonAlpha(searchWord) + L"=\"" + EscapeNonAlpha(replaceWord) + L"\"";
        const std::wstring file = ReadArgument(c, L"File");
        const std::wstring attributes = ReadArgument(c, L"Attributes");
        if (!RequireAbsolutePath(c, L"TazzleTextReplace", L"File", file)) return 1;
        // A declared secret is hidden also in the form the bits gave it.
        std::vector<std::wstring> adaptedSecrets;
        if (auto* secrets = dynamic_cast<ISecretValues*>(&c))
            if (const auto values = secrets->GetSecretValues())
                for (const std::wstring& value : *values)
                    if (!value.empty()) adaptedSecrets.push_back(adaptReplacement(value, bits));
        return replaceFile(c, file, pairs, attributes, true, debug, std::move(adaptedSecrets)) ? 0 : 1;
    } catch (...) {
        LogError(c, L"TazzleTextReplace crashed");
        return 1;
    }
}

}  // namespace

std::wstring EscapeNonAlpha(const std::wstring& text) {
    std::wstring escaped;
    escaped.reserve(text.size() * 2);
    for (const wchar_t ch : text) {
        const bool plain = (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z');
        if (!plain) escaped += L'\\';
        escaped += ch;
    }
    return escaped;
}

std::wstring UnEscapeNonAlpha(const std::wstring& text) {
    std::wstring plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size()) ++i;
        else if (text[i] == L'\\') continue;
        plain += text[i];
    }
    return plain;
}

bool ReplaceFileVariables(IActionContext& context, const std::wstring& file, const std::wstring& pairs,
                          const std::wstring& attributes, bool escaped, bool debug) {
    return replaceFile(context, file, pairs, attributes, escaped, debug, {});
}

}  // namespace sketto

extern "C" std::int32_t TazzleTextReplace(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"TazzleTextReplace", context, sketto::tazzleTextReplace);
}
