// IncludeRules.h — the include rules of the tree: which unit (a module, or a folder of the
// engine core) may include which, read from the table of docs/structure.md, and a check of every
// #include of the production sources against them.
//
// A source file belongs to the unit whose folder is the longest prefix of its path. An included
// name is resolved as the compiler would: beside the including file, then below every module's
// include/ and src/ folder (or public header folder of another name); a name found nowhere
// (the standard library, POCO, generated headers) is not checked. An include within one unit is always allowed; across units it is allowed when
// the table leads from the including unit to the included one, directly or through other units.
// The table itself must have no cycle, so no pair of units can include each other.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace structure {

struct Unit {
    std::string name;
    std::vector<std::string> folders;  // relative to the tree, '/'-separated, no trailing '/'
    std::set<std::string> mayInclude;  // unit names
};

struct Rules {
    std::vector<Unit> units;
};

/// Reads the rules table: rows of "| unit | folders | may include |" whose cells list
/// back-quoted names. Throws std::runtime_error with the line when a row is malformed or names
/// an unknown unit.
Rules readRules(const std::filesystem::path& markdownFile);

/// A cycle in the table, as "a -> b -> a"; empty when there is none.
std::string findCycle(const Rules& rules);

/// Every include of the .h/.cpp files below the units' folders that the rules do not allow, one
/// line each: "<file>:<line>: <include text> (<unit> may not include <unit>)".
std::vector<std::string> checkTree(const std::filesystem::path& tree, const Rules& rules);

}  // namespace structure
