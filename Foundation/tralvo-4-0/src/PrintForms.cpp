#include "PrintForms.h"

#include "Echo.h"

namespace Tralvo400::PrintForms {

void named_map(std::ostream& os, std::string_view label, const std::map<std::string, std::string>& map) {
    if (map.empty()) return;
    os << ' ' << label << "=(";
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) os << ", ";
        first = false;
        os << Echo::escaped(key) << "=\"" << Echo::escaped(value) << '"';
    }
    os << ')';
}

}  // namespace Tralvo400::PrintForms
