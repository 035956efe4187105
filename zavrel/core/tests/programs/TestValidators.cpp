// TestValidators.cpp — a validator library for the tests, of both contracts: the validator
// entry "Validate" (and "ValidateInstallDir", the sample package's, which is the same keyed by
// its argument "InstallDir") and the old-style dispatch "ValidatorsDispatch". Both answer as a script
// says, so a test decides pass, fail, warning or an unknown code without building a library.
//
// The script is the file named by ZAVREL_TEST_VALIDATORS, read again on every call; one check
// per line, "#" starts a comment line:
//     <key> <answer> [<output>]
// key     — for "Validate" the value of its argument "Name"; for "ValidatorsDispatch" the
//           function name of the validator element;
// answer  — "pass" (0), "fail" (1, severity and message left to the defaults), "warning"
//           (1, severity "warn"), "block" (1, severity "block"), "crash" (3) or a decimal code;
//           a key the script does not name answers 7, a code neither contract knows;
// output  — the rest of the line: "Validate" hands it out as its first message argument (else
//           the value of its argument "Output", when set); "ValidatorsDispatch" writes it to the
//           validator's output with "{value}" replaced by the checking property's value and
//           "{args}" by the argument text (without an output, the argument text).
// Each call appends "<entry> <key>" to the file named by ZAVREL_TEST_VALIDATORS_RECORD, when set.
//
// The script is UTF-8. This file includes only the two contract headers so that other test
// libraries can compile it in.
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/validation/ValidatorResult.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#define TEST_VALIDATOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace testvalidators {

/// Wide text of UTF-8 bytes; an ill-formed sequence gives U+FFFD.
inline std::wstring widen(const std::string& bytes) {
    std::wstring text;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= bytes.size()) {
            text.push_back(extra == 0 ? static_cast<wchar_t>(lead) : L'\uFFFD');
            ++i;
            continue;
        }
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        bool good = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            good = good && (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        text.push_back(good ? static_cast<wchar_t>(code) : L'\uFFFD');
        i += good ? extra + 1 : 1;
    }
    return text;
}

inline std::string narrow(const std::wstring& text) {
    std::string bytes;
    for (const wchar_t wide : text) {
        const auto c = static_cast<char32_t>(wide);
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return bytes;
}

struct ScriptLine {
    bool found = false;
    std::string answer;
    std::wstring output;
};

inline ScriptLine lookup(const std::wstring& key) {
    ScriptLine line;
    const char* script = std::getenv("ZAVREL_TEST_VALIDATORS");
    if (script == nullptr) return line;
    std::ifstream in(script);
    const std::string wanted = narrow(key);
    for (std::string text; std::getline(in, text);) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        std::string name;
        std::string answer;
        fields >> name >> answer;
        if (name != wanted) continue;
        std::string rest;
        std::getline(fields >> std::ws, rest);
        line.found = true;
        line.answer = answer;
        line.output = widen(rest);
        return line;
    }
    return line;
}

inline void record(const std::string& entry, const std::wstring& key) {
    if (const char* file = std::getenv("ZAVREL_TEST_VALIDATORS_RECORD"))
        std::ofstream(file, std::ios::app) << entry << ' ' << narrow(key) << '\n';
}

/// The code an answer stands for.
inline int codeOf(const ScriptLine& line) {
    if (!line.found) return 7;
    if (line.answer == "pass") return 0;
    if (line.answer == "fail" || line.answer == "warning" || line.answer == "block") return 1;
    if (line.answer == "crash") return 3;
    try {
        return std::stoi(line.answer);
    } catch (...) {
        return 7;
    }
}

inline void replaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace testvalidators

namespace testvalidators {

// Answers as the script says for the key that the argument `keyArgument` holds.
inline ValidatorResult validateBy(const std::shared_ptr<IValidatorContext>& context, const wchar_t* keyArgument,
                                  const char* entry) {
    ValidatorResult result;
    try {
        const std::wstring key = *context->GetArgument(keyArgument);
        record(entry, key);
        const ScriptLine line = lookup(key);
        result.code = codeOf(line);
        if (line.answer == "warning") result.severity = L"warn";
        if (line.answer == "block") result.severity = L"block";
        std::wstring output = line.output;
        if (output.empty()) output = *context->GetArgument(L"Output");
        if (!output.empty()) result.messageArguments.push_back(output);
    } catch (...) {
        result.code = 1;
        result.severity = L"block";
        result.message = std::wstring(L"TestValidators: ") + std::wstring(entry, entry + std::char_traits<char>::length(entry)) +
                         L" threw";
    }
    return result;
}

}  // namespace testvalidators

TEST_VALIDATOR_EXPORT ValidatorResult Validate(std::shared_ptr<IValidatorContext> context) {
    return testvalidators::validateBy(context, L"Name", "Validate");
}

TEST_VALIDATOR_EXPORT ValidatorResult ValidateInstallDir(std::shared_ptr<IValidatorContext> context) {
    return testvalidators::validateBy(context, L"InstallDir", "ValidateInstallDir");
}

TEST_VALIDATOR_EXPORT int ValidatorsDispatch(const std::wstring& functionName, const std::wstring& checkingProperty,
                                             const std::wstring& arguments, std::shared_ptr<IPropertyProvider> provider,
                                             std::wstring* output) {
    using namespace testvalidators;
    try {
        record("ValidatorsDispatch", functionName);
        const ScriptLine line = lookup(functionName);
        std::wstring text = line.output.empty() ? arguments : line.output;
        replaceAll(text, L"{value}", provider ? provider->getValue(checkingProperty) : std::wstring());
        replaceAll(text, L"{args}", arguments);
        if (output != nullptr) *output = text;
        return codeOf(line);
    } catch (...) {
        return 3;
    }
}
