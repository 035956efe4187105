// Format.cpp — POCO's format on wide texts, and pointer texts.
#include <zavrel/core/util/Format.h>

#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace PocoWrapper {

// POCO's %s accepts only a std::string, so wide strings and raw character pointers are turned into
// one before formatting. Values of other types, numbers for instance, come back unchanged.
Poco::Any toPocoAny(const Poco::Any& value) {
    if (value.type() == typeid(std::wstring)) return toNarrow(Poco::AnyCast<std::wstring>(value));
    // The type comparison is exact: const wchar_t* and wchar_t* are different types inside an Any,
    // so each needs its own branch. A null pointer becomes an empty text.
    if (value.type() == typeid(const wchar_t*)) {
        const wchar_t* text = Poco::AnyCast<const wchar_t*>(value);
        return toNarrow(text != nullptr ? text : L"");
    }
    if (value.type() == typeid(const char*)) {
        const char* text = Poco::AnyCast<const char*>(value);
        return std::string(text != nullptr ? text : "");
    }
    if (value.type() == typeid(wchar_t*)) {
        const wchar_t* text = Poco::AnyCast<wchar_t*>(value);
        return toNarrow(text != nullptr ? text : L"");
    }
    if (value.type() == typeid(char*)) {
        const char* text = Poco::AnyCast<char*>(value);
        return std::string(text != nullptr ? text : "");
    }
    return value;
}

Poco::Any toPocoAny(const std::wstring& value) { return toNarrow(value); }
Poco::Any toPocoAny(const wchar_t* value) { return toNarrow(value != nullptr ? value : L""); }
Poco::Any toPocoAny(const char* value) { return std::string(value != nullptr ? value : ""); }

namespace {
// Formats in narrow text and widens the result. Arguments pass through toPocoAny first, so a wide
// string can fill %s.
std::wstring formatAll(const std::wstring& fmt, const std::vector<Poco::Any>& args) {
    std::vector<Poco::Any> prepared;
    prepared.reserve(args.size());
    for (const auto& arg : args) prepared.push_back(toPocoAny(arg));
    const std::string narrowFormat = toNarrow(fmt);
    std::string result;
    Poco::format(result, narrowFormat, prepared);
    // POCO writes "[ERRFMT]" where an argument does not fit its placeholder instead of
    // throwing; the callers rely on the mismatch being reported, so it is raised here.
    static const std::string kMismatchMark = "[ERRFMT]";
    // The mark counts as a mismatch only when neither the format nor a text argument brought it
    // in. A text given for %d puts it into the result and throws, while a file name containing
    // "[ERRFMT]" given for %s does not.
    if (result.find(kMismatchMark) != std::string::npos && narrowFormat.find(kMismatchMark) == std::string::npos) {
        bool markFromArgument = false;
        for (const auto& arg : prepared) {
            // Wide and pointer texts are already std::string here, so this one type test covers
            // them too.
            if (arg.type() == typeid(std::string) &&
                Poco::AnyCast<const std::string&>(arg).find(kMismatchMark) != std::string::npos)
                markFromArgument = true;
        }
        if (!markFromArgument)
            throw Poco::BadCastException("an argument does not fit its placeholder in the format", narrowFormat);
    }
    return toWide(result);
}

// On a mismatch, logs the error and returns the format with its placeholders unfilled. Other
// exception types still reach the caller.
std::wstring formatOrFallBack(const std::wstring& fmt, const std::vector<Poco::Any>& args) {
    try {
        return formatAll(fmt, args);
    } catch (const Poco::BadCastException& e) {
        InstallLog::Error(e.displayText());
        InstallLog::Error(e.message());
        return fmt;
    }
}
}  // namespace

// Calls formatAll directly, so with a single argument a mismatch is thrown to the caller; the
// overloads below log it and return the format.
std::wstring format(const std::wstring& fmt, const Poco::Any& a1) { return formatAll(fmt, {a1}); }

std::wstring format(const std::wstring& fmt, const Poco::Any& a1, const Poco::Any& a2) {
    return formatOrFallBack(fmt, {a1, a2});
}

std::wstring format(const std::wstring& fmt, const Poco::Any& a1, const Poco::Any& a2, const Poco::Any& a3,
                    const Poco::Any& a4) {
    return formatOrFallBack(fmt, {a1, a2, a3, a4});
}

}  // namespace PocoWrapper

// A null pointer gives an empty text, not "0x0".
std::string PointerToText(const void* pointer) {
    if (pointer == nullptr) return {};
    // Written as "0x" and the address in hex digits, as the installer's logs show pointers.
    char buffer[32];
    // The digits are upper case without leading zeros, for example 0x1A2B. A 64-bit address needs
    // at most 2 + 16 + 1 = 19 bytes, which fits the buffer.
    std::snprintf(buffer, sizeof buffer, "0x%" PRIXPTR, reinterpret_cast<std::uintptr_t>(pointer));
    return buffer;
}
