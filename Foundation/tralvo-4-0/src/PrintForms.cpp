/*
 * Composes the texts that describe a scope and an asynchronous outgoing call. The scope form
 * writes its head straight to the stream and uses named_map for its three maps, while the call
 * title is built in a stream of its own and returned. Nothing is kept between calls.
 */
#include "PrintForms.h"

#include "Echo.h"

#include <tralvo/EventInfo.h>
#include <tralvo/context/ScopeInfo.h>
#include <tralvo/context/Step.h>

#include <sstream>

namespace Tralvo400::PrintForms {

void named_map(std::ostream& os, std::string_view label, const std::map<std::string, std::string>& map) {
    if (map.empty()) return;
    // The leading blank lets several maps follow one another without separators: label Vars with
    // a=1 and b=2 gives ` Vars=(a="1", b="2")`, and an empty map leaves no gap.
    os << ' ' << label << "=(";
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) os << ", ";
        first = false;
        os << Echo::escaped(key) << "=\"" << Echo::escaped(value) << '"';
    }
    os << ')';
}

void scope(std::ostream& os, const Context::ScopeInfo& scope, bool show) {
    const EventInfo* event = scope.event_info();
    // One known part of the position is enough to print it; a scope without an event skips it and
    // shows the importance text for -1 below.
    if (event != nullptr && (event->at().file != nullptr || event->at().func != nullptr || event->at().unit != nullptr)) {
        event->at().print(os);
        os << ": ";
    }
    os << "StackTrace[" << scope.depth() << "] T" << scope.major_tick() << '.' << scope.minor_tick() << "-D"
       << scope.major_depth() << '.' << scope.minor_depth() << " / " << (show ? "Show" : "Hide") << ' '
       << imp_text(event != nullptr ? static_cast<std::int32_t>(event->importance()) : -1);
    if (!scope.title().empty()) os << " [" << Echo::escaped(scope.title()) << ']';
    if (!scope.scope_result().empty()) os << " Result=" << Echo::escaped(scope.scope_result());
    named_map(os, "Args", scope.scope_args());
    named_map(os, "Vars", scope.scope_vars());
    named_map(os, "Settings", scope.scope_settings());
    if (!scope.scope_error().empty()) os << "\nError=" << Echo::escaped(scope.scope_error());
}

std::string async_outgoing_call_title(const std::string& name, const Context::Step& from) {
    std::ostringstream os;
    os << "ASYNC OUTGOING CALL " << Echo::escaped(name);
    if (!from.empty()) os << " FROM [" << from << ']';
    return os.str();
}

}  // namespace Tralvo400::PrintForms
