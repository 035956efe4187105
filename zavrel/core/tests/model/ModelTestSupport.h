// ModelTestSupport.h — small helpers for the install model tests: seed texts, the source DU
// of DU elements and the death-test pattern of a failed assertion.
#pragma once

#include <zavrel/core/model/ISeedElement.h>
#include <zavrel/core/model/RevisionedID.h>

#include <memory>
#include <string>

namespace modeltest {

/// A present seed text.
inline InstallModel::SeedText Text(const wchar_t* text) { return std::make_shared<const std::wstring>(text); }

/// The source DU that DU elements of the tests carry.
inline std::shared_ptr<const RevisionedID> SourceDU() {
    static const auto sourceDU = std::make_shared<const RevisionedID>(L"app.du-4.0-core-nu,7");
    return sourceDU;
}

/// The death-test pattern of the fatal log line of a failed assertion of `expression`.
inline std::string AssertFailure(const std::string& expression) {
    std::string pattern = "Assert\\(";
    for (char c : expression) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    return pattern + "\\) failed in file ";
}

}  // namespace modeltest
