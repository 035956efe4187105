// CommandLineParser.cpp — the options given, by id.
#include <zavrel/core/CommandLineParser.h>

#include <utility>

void CommandLineParser::AddOption(OptionIds id, ArgumentList arguments) {
    options_[id] = std::make_shared<const ArgumentList>(std::move(arguments));
}

std::shared_ptr<const CommandLineParser::ArgumentList> CommandLineParser::FindOption(OptionIds id) const {
    const auto found = options_.find(id);
    return found == options_.end() ? nullptr : found->second;
}
