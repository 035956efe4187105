// PortDraw.h — the random port draw of the port actions.
#pragma once

#include <optional>

namespace plenko {

/// One port drawn uniformly from [first, last] with the agent's reserved band taken out, from a
/// generator that the whole process shares and seeds once. Nothing when the range holds no
/// allowed port (first > last, or a range inside the band).
std::optional<int> DrawPort(int first, int last);

}  // namespace plenko
