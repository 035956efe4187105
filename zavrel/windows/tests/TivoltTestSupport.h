// TivoltTestSupport.h — a logger that keeps its lines, and the engine's real action context.
#pragma once

#include <zavrel/core/sequence/ActionContexts.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/shared/ILogger.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tivolttest {

class RecordingLogger final : public ILogger {
public:
    void LogMessage(Severity severity, const std::wstring& message) override { lines.emplace_back(severity, message); }

    /// The messages without the date and time that LogMessage puts in front ("YYYY/MM/DD, hh:mm:ss: ").
    std::vector<std::wstring> texts() const {
        std::vector<std::wstring> out;
        for (const auto& line : lines) out.push_back(line.second.size() >= 22 ? line.second.substr(22) : line.second);
        return out;
    }
    bool anyContains(const std::wstring& piece) const {
        for (const auto& line : lines)
            if (line.second.find(piece) != std::wstring::npos) return true;
        return false;
    }

    std::vector<std::pair<Severity, std::wstring>> lines;
};

/// The engine's default action context over a map of arguments, logging to `logger`.
inline std::shared_ptr<IActionContext> makeContext(const std::shared_ptr<ILogger>& logger,
                                                   const std::map<std::wstring, std::wstring>& arguments = {}) {
    return CreateDefaultActionContext(nullptr, CreateMapArgProvider(arguments), logger, nullptr, L"test.scope", nullptr);
}

}  // namespace tivolttest
