// CommandLineParser.h — the engine's parsed command line: the options given, by id, each with
// its arguments, and the name=value assignments, which the engine driver stores in a property
// bank of its own.
//
// Error contract: Parse throws InvalidArgumentException for a name that is not in the option
// table and NotEnoughArgumentException for an option whose arguments are missing; both carry
// the option name as typed, without the leading hyphen. Nothing else is an error.
#pragma once

#include <zavrel/shared/InstallException.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IPropertyBank;

/// The options of the engine's command line; the numbers are fixed map keys.
enum OptionIds : int {
    ENGINE_FOLDER = 0,
    BOOTSTRAPPER_FOLDER = 1,
    LOG_FILE = 2,
    READ_RESPONSE_FILE = 3,
    WRITE_RESPONSE_FILE = 4,
    DO_INSTALL = 5,
    DO_UNINSTALL = 6,
    DO_REPAIR = 7,
    DO_RESUME = 8,
    SKIP_FIRST_SEQUENCE_DIALOGS = 9,
    SILENT = 10,
    DEBUG_LOG = 11,
    DEBUG_FLAGS = 12,
    END_OF_OPTIONS = 13,
    CACHE = 14,
    RESUME_AFTER_CACHE = 15,
};

/// One option of the table: its id, its name (without hyphen), the description shown in the
/// usage text and how many arguments follow it.
struct OptionTableEntry {
    int id = END_OF_OPTIONS;
    std::wstring name;
    std::wstring description;
    int argumentCount = 0;
};

/// The options in usage order; the entry with id END_OF_OPTIONS ends it.
using OptionTable = std::vector<OptionTableEntry>;

/// An option that is not in the table.
class InvalidArgumentException : public InstallException {
public:
    explicit InvalidArgumentException(std::wstring option);
    const std::wstring& option() const noexcept { return option_; }

private:
    std::wstring option_;
};

/// An option given without the arguments it takes.
class NotEnoughArgumentException : public InstallException {
public:
    explicit NotEnoughArgumentException(std::wstring option);
    const std::wstring& option() const noexcept { return option_; }

private:
    std::wstring option_;
};

class CommandLineParser {
public:
    using ArgumentList = std::vector<std::wstring>;
    /// Receives each name=value assignment in command-line order.
    using AssignmentSink = std::function<void(const std::wstring& name, const std::wstring& value)>;

    CommandLineParser() = default;
    /// A parser over an option table (kept for parsing and the usage text).
    explicit CommandLineParser(std::shared_ptr<const OptionTable> table);

    /// Parses the arguments after the program name (`arguments` holds the program name first,
    /// which is never examined). "-name" looks the name up in the table (exact, case-sensitive)
    /// and takes the entry's arguments from the following elements, which are never parsed
    /// themselves; a repeated option replaces the earlier one. Any other argument holding "="
    /// is an assignment (split at the first "=", nothing trimmed) handed to `assign`; the rest
    /// are ignored.
    void Parse(const std::vector<std::wstring>& arguments, const AssignmentSink& assign);

    /// Records an option as given, with its arguments (none for an option without argument).
    void AddOption(OptionIds id, ArgumentList arguments);

    /// The option's arguments; null when the option was not given, an empty list for an option
    /// given without argument.
    std::shared_ptr<const ArgumentList> FindOption(OptionIds id) const;

    /// The bank of the command line's assignments (shared, not copied); null before it is set.
    std::shared_ptr<IPropertyBank> GetPropertyBank() const { return bank_; }
    void SetPropertyBank(std::shared_ptr<IPropertyBank> bank) { bank_ = std::move(bank); }

    /// "Usage:" and one line per option of the table: "-" name, a blank, the description, a
    /// blank and the argument count.
    std::vector<std::wstring> UsageLines() const;
    /// Logs the usage lines at Info.
    void PrintUsage() const;

private:
    std::shared_ptr<const OptionTable> table_;
    std::map<int, std::shared_ptr<const ArgumentList>> options_;
    std::shared_ptr<IPropertyBank> bank_;
};
