// EvalConfig.cpp — the assign mask record.
#include <tralvo/EvalConfig.h>

namespace Tralvo400 {

EvalConfig::EvalConfig() = default;

}  // namespace Tralvo400
