// Utf8Bench.cpp — the UTF-8 form of the wide texts an engine writes for each action (log lines,
// agent messages), by platform::toUtf8 beside the C library's iconv. Both convert the same texts
// per pass, and the results are checked equal before timing.
#include <platform/Utf8.h>

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace {

// The reference: the C library's converter (iconv from the wide character set to UTF-8), one
// descriptor opened once and reset before each text, the output sized for the worst case.
class IconvToUtf8 {
public:
    IconvToUtf8() : descriptor_(iconv_open("UTF-8", "WCHAR_T")) {}
    ~IconvToUtf8() {
        if (ready()) iconv_close(descriptor_);
    }
    IconvToUtf8(const IconvToUtf8&) = delete;
    IconvToUtf8& operator=(const IconvToUtf8&) = delete;

    bool ready() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

    std::string operator()(std::wstring_view text) {
        std::string out(text.size() * 4, '\0');
        char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
        std::size_t inLeft = text.size() * sizeof(wchar_t);
        char* at = out.data();
        std::size_t outLeft = out.size();
        iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(descriptor_, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1)) return {};
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t descriptor_;
};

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
    IconvToUtf8 reference;
    if (!reference.ready()) {
        state.SkipWithError("no iconv converter from WCHAR_T to UTF-8");
        return;
    }
    for (const auto& text : texts) {
        if (convert(text) != reference(text)) {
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

void BM_ToUtf8Iconv(benchmark::State& state) {
    IconvToUtf8 iconvConverter;
    convertAll(state, [&iconvConverter](std::wstring_view text) { return iconvConverter(text); });
}
BENCHMARK(BM_ToUtf8Iconv);

void BM_ToUtf8(benchmark::State& state) {
    convertAll(state, [](std::wstring_view text) { return platform::toUtf8(text); });
}
BENCHMARK(BM_ToUtf8);

}  // namespace
