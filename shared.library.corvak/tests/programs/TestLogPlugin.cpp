// TestLogPlugin.cpp — a logger plug-in for the logger's tests. It writes every call it gets
// into a journal that the tests read through the extra export TestJournal. Variants: without
// GetDLLVersion (PLUGIN_WITHOUT_VERSION), with a failing Initialize (PLUGIN_FAILS_INIT).
#include <cstdlib>
#include <cstring>
#include <string>

// Implements a loadable plug-in that records how it is called: Initialize, Terminate, Trace, Log
// and FreeString each append a line to one shared journal string, which TestJournal hands out.
// GetParam and GetParamList answer with fixed values and leave no entry. The strings they return
// are allocated with malloc, and FreeString is the matching release.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Built on first use and kept while the library stays loaded. Terminate does not clear it, so
// entries of repeated starts accumulate.
std::string& journal() {
    static std::string text;
    return text;
}

std::string utf8(const char16_t* text) {
    std::string out;
    for (const char16_t* p = text; p != nullptr && *p != 0; ++p)
        out += *p < 128 ? static_cast<char>(*p) : '?';
    return out;
}

char16_t* copy(const char* text) {
    const std::size_t n = std::strlen(text);
    auto* out = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
    // The bound is inclusive so that the terminating zero is copied too; hence the n + 1 units
    // above.
    for (std::size_t i = 0; i <= n; ++i)
        out[i] = static_cast<char16_t>(text[i]);
    return out;
}

} // namespace

PLUGIN_EXPORT int Initialize(const char16_t* optionLine) {
    journal() += std::string("Initialize[") + PLUGIN_TAG + "] " + utf8(optionLine) + "\n";
#if defined(PLUGIN_FAILS_INIT)
    return 1;
#else
    return 0;
#endif
}

PLUGIN_EXPORT void Terminate() { journal() += "Terminate\n"; }

PLUGIN_EXPORT int Trace(int level, const char16_t* text) {
    journal() += "Trace " + std::to_string(level) + " " + utf8(text) + "\n";
    return 0;
}

PLUGIN_EXPORT int Log(int level, int category, unsigned long messageId, unsigned int count, const char16_t** texts) {
    // The suffix " null" tells a null array apart from an array with a count of zero.
    std::string line = "Log " + std::to_string(level) + " " + std::to_string(category) + " " +
                       std::to_string(messageId) + " " + std::to_string(count) + (texts == nullptr ? " null" : "");
    for (unsigned i = 0; texts != nullptr && i < count; ++i)
        line += " " + utf8(texts[i]);
    journal() += line + "\n";
    return 0;
}

PLUGIN_EXPORT int GetParam(const char16_t* name, char16_t** value) {
    const std::string n = utf8(name);
    if (n != "alpha" && n != "beta")
        return 2;
    *value = copy(n == "alpha" ? "va" : "vb");
    return 0;
}

PLUGIN_EXPORT int GetParamList(char16_t** names) {
    *names = copy("alpha,,beta");
    return 0;
}

PLUGIN_EXPORT void FreeString(char16_t* text) {
    journal() += "FreeString\n";
    std::free(text);
}

#if !defined(PLUGIN_WITHOUT_VERSION)
PLUGIN_EXPORT unsigned long GetDLLVersion() { return 0x00050000ul; }
#endif

// The pointer refers to the live journal, so a later call that appends may invalidate it; copy the
// text first.
PLUGIN_EXPORT const char* TestJournal() { return journal().c_str(); }
