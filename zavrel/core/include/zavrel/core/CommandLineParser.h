// CommandLineParser.h — the engine's parsed command line: the options given, by id, each with
// its arguments. Only the look-up is here so far; the parsing of the argument vector and the
// usage text join it in this class.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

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

class CommandLineParser {
public:
    using ArgumentList = std::vector<std::wstring>;

    /// Records an option as given, with its arguments (none for an option without argument).
    void AddOption(OptionIds id, ArgumentList arguments);

    /// The option's arguments; null when the option was not given, an empty list for an option
    /// given without argument.
    std::shared_ptr<const ArgumentList> FindOption(OptionIds id) const;

private:
    std::map<int, std::shared_ptr<const ArgumentList>> options_;
};
