// AgentProtocolBench.cpp — marshalling the messages the executor sends for one action (the
// action request with the engine's environment, and the replies to the agent's context calls)
// by AgentProtocol::marshalToString, beside the marshalling it replaced (each number through
// std::to_wstring, each piece appended to a growing text; kept here as the reference), and the
// host texts of a request (its environment entries) by encodeHostText beside the UTF-8 round trip
// it replaced for ASCII. Both sides marshal the same lists per pass; results are checked equal.
#include "AgentProtocol.h"

#include <platform/Utf8.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using AgentProtocol::Message;

std::wstring marshalWithToWstring(const Message& message) {
    std::wstring text = std::to_wstring(message.size());
    for (const auto& element : message) text += L' ' + std::to_wstring(AgentProtocol::utf16Length(element));
    for (const auto& element : message) text += L' ' + element;
    return text;
}

std::wstring encodeByRoundTrip(const std::string& bytes) {
    std::wstring text = platform::fromUtf8(bytes);
    if ((text.empty() || text[0] != L'\u0001') && platform::toUtf8(text) == bytes) return text;
    return AgentProtocol::encodeHostText(bytes);  // not reached for the texts below
}

std::vector<std::string> environmentEntries() {
    std::vector<std::string> entries = {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                        "HOME=/root", "LANG=C.UTF-8", "ZAVREL_SYSTEM_ROOT=/tmp/zavrel/system"};
    for (int i = 0; entries.size() < 48; ++i)
        entries.push_back("VARIABLE_" + std::to_string(i) + "=value of the variable number " + std::to_string(i));
    return entries;
}

// One action's messages: the request (fixed elements, then the environment) and six replies.
std::vector<Message> actionMessages() {
    Message request = {AgentProtocol::kActionRequest, L"InstallDUBundle", L"native", L"Sketto.dll", L"InstallDUBundle",
                       L"/tmp/zavrel/system/drives/c/Packages/Payload", L"C:\\Packages\\Payload\\dunit\\du0017\\",
                       L"C:\\Packages\\Payload\\zavrel\\", L"C:\\Packages\\Payload\\dunit\\du0017\\actions\\"};
    for (const auto& entry : environmentEntries()) request.push_back(AgentProtocol::encodeHostText(entry));
    std::vector<Message> messages = {request};
    for (int i = 0; i < 6; ++i)
        messages.push_back({AgentProtocol::kActionContextReturn, AgentProtocol::kReturnWstring,
                            L"C:\\Packages\\Payload\\dunit\\du0017\\payload.msi"});
    return messages;
}

template <class Marshal>
void marshalAll(benchmark::State& state, Marshal marshal) {
    const auto messages = actionMessages();
    for (const auto& message : messages) {
        if (marshal(message) != marshalWithToWstring(message)) {
            state.SkipWithError("the marshalled texts differ");
            return;
        }
    }
    for (auto _ : state) {
        for (const auto& message : messages) {
            std::wstring text = marshal(message);
            benchmark::DoNotOptimize(text);
        }
    }
}

void BM_MarshalActionMessagesWithToWstring(benchmark::State& state) { marshalAll(state, marshalWithToWstring); }
BENCHMARK(BM_MarshalActionMessagesWithToWstring);

void BM_MarshalActionMessages(benchmark::State& state) {
    marshalAll(state, [](const Message& message) { return AgentProtocol::marshalToString(message); });
}
BENCHMARK(BM_MarshalActionMessages);

template <class Encode>
void encodeAll(benchmark::State& state, Encode encode) {
    const auto entries = environmentEntries();
    for (const auto& entry : entries) {
        if (encode(entry) != encodeByRoundTrip(entry)) {
            state.SkipWithError("the encoded texts differ");
            return;
        }
    }
    for (auto _ : state) {
        for (const auto& entry : entries) {
            std::wstring text = encode(entry);
            benchmark::DoNotOptimize(text);
        }
    }
}

void BM_EncodeEnvironmentByRoundTrip(benchmark::State& state) { encodeAll(state, encodeByRoundTrip); }
BENCHMARK(BM_EncodeEnvironmentByRoundTrip);

void BM_EncodeEnvironment(benchmark::State& state) {
    encodeAll(state, [](const std::string& entry) { return AgentProtocol::encodeHostText(entry); });
}
BENCHMARK(BM_EncodeEnvironment);

}  // namespace
