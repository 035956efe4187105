/*
 * Reads and changes process environment variables as UTF-8, fetches version texts from module
 * resources, and orders two version texts. PutEnv looks at the present value through GetEnv first,
 * so an assignment that changes nothing never reaches the C library. CompareVersions cuts both
 * texts into parts and compares them as numbers from left to right, the count of parts deciding a
 * tie.
 */
#include <corvak/SEnv.h>
#include <corvak/SResManager.h>

#include "LibAssert.h"
#include "WideText.h"

#include <platform/ResourceModule.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace CORVAK_NAMESPACE {

namespace {
using detail::u16Of;
using detail::utf8Of;
using detail::wcharOfUtf8;
} // namespace

// An unset variable and one set to nothing both come back as an empty string, so callers can't
// tell them apart.
SWCharString SEnv::GetEnv(const SWCharString& name) {
    const std::string key = utf8Of(name);
    if (key.empty())
        return {};
    const char* value = std::getenv(key.c_str());
    return value == nullptr ? SWCharString() : wcharOfUtf8(value);
}

bool SEnv::PutEnv(const SWCharString& assignment) {
    const std::u16string text = u16Of(assignment);
    if (text.empty())
        return true;
    // "A=b=c" splits at the first equals sign into "A" and "b=c". Without any sign the whole text
    // is the name and the value is empty, which asks for removal.
    const auto eq = text.find(u'=');
    const SWCharString name = detail::wcharOf(text.substr(0, eq));
    const SWCharString value = eq == std::u16string::npos ? SWCharString() : detail::wcharOf(text.substr(eq + 1));
    if (GetEnv(name) == value)
        return true;
    const std::string key = utf8Of(name);
    if (key.empty())
        return false;
    if (value.isEmpty())
        return unsetenv(key.c_str()) == 0;
    return setenv(key.c_str(), utf8Of(value).c_str(), 1) == 0;
}

bool SVersion::GetVersion(HINSTANCE module, SWCharString& version) {
    version = SResManager::LoadFileInfo(detail::wcharOfAscii("FileVersion"), module);
    return !version.isEmpty();
}

bool SVersion::GetResourceVersion(HINSTANCE module, SWCharString& version) {
    version = SResManager::LoadFileInfo(detail::wcharOfAscii("ResourceVersion"), module);
    return !version.isEmpty();
}

bool SVersion::GetVersion(SWCharString& version) { return GetVersion(nullptr, version); }

namespace {

// Runs of separators give no empty parts: "1, 2..3" yields "1", "2" and "3".
std::vector<std::u16string> versionParts(const std::u16string& text) {
    std::vector<std::u16string> parts;
    std::u16string word;
    for (const char16_t c : text) {
        if (c == u' ' || c == u'\t' || c == u'.' || c == u',') {
            if (!word.empty())
                parts.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty())
        parts.push_back(word);
    return parts;
}

bool versionNumber(const std::u16string& part, int32_t& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < part.size() && part[i] == u'-') {
        negative = true;
        ++i;
    }
    if (i == part.size())
        return false;
    int64_t v = 0;
    for (; i < part.size(); ++i) {
        if (part[i] < u'0' || part[i] > u'9')
            return false;
        v = v * 10 + (part[i] - u'0');
        // Checking after each digit keeps v far from 64-bit overflow however long the part is. The
        // limit applies before the sign, so "-2147483648" is refused too.
        if (v > INT32_MAX)
            return false;
    }
    out = static_cast<int32_t>(negative ? -v : v);
    return true;
}

} // namespace

int SVersion::CompareVersions(const SWCharString& a, const SWCharString& b) {
    if (a == b)
        return 0;
    const auto pa = versionParts(u16Of(a));
    const auto pb = versionParts(u16Of(b));
    for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
        int32_t na = 0, nb = 0;
        const bool aOk = versionNumber(pa[i], na);
        const bool bOk = aOk && versionNumber(pb[i], nb);
        // A part that is no number counts as 0 on both sides: neither side wins on it.
        if (!aOk || !bOk) {
            if (ShouldAssert()) {
                const std::string message =
                    "Could not compare version strings \"" + utf8Of(a) + "\" and \"" + utf8Of(b) + "\"";
                SAssert(__FILE__, __LINE__, "false", message.c_str());
            }
            continue;
        }
        if (na != nb)
            return na < nb ? -1 : 1;
    }
    // Shared parts tied, so the longer text ranks higher: "1.2.0" comes after "1.2", while "1.10"
    // already beat "1.9" in the loop.
    if (pa.size() == pb.size())
        return 0;
    return pa.size() > pb.size() ? 1 : -1;
}

HMODULE GetLibraryModuleHandle() {
    return const_cast<void*>(platform::resources::moduleHandleOf(reinterpret_cast<const void*>(&GetLibraryModuleHandle)));
}

TDDUnitTests& TDDUnitTests::getSingleton() {
    // The object is never deleted, so it can still be used while other statics are being
    // destroyed.
    static TDDUnitTests* const instance = new TDDUnitTests;
    return *instance;
}

} // namespace CORVAK_NAMESPACE
