// TraceText.h — substitution of trace parameters and the longest trace record, shared by the
// trace calls and the assertion reports. Internal.
#pragma once

#include <corvak/STrace.h>

#include <cstddef>

namespace CORVAK_NAMESPACE::detail {

// The longest record text in units; a longer one is cut to this length.
inline constexpr std::size_t kMaxTraceUnits = 64 * 1024;

// Replaces "%N" by the N-th non-empty parameter (values are inserted as data, never read
// again); "%N" without a parameter stays as written; "^^" is "^" and a single "^" is dropped.
SLibString substitute(const SLibString& format, const STraceParameter* const* parameters, std::size_t count);

// The text cut to kMaxTraceUnits.
SLibString cutToRecord(const SLibString& text);

} // namespace CORVAK_NAMESPACE::detail
