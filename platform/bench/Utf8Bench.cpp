// Utf8Bench.cpp — the UTF-8 form of the wide texts an engine writes for each action (log lines,
// agent messages), by platform::toUtf8 beside the character-by-character conversion it replaced
// (kept here as the reference). Both convert the same texts per pass, and the results are
// checked equal before timing.
#include <platform/Utf8.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The per-character conversion: a surrogate pair joins, any other non-scalar value becomes
// U+FFFD, each character is appended on its own.
std::string characterByCharacter(std::wstring_view text) {
    auto append = [](std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<char32_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const auto low = static_cast<char32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        append(out, c);
    }
    return out;
}

// The texts of one action as the log and the agent channel see them: mostly ASCII, one path
// with other characters.
std::vector<std::wstring> actionTexts() {
    return {
        L"S-Bank(0x5628DB323500)::setV create $os.memoryarchitecture with 64",
        L"Running action: InstallDUBundle (setup.core-4.0-core-nu) <0, 3, 17>",
        L"  Action source dir: C:\\Program Files\\Quenex Vormil\\Payload\\InstallData\\dunit\\setup.core-4.0-core-nu\\actions\\",
        L"Calling msiexec with: /i \"C:\\Packages\\Payload\\dunit\\payload.du0017-4.0-core-nu\\payload.msi\" /qn REBOOT=ReallySuppress",
        L"2 21 11 ACTION_CONTEXT_RETURN Return_void",
        L"Log file name: C:\\Users\\r\u00e9mi\\AppData\\Local\\Temp\\\u65e5\u672c\\payload.du0017.log",
    };
}

template <class Convert>
void convertAll(benchmark::State& state, Convert convert) {
    const auto texts = actionTexts();
    for (const auto& text : texts) {
        if (convert(text) != characterByCharacter(text)) {
            state.SkipWithError("the conversions differ");
            return;
        }
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& text : texts) {
            std::string utf8 = convert(text);
            bytes += utf8.size();
            benchmark::DoNotOptimize(utf8);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_ToUtf8CharacterByCharacter(benchmark::State& state) { convertAll(state, characterByCharacter); }
BENCHMARK(BM_ToUtf8CharacterByCharacter);

void BM_ToUtf8(benchmark::State& state) {
    convertAll(state, [](std::wstring_view text) { return platform::toUtf8(text); });
}
BENCHMARK(BM_ToUtf8);

}  // namespace
