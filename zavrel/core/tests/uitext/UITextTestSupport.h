// UITextTestSupport.h — UI text files written below a temporary system root.
#pragma once

#include "../properties/PropsTestSupport.h"

#include <zavrel/shared/StringConversion.h>

#include <platform/Locale.h>

#include <ScopedEnvironmentVariable.h>

#include <string>
#include <utility>
#include <vector>

namespace uitexttest {

/// Poses as a system UI language for the test's lifetime.
class SystemLanguage : public testsupport::ScopedEnvironmentVariable {
public:
    explicit SystemLanguage(const char* locale) : ScopedEnvironmentVariable(platform::kUILanguageVariable, locale) {}
};

using Strings = std::vector<std::pair<std::string, std::string>>;

/// A well-formed UI text file for a language with the given strings.
inline std::string uitextXml(const std::string& language, const Strings& strings) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<uitext>\n  <language langcode=\"" + language +
                      "\"/>\n  <context>\n";
    for (const auto& [id, value] : strings) xml += "    <string id=\"" + id + "\" value=\"" + value + "\"/>\n";
    return xml + "  </context>\n</uitext>\n";
}

/// Writes a file given by its Windows path ("C:\..." only) below the system root.
inline void writeWindowsFile(const propstest::CapturedLog& log, const std::wstring& windowsPath, const std::string& bytes) {
    std::string relative = PocoWrapper::toNarrow(windowsPath.substr(3));
    for (char& c : relative) {
        if (c == '\\') c = '/';
    }
    testsupport::writeFile(log.root() / "drives/c" / relative, bytes);
}

}  // namespace uitexttest
