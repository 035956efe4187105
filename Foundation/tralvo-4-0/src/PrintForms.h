// PrintForms.h — pieces shared by the call-context print forms (internal).
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <string_view>

namespace Tralvo400::Context {
class ScopeInfo;
struct Step;
}  // namespace Tralvo400::Context

namespace Tralvo400::PrintForms {

/// Nothing for an empty map; else " " label "=(" key "=\"" value "\"", ... ")". Names and
/// values come from other processes and users: their control characters are escaped.
void named_map(std::ostream& os, std::string_view label, const std::map<std::string, std::string>& map);

/// The scope print form: [location ": "] "StackTrace[" depth "] T" ticks "-D" depths " / "
/// Show|Hide " " importance mark [" [" title "]"] [" Result=" result] Args Vars Settings
/// ["\nError=" error]. Texts escaped.
void scope(std::ostream& os, const Context::ScopeInfo& scope, bool show);

/// "ASYNC OUTGOING CALL " name, and " FROM [" step "]" when the calling step is not empty.
std::string async_outgoing_call_title(const std::string& name, const Context::Step& from);

}  // namespace Tralvo400::PrintForms
