// SAssert.cpp — assertion reports. This build has no logger: a report reaches only the
// observer the library's own tests install, and ShouldAssert answers false without one.
#include <corvak/SAssert.h>

#include "AssertObserver.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace CORVAK_NAMESPACE {

namespace {

struct ObserverSlot {
    std::mutex lock;
    std::function<void(const std::string&)> observer;
};

ObserverSlot& slot() {
    static ObserverSlot instance;
    return instance;
}

// Decimal text without std::to_string, whose helpers would leave the library as exports.
std::string decimal(int value) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", value);
    return std::string(digits, static_cast<std::size_t>(n));
}

std::string utf8Of(const char16_t* text) {
    std::string out;
    for (const char16_t* p = text; p != nullptr && *p != 0; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

void report(const char* sourceFile, int line, const char* expression, const std::string& message) noexcept try {
    ObserverSlot& s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.observer)
        return;
    s.observer("assert failure: (" + std::string(sourceFile ? sourceFile : "") + ":" + decimal(line) + "). (" +
               std::string(expression ? expression : "") + " : " + message + ").");
} catch (...) {
    // A report never throws; one that cannot be formatted is dropped.
}

} // namespace

void setAssertObserver(std::function<void(const std::string&)> observer) {
    ObserverSlot& s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    s.observer = std::move(observer);
}

bool ShouldAssert() noexcept {
    ObserverSlot& s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<bool>(s.observer);
}

void SAssert(const char* sourceFile, int line, const char* expression) noexcept {
    report(sourceFile, line, expression, "no message");
}

void SAssert(const char* sourceFile, int line, const char* expression, const char* message) noexcept {
    report(sourceFile, line, expression, message ? message : "");
}

void SAssert(const char* sourceFile, int line, const char* expression, const char16_t* message) noexcept {
    std::string text;
    try {
        text = utf8Of(message);
    } catch (...) {
        return;
    }
    report(sourceFile, line, expression, text);
}

} // namespace CORVAK_NAMESPACE
