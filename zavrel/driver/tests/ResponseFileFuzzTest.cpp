// ResponseFileFuzzTest.cpp — mutated response files (bytes flipped, line ends, NULs, byte order
// marks, broken UTF-8 and UTF-16, the whole text re-encoded, lines and files around the limits)
// are read or refused, never anything else. A file that is read gives names and values that a
// written file gives back unchanged; a refused one raises the reader's own exceptions. Each case
// runs in a child process (FuzzChild.h): a crash, a sanitizer report, a failed assertion or a
// hang fails the test with the case's seed, its input kept in the temporary folder. Runs for
// ZAVREL_FUZZ_SECONDS (default 3) from ZAVREL_FUZZ_SEED (FuzzBudget.h).
#include <zavrel/driver/ResponseFilePropertyParser.h>
#include <zavrel/driver/ResponseFiles.h>

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/Property.h>

#include <FuzzChild.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kBase =
    "### Where the server listens\r\nServerName=reports.example\r\n\r\nServerPort=6400\r\n\r\n"
    "InstallDir=C:\\Program Files\\Quenex Vormil\\Reports\\\r\nStadt=M\xc3\xbcnchen \xe6\x9d\xb1\xe4\xba\xac\r\n"
    "AdminPassword=********\r\n a = b = c \r\n### Available features\r\n### ------------------\r\nfeatures=core,server";

const std::string kPieces[] = {"\r",           "\n",         "\r\n",     "=",           std::string(1, '\0'),
                               "\xEF\xBB\xBF", "\xFF\xFE",   "\xFE\xFF", "\xC3",        "\xED\xA0\x80",
                               "\xF4\x90\x80\x80", "\xC0\xBD", "\xFF",     "********",    "#",
                               "\xE6\x9D\xB1", "\t",         " ",        std::string("\xFF\xFE\0\0", 4)};

// The UTF-16 form of a text taken byte by byte (every byte one unit), in either byte order.
std::string asUtf16(const std::string& text, bool bigEndian, bool withMark) {
    std::string bytes = withMark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char c : text) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

std::string mutated(std::mt19937_64& random) {
    using namespace ResponseFileLimits;
    std::string text = kBase;
    const int steps = 1 + static_cast<int>(random() % 5);
    for (int i = 0; i < steps; ++i) {
        const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 8) {
            case 0:
                if (at < text.size()) text[at] = static_cast<char>(random());
                break;
            case 1: text.insert(at, kPieces[random() % std::size(kPieces)]); break;
            case 2: text.erase(at, random() % 16); break;
            case 3: text.insert(at, text.substr(at, random() % 64)); break;
            case 4: {
                // A line around the line limit, or a name around the name limit.
                const std::size_t near = random() % 2 ? kMaxLineBytes : kMaxNameBytes;
                const std::size_t length = near - 2 + random() % 4;
                text.insert(at, "\n" + std::string(length, static_cast<char>('a' + random() % 26)) + "\n");
                break;
            }
            case 5: {
                // Many lines, distinct names or not.
                const std::size_t lines = random() % 6000;
                const bool distinct = random() % 2 == 0;
                std::string block;
                for (std::size_t n = 0; n < lines; ++n) block += "P" + std::to_string(distinct ? n : 0) + "=v\n";
                text.insert(at, block);
                break;
            }
            case 6: text = asUtf16(text, random() % 2 == 0, random() % 4 != 0); break;
            default:
                // A surrogate half, alone or paired, in UTF-16 text.
                if (text.size() > 2 && (text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0)) {
                    const std::size_t even = 2 + (at / 2) * 2;
                    text.insert(std::min(even, text.size() - text.size() % 2), std::string(random() % 2 ? "\x00\xD8" : "\x00\xDC", 2));
                }
                break;
        }
    }
    return text;
}

// Reads the file of the case; a file that is read must write back and read again unchanged.
void runCase(const fs::path& drive, std::uint64_t caseSeed) {
    std::mt19937_64 random(caseSeed);
    testsupport::writeFile(drive / "r.txt", mutated(random));
    std::shared_ptr<IPropertyBank> bank;
    try {
        // Both ways with bytes that are not UTF-8: response files refuse them, setup.ini files replace them.
        ResponseFilePropertyParser reader(L"C:\\r.txt", caseSeed % 2 == 0 ? NonUtf8Text::Refuse : NonUtf8Text::Replace);
        reader.Parse();
        bank = reader.GetPropertyBank();
    } catch (const ResponseFileFormatException&) {
        return;
    } catch (const ResponseFileReadException&) {
        return;
    }
    const auto ids = bank->getPropertyIds();
    for (const auto& id : *ids) {
        const auto property = bank->getProperty(id);
        const std::wstring name = property->GetId();
        const std::wstring value = property->GetValue();
        if (name.empty() || name.find_first_of(std::wstring(L"=\r\n\0", 4)) != std::wstring::npos ||
            value.find_first_of(std::wstring(L"\r\n\0", 3)) != std::wstring::npos) {
            std::fprintf(stderr, "a property that no line can carry was read\n");
            std::abort();
        }
    }
    if (!WritePropertyFile(L"C:\\again.txt", bank)) {
        std::fprintf(stderr, "what was read could not be written\n");
        std::abort();
    }
    ResponseFilePropertyParser again(L"C:\\again.txt");
    again.Parse();
    const auto reread = again.GetPropertyBank();
    if (*reread->getPropertyIds() != *ids) {
        std::fprintf(stderr, "the written file reads back other names\n");
        std::abort();
    }
    for (const auto& id : *ids)
        if (reread->getValue(id) != bank->getValue(id)) {
            std::fprintf(stderr, "the written file reads back another value\n");
            std::abort();
        }
}

}  // namespace

TEST(ResponseFileFuzzTest, MutatedResponseFilesAreReadOrRefused) {
    testsupport::TempSystemRoot root;
    const fs::path drive = root.path() / "drives/c";
    fs::create_directories(drive);
    testsupport::FuzzBudget budget;
    std::uint64_t cases = 0;
    const auto failure = testsupport::runFuzzCases(
        budget, root.path(), [&](std::uint64_t caseSeed) { runCase(drive, caseSeed); }, cases);
    if (failure) {
        std::mt19937_64 random(failure->caseSeed);
        const fs::path kept = fs::temp_directory_path() / ("zavrel-response-fuzz-" + std::to_string(failure->caseSeed) + ".txt");
        testsupport::writeFile(kept, mutated(random));
        FAIL() << "case seed " << failure->caseSeed << " (input kept in " << kept << "), status " << failure->status
               << ":\n" << failure->errors;
    }
    RecordProperty("cases", static_cast<int>(cases));
}
