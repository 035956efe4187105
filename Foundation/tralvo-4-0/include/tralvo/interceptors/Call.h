// Call.h — the call context of a thread as it travels between processes.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/context/Step.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace Tralvo400::Interceptors {

struct TRALVO_API Call {
    using Map = std::map<std::string, std::string>;

    /// The major tick and depth.
    std::uint32_t tick = 0;
    std::uint32_t depth = 0;
    Context::Step root;
    Context::Step caller;
    Context::Step callee;
    Map vars;
    Map settings;
    std::string passport;

    /// Steps, maps and passport empty; tick and depth do not count.
    bool empty() const;
    /// "Call{Tick=.. Depth=.. Root=[..] Caller=[..] Callee=[..]" Vars, Settings "}".
    void print(std::ostream& os) const;
    bool operator==(const Call& other) const = default;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const Call& call);

/// Reads a call text by its keywords and hands out its passport; false (and `passport`
/// unchanged) when a keyword is missing or the text ends inside a value.
TRALVO_API bool decode_passport(const std::string& text, std::string& passport);

}  // namespace Tralvo400::Interceptors
