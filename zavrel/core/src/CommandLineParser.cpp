// CommandLineParser.cpp — the options given, by id, and the parse of the argument vector.
#include <zavrel/core/CommandLineParser.h>

#include <zavrel/shared/InstallLog.h>

#include <utility>

namespace {
// The codes the two command-line exceptions carry.
constexpr int kInvalidArgumentCode = 10;
constexpr int kNotEnoughArgumentCode = 11;
constexpr wchar_t kOptionPrefix[] = L"-";
}  // namespace

InvalidArgumentException::InvalidArgumentException(std::wstring option)
    : InstallException(kInvalidArgumentCode), option_(std::move(option)) {}

NotEnoughArgumentException::NotEnoughArgumentException(std::wstring option)
    : InstallException(kNotEnoughArgumentCode), option_(std::move(option)) {}

CommandLineParser::CommandLineParser(std::shared_ptr<const OptionTable> table) : table_(std::move(table)) {}

// Element 0 is skipped, and the rest is handled strictly from left to right. Options are stored
// and assignments passed to the sink as they are reached, so when a later element throws, the
// earlier ones have already taken effect.
void CommandLineParser::Parse(const std::vector<std::wstring>& arguments, const AssignmentSink& assign) {
    const std::wstring prefix(kOptionPrefix);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (argument.compare(0, prefix.size(), prefix) == 0) {
            const std::wstring name = argument.substr(prefix.size());
            const OptionTableEntry* entry = nullptr;
            if (table_) {
                for (const auto& candidate : *table_) {
                    // The END_OF_OPTIONS entry closes the table; an entry placed behind it can
                    // never match.
                    if (candidate.id == END_OF_OPTIONS) break;
                    if (candidate.name == name) {
                        entry = &candidate;
                        break;
                    }
                }
            }
            if (entry == nullptr) throw InvalidArgumentException(name);
            const std::size_t remaining = arguments.size() - i;  // this element included
            // Because the option itself is counted in the remainder, equality already means one
            // value too few. With three elements and the option at index 1, two remain: a count of
            // 1 passes, a count of 2 throws.
            if (entry->argumentCount < 0 || static_cast<std::size_t>(entry->argumentCount) >= remaining)
                throw NotEnoughArgumentException(name);
            // Values are taken by position without looking at their text, so one that starts with
            // the prefix or holds an equals sign still belongs to this option.
            ArgumentList values(arguments.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                arguments.begin() + static_cast<std::ptrdiff_t>(i + 1 + entry->argumentCount));
            AddOption(static_cast<OptionIds>(entry->id), std::move(values));
            // Steps over the values only; the loop's own increment then moves past the option.
            i += static_cast<std::size_t>(entry->argumentCount);
            continue;
        }
        const auto equals = argument.find(L'=');
        // A plain word that is neither option nor assignment is ignored without an error.
        if (equals == std::wstring::npos) continue;
        // The split is at the first equals sign, so "a=b=c" assigns "b=c" to "a", and "a=" assigns
        // the empty text.
        if (assign) assign(argument.substr(0, equals), argument.substr(equals + 1));
    }
}

void CommandLineParser::AddOption(OptionIds id, ArgumentList arguments) {
    // An option given twice keeps only the later list. A list handed out earlier by FindOption
    // stays valid, because its holder shares ownership.
    options_[id] = std::make_shared<const ArgumentList>(std::move(arguments));
}

// Null means the option was not given; an option that takes no values gives an empty list instead,
// so callers must test the pointer and not the size.
std::shared_ptr<const CommandLineParser::ArgumentList> CommandLineParser::FindOption(OptionIds id) const {
    const auto found = options_.find(id);
    return found == options_.end() ? nullptr : found->second;
}

std::vector<std::wstring> CommandLineParser::UsageLines() const {
    std::vector<std::wstring> lines{L"Usage:"};
    if (!table_) return lines;
    for (const auto& entry : *table_) {
        if (entry.id == END_OF_OPTIONS) break;
        lines.push_back(std::wstring(kOptionPrefix) + entry.name + L" " + entry.description + L" " +
                        std::to_wstring(entry.argumentCount));
    }
    return lines;
}

void CommandLineParser::PrintUsage() const {
    for (const auto& line : UsageLines()) InstallLog::Info(line);
}
