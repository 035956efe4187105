// IncludeRules.cpp — reading the include rules and checking the tree against them.
#include "IncludeRules.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace structure {
namespace {

// Turns a Markdown table into a graph of units and tests source files against it. readRules splits
// the rows with cells and quotedNames and links the units by name; findCycle searches that graph
// for a loop. checkTree finds the #include lines with parseInclude, resolves each name to a file,
// maps both ends to units through unitOf and looks the pair up in the sets computed by reachable.
// Both graph walks look names up with at(), so they rely on readRules having rejected unknown
// names.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    // Starts behind the leading bar. Text after the last bar is dropped, so "| `a` | `b` | |"
    // gives three cells, the third one empty.
    std::size_t at = 1;
    while (at < row.size()) {
        const auto bar = row.find('|', at);
        if (bar == std::string::npos) break;
        out.push_back(trim(row.substr(at, bar - at)));
        at = bar + 1;
    }
    return out;
}

std::vector<std::string> quotedNames(const std::string& cell) {
    std::vector<std::string> names;
    for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
        const auto close = cell.find('`', open + 1);
        // A back quote without a partner ends the scan; the names found before it are kept.
        if (close == std::string::npos) break;
        names.push_back(cell.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return names;
}

const Unit* unitOf(const Rules& rules, const std::string& relative) {
    const Unit* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& unit : rules.units) {
        for (const auto& folder : unit.folders) {
            // The '/' after the prefix must match as well: folder "src/core" owns "src/core/a.cpp"
            // but not "src/corelib/a.cpp".
            const bool inside = relative.size() > folder.size() && relative.compare(0, folder.size(), folder) == 0 &&
                                relative[folder.size()] == '/';
            // The longest folder wins, so a nested unit takes its files from the enclosing one.
            // With equal folders the earlier table row keeps the file.
            if (inside && folder.size() > bestLength) {
                best = &unit;
                bestLength = folder.size();
            }
        }
    }
    return best;
}

// The units reachable from `from` through the table, `from` excluded.
std::set<std::string> reachable(const Rules& rules, const std::string& from) {
    std::map<std::string, const Unit*> byName;
    for (const auto& unit : rules.units) byName[unit.name] = &unit;
    std::set<std::string> seen;
    std::vector<std::string> pending{from};
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        // A name is queued just when it is first seen, so the walk ends even if the table has a
        // cycle.
        for (const auto& next : byName.at(name)->mayInclude)
            if (seen.insert(next).second) pending.push_back(next);
    }
    return seen;
}

// "#include <name>" or "#include "name"", blanks allowed around '#'.
bool parseInclude(const std::string& line, char& quote, std::string& name) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
    at = line.find_first_not_of(" \t", at + 7);
    // Rejects "#include MACRO" and also "#include_next", whose '_' follows the seven matched
    // letters.
    if (at == std::string::npos || (line[at] != '<' && line[at] != '"')) return false;
    quote = line[at];
    const auto close = line.find(quote == '<' ? '>' : '"', at + 1);
    if (close == std::string::npos) return false;
    name = line.substr(at + 1, close - at - 1);
    return true;
}

std::string relativeText(const fs::path& path, const fs::path& tree) {
    return path.lexically_normal().lexically_relative(tree).generic_string();
}

}  // namespace

