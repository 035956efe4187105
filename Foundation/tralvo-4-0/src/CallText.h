// CallText.h — the text form of a Call that travels with a request and its reply (internal).
//
// The writer emits one record, {name=value;...}, strings in double quotes with inner quotes
// doubled, maps as [{key="..";value="..";}...]. The stream reader takes whitespace, unknown
// fields (a newer writer's) and expansions; the position reader scans the writer's own layout.
// Both read another process's text: neither recurses with the input, and unknown values are
// skipped to a fixed nesting depth only.
#pragma once

#include <tralvo/interceptors/Call.h>

#include <string>
#include <string_view>

namespace Tralvo400::CallText {

/// How deep an unknown value may nest before the stream reader gives up on the text.
inline constexpr int kMaxSkipDepth = 32;

/// The Call as one record.
std::string write(const Interceptors::Call& call);
void write(std::string& out, const Interceptors::Call& call);

/// True when `text` holds one Call record and nothing after it but whitespace; `call` is
/// replaced only then.
bool read_stream(std::string_view text, Interceptors::Call& call);

/// Fills `call` from a text in the writer's layout; true when every field was found. On false
/// `call` is left partly filled: read into a temporary.
bool read_position(std::string_view text, Interceptors::Call& call);

}  // namespace Tralvo400::CallText
