// AgentSettings.cpp — reads the wait settings; a missing, malformed or negative value keeps
// the default.
#include "AgentSettings.h"

#include <Poco/NumberParser.h>

#include <cstdlib>

namespace AgentSettings {
namespace {

int milliseconds(const char* variable, int defaultMs) {
    const char* text = std::getenv(variable);
    int value = 0;
    if (text == nullptr || !Poco::NumberParser::tryParse(text, value) || value < 0) return defaultMs;
    return value;
}

}  // namespace

int connectTimeoutMs() { return milliseconds("ZAVREL_AGENT_CONNECT_TIMEOUT_MS", 120000); }
int retryPauseMs() { return milliseconds("ZAVREL_AGENT_RETRY_PAUSE_MS", 30000); }
int handshakeTimeoutMs() { return milliseconds("ZAVREL_AGENT_HANDSHAKE_TIMEOUT_MS", 10000); }
int exitGraceMs() { return milliseconds("ZAVREL_AGENT_EXIT_GRACE_MS", 10000); }

}  // namespace AgentSettings