Rules readRules(const fs::path& markdownFile) {
    std::ifstream in(markdownFile);
    if (!in) throw std::runtime_error("cannot read " + markdownFile.string());
    Rules rules;
    // Line number and target names of each row, at the same index as its unit in rules.units. They
    // are resolved after the loop because a row may name a unit that is declared further down.
    std::vector<std::pair<int, std::vector<std::string>>> edges;
    std::string line;
    int number = 0;
    bool inTable = false;
    while (std::getline(in, line)) {
        ++number;
        // The header must begin with exactly this text. Other tables in the document are skipped,
        // while a second table with the same header adds its rows to the same rules.
        if (line.rfind("| unit |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.rfind("|---", 0) == 0) continue;
        if (line.rfind("|", 0) != 0) {
            inTable = false;
            continue;
        }
        const auto row = cells(line);
        const auto name = row.empty() ? std::vector<std::string>{} : quotedNames(row[0]);
        if (row.size() != 3 || name.size() != 1)
            throw std::runtime_error(markdownFile.string() + ":" + std::to_string(number) + ": malformed row");
        Unit unit{name[0], quotedNames(row[1]), {}};
        // unitOf expects a '/' right behind the folder's text, so a trailing one left here would
        // keep the folder from matching.
        for (auto& folder : unit.folders)
            while (!folder.empty() && folder.back() == '/') folder.pop_back();
        edges.emplace_back(number, quotedNames(row[2]));
        rules.units.push_back(std::move(unit));
    }
    std::set<std::string> known;
    for (const auto& unit : rules.units) known.insert(unit.name);
    for (std::size_t i = 0; i < rules.units.size(); ++i) {
        for (const auto& target : edges[i].second) {
            if (!known.count(target))
                throw std::runtime_error(markdownFile.string() + ":" + std::to_string(edges[i].first) +
                                         ": unknown unit `" + target + "`");
            rules.units[i].mayInclude.insert(target);
        }
    }
    // Without this an empty rule set would make checkTree visit no files and report success.
    if (rules.units.empty()) throw std::runtime_error(markdownFile.string() + ": no rules table");
    return rules;
}

// Depth-first search that keeps the current chain of units in `path`. Meeting a unit that is still
// on the chain closes a cycle, which is the chain from that unit onwards plus its name again. With
// low and high including each other, the path is [low, high] when low turns up again, giving "low
// -> high -> low". A unit that lists itself gives "a -> a".
std::string findCycle(const Rules& rules) {
    std::map<std::string, const Unit*> byName;
    for (const auto& unit : rules.units) byName[unit.name] = &unit;
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::string cycle;
    std::function<bool(const std::string&)> visit = [&](const std::string& name) {
        state[name] = 1;
        path.push_back(name);
        // operator[] creates missing entries as 0, which stands for a unit not yet visited.
        for (const auto& next : byName.at(name)->mayInclude) {
            if (state[next] == 1) {
                for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) cycle += *it + " -> ";
                cycle += next;
                return true;
            }
            if (state[next] == 0 && visit(next)) return true;
        }
        path.pop_back();
        // Everything reachable from here has been searched without finding a cycle, so later
        // visits can skip this unit.
        state[name] = 2;
        return false;
    };
    // Each unit is tried as a start, since parts of the table may not be connected.
    for (const auto& unit : rules.units)
        if (state[unit.name] == 0 && visit(unit.name)) return cycle;
    return {};
}

std::vector<std::string> checkTree(const fs::path& tree, const Rules& rules) {
    // Include roots: every include/ and src/ folder of a module.
    std::vector<fs::path> roots;
    for (const auto& unit : rules.units) {
        for (const auto& folder : unit.folders) {
            // The module's include/ or src/ folder above the unit's folder; a folder under
            // neither (a public header folder of another name) is a root itself.
            fs::path root = tree / folder;
            // Climbs to the nearest such folder: "low/include/low" yields the root "low/include",
            // below which <low/Low.h> is found.
            for (fs::path at = root; at != tree && at.has_parent_path(); at = at.parent_path()) {
                const auto leaf = at.filename().string();
                if (leaf == "include" || leaf == "src") {
                    root = at;
                    break;
                }
            }
            roots.push_back(root);
        }
    }
    // Several units can share one root. Sorting comes first because std::unique drops only
    // adjacent duplicates.
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());

    // The table lists direct permissions; the sets here also hold the units reached through
    // others.
    std::map<std::string, std::set<std::string>> allowed;
    for (const auto& unit : rules.units) allowed[unit.name] = reachable(rules, unit.name);

    std::vector<std::string> violations;
    std::set<std::string> seenFiles;
    for (const auto& unit : rules.units) {
        for (const auto& folder : unit.folders) {
            if (!fs::exists(tree / folder)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(tree / folder)) {
                const auto extension = entry.path().extension();
                if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
                const std::string relative = relativeText(entry.path(), tree);
                // A file below nested folders is met once for each of them, but must be reported
                // once.
                if (!seenFiles.insert(relative).second) continue;
                // The owner can differ from the `unit` of the loop when a more deeply nested
                // folder belongs to another unit.
                const Unit* owner = unitOf(rules, relative);
                std::ifstream in(entry.path());
                std::string line;
                int number = 0;
                // Works on plain text without preprocessing, so includes inside inactive #if
                // branches are checked as well.
                while (std::getline(in, line)) {
                    ++number;
                    char quote = 0;
                    std::string name;
                    if (!parseInclude(line, quote, name)) continue;
                    std::vector<fs::path> candidates;
                    // The quoted form looks beside the including file first; the angle form goes
                    // straight to the roots.
                    if (quote == '"') candidates.push_back(entry.path().parent_path() / name);
                    for (const auto& root : roots) candidates.push_back(root / name);
                    const Unit* target = nullptr;
                    for (const auto& candidate : candidates) {
                        if (fs::is_regular_file(candidate)) {
                            target = unitOf(rules, relativeText(candidate, tree));
                            // The first existing file decides, even when it belongs to no unit.
                            break;
                        }
                    }
                    // A null target means the name was not found or lies outside the units'
                    // folders; neither is a violation.
                    if (target == nullptr || target == owner || allowed[owner->name].count(target->name)) continue;
                    violations.push_back(relative + ":" + std::to_string(number) + ": " + trim(line) + " (" +
                                         owner->name + " may not include " + target->name + ")");
                }
            }
        }
    }
    return violations;
}

}  // namespace structure
