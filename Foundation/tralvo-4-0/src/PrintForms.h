// PrintForms.h — pieces shared by the call-context print forms (internal).
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <string_view>

namespace Tralvo400::PrintForms {

/// Nothing for an empty map; else " " label "=(" key "=\"" value "\"", ... ")". Names and
/// values come from other processes and users: their control characters are escaped.
void named_map(std::ostream& os, std::string_view label, const std::map<std::string, std::string>& map);

}  // namespace Tralvo400::PrintForms
