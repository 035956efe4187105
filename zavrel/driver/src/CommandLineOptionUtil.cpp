// CommandLineOptionUtil.cpp — the engine's option table, parse, option map and the rules the
// run derives from its command line.
#include <zavrel/driver/CommandLineOptionUtil.h>

#include <zavrel/driver/Terminal.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/ui/MessageDialogHelper.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/core/uitext/StringLibrary.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>
#include <platform/RestartActions.h>

#include <set>

namespace CommandLineOptionUtil {

namespace {

// How many numbered siblings of the time-stamped log folder are tried before giving up.
constexpr int kMaxLogFolderCandidates = 1000;

// Reports a command line that did not parse. The log is attached first, then the message goes out
// as a dialog or as log lines, then the usage is printed. It reads the log and engine folders back
// from the same parser whose Parse threw, so either may be absent and each is checked.
void showCommandLineError(const CommandLineParser& parser, const std::wstring& messageId, const std::wstring& option,
                          const std::shared_ptr<IMessageDialogProvider>& provider) {
    // LOG_FILE carries a folder, not a file: the log's own name is appended here, as
    // GetLogFilePath does on the normal path. The result of the folder creation is ignored, so the
    // message is shown either way.
    if (const auto log = parser.FindOption(LOG_FILE); log && !log->empty()) {
        const std::wstring logFile = log->front() + L"\\" + InstallerConstants::EngineLogFileName;
        (void)PocoWrapper::File(log->front()).createDirectories();
        // The target is added before the message and the usage are issued, so that what follows
        // can reach the file.
        InstallLog::AddFileLogTarget(logFile, true, L"", InstallLog::LogLevel::Debug);
        InstallLog::Info(L"Writing to log file: " + logFile);
    }
    // The message texts lie below the engine folder, so a dialog needs the engine option. Without
    // it the raw message id and the offending option go to the log instead.
    if (const auto engine = parser.FindOption(ENGINE_FOLDER); engine && !engine->empty()) {
        const std::wstring textFile = engine->front() + InstallerConstants::UITextFolder + L"zavrel" +
                                      InstallerConstants::LanguageFilePart + InstallerConstants::DefaultLanguage +
                                      InstallerConstants::UITextFileSuffix;
        const auto resolver = std::make_shared<BasicStringResolver>(
            std::make_shared<BasicStringLibrary>(textFile, InstallerConstants::DefaultLanguage));
        (void)MessageDialogHelper::ShowMessage(provider, resolver, messageId, option);
    } else {
        InstallLog::Error("Invalid Argument Exception: Unable to retrieve ZAVREL_ROOT.");
        InstallLog::Error(messageId);
        InstallLog::Error(option);
    }
    parser.PrintUsage();
    // The usage is what a person at the terminal needs now, not only a line of the log.
    for (const auto& line : parser.UsageLines()) terminal::Phase(line);
}

}  // namespace

// Each row holds the id, the name as typed without its leading dash, the help text and the number
// of arguments. BuildRelaunchArguments looks names up here too, so a renamed option changes both
// what is parsed and what a relaunched engine receives. A new option must also join the id lists
// in BuildOptionMap and BuildRelaunchArguments, or it is dropped there. The row with
// END_OF_OPTIONS and an empty name comes last.
std::shared_ptr<const OptionTable> MakeOptionTable() {
    return std::make_shared<const OptionTable>(OptionTable{
        {ENGINE_FOLDER, L"engine", L"Full path to Zavrel folder", 1},
        {BOOTSTRAPPER_FOLDER, L"bootstrapper", L"Full path to setup bootstrapper folder", 1},
        {LOG_FILE, L"l", L"Log File", 1},
        {READ_RESPONSE_FILE, L"r", L"Read Response File", 1},
        {WRITE_RESPONSE_FILE, L"w", L"Write Response File", 1},
        {DO_INSTALL, L"i", L"Install or Modify Product", 1},
        {DO_UNINSTALL, L"u", L"Uninstall Product", 1},
        {DO_REPAIR, L"repair", L"Repair Product", 1},
        {DO_RESUME, L"resume", L"Resume suspended install transaction", 1},
        {SKIP_FIRST_SEQUENCE_DIALOGS, L"skipFirstSequenceDialogs", L"Skip first product sequence", 0},
        {SILENT, L"q", L"Run install in silent mode.", 0},
        {DEBUG_LOG, L"debug", L"Increase log level - log extra info and hidden properties. ", 0},
        {DEBUG_FLAGS, L"debugflags", L"Pass debugging flags to the engine", 1},
        {CACHE, L"cache", L"Cache the product before installation", 1},
        {RESUME_AFTER_CACHE, L"resume_after_cache", L"Resume the installation after cache", 1},
        {END_OF_OPTIONS, L"", L"", 0},
    });
}

// Answers from a throwaway parse whose property assignments go to an empty callback, so nothing is
// stored or reported by this check. A command line that fails to parse counts as one without the
// debug option.
bool IsDebugOptionGiven(const std::vector<std::wstring>& arguments) {
    CommandLineParser parser(MakeOptionTable());
    try {
        parser.Parse(arguments, [](const std::wstring&, const std::wstring&) {});
    } catch (const InstallException&) {
        return false;  // the run itself reports the command-line error
    }
    return parser.FindOption(DEBUG_LOG) != nullptr;
}

// Parses into a new parser and returns it in both outcomes, so a caller has to test ok and not the
// pointer. On failure the user has already been told by the time this returns.
std::shared_ptr<CommandLineParser> BuildOptionTable(const std::vector<std::wstring>& arguments, bool& ok,
                                                    const std::shared_ptr<IMessageDialogProvider>& provider) {
    auto parser = std::make_shared<CommandLineParser>(MakeOptionTable());
    auto bank = std::make_shared<BasicPropertyBank>();
    // The parser and the callback below share this one bank. That is how
    // MergeCommandLineProperties later finds the assignments through GetPropertyBank.
    parser->SetPropertyBank(bank);
    ok = true;
    std::wstring messageId;
    std::wstring option;
    try {
        parser->Parse(arguments, [&bank](const std::wstring& name, const std::wstring& value) {
            // A bank id may not be empty: the assignment is reported and left out.
            if (name.empty()) {
                InstallLog::Warn(L"Ignoring a property assignment without a name.");
                return;
            }
            // The bank is filled before the product says which properties are secret, so no
            // value is written to the log here.
            InstallLog::Debug(L"Parsed property: " + name + L" = " + (value.empty() ? std::wstring() : kMaskedValue));
            bank->setValue(name, value);
        });
        return parser;
    } catch (const InvalidArgumentException& e) {
        // Only the two exception types caught here become a message for the user; any other type
        // leaves this function, with ok still true.
        messageId = kInvalidArgumentMessageId;
        option = e.option();
    } catch (const NotEnoughArgumentException& e) {
        messageId = kWrongArgumentCountMessageId;
        option = e.option();
    }
    // Reached only from the two handlers, because a successful parse has returned above. messageId
    // and option are therefore both set here.
    ok = false;
    showCommandLineError(*parser, messageId, option, provider);
    return parser;
}

// Widens the arguments and hands them to the overload above. Counting starts at 0, so argv[0] is
// passed to the parser like every other entry.
std::shared_ptr<CommandLineParser> BuildOptionTable(int argc, const char* const* argv, bool& ok,
                                                    const std::shared_ptr<IMessageDialogProvider>& provider) {
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(PocoWrapper::toWide(std::string(argv[i])));
    return BuildOptionTable(arguments, ok, provider);
}

// Flattens the parser's result to one string per option. A key in the map means the option was
// given; its value is the first argument, or empty for a flag. With "-q -i abc" the map holds
// SILENT with an empty value and DO_INSTALL with "abc".
OptionMapPtr BuildOptionMap(const CommandLineParser& parser) {
    auto options = std::make_shared<OptionMap>();
    for (const OptionIds id : {ENGINE_FOLDER, BOOTSTRAPPER_FOLDER, LOG_FILE, READ_RESPONSE_FILE, WRITE_RESPONSE_FILE,
                               DO_INSTALL, DO_UNINSTALL, DO_REPAIR, DO_RESUME, SKIP_FIRST_SEQUENCE_DIALOGS, SILENT,
                               DEBUG_LOG, DEBUG_FLAGS, CACHE, RESUME_AFTER_CACHE}) {
        // A null result means the option was not given, while an empty list means it was given
        // without arguments. Only the first case is skipped.
        const auto arguments = parser.FindOption(id);
        if (!arguments) continue;
        (*options)[id] = arguments->empty() ? std::wstring() : arguments->front();
    }
    return options;
}

// Adds or overwrites one entry and leaves the others alone. To change what the run does, use
// SetDoTypeOption, which also clears the competing entries.
void SetOption(const OptionMapPtr& options, OptionIds id, const std::wstring& value) { (*options)[id] = value; }

// Returns the first of the four actions found in this fixed order, with its argument.
// END_OF_OPTIONS with an empty string means that none is in the map, so callers must check for it
// before using the pair.
std::pair<OptionIds, std::wstring> GetDoTypeOption(const OptionMapPtr& options) {
    for (const OptionIds id : {DO_INSTALL, DO_UNINSTALL, DO_REPAIR, DO_RESUME}) {
        const auto found = options->find(id);
        if (found != options->end()) return {id, found->second};
    }
    return {END_OF_OPTIONS, std::wstring()};
}

// Switches the run to another action on the given product. The map and the id type must be valid:
// only the four action ids are accepted.
void SetDoTypeOption(const OptionMapPtr& options, OptionIds newDoTypeOption, const ResolvedID& productId) {
    INSTALL_ASSERT(newDoTypeOption == DO_INSTALL || newDoTypeOption == DO_UNINSTALL || newDoTypeOption == DO_REPAIR ||
                   newDoTypeOption == DO_RESUME);
    // All four are erased first so that one action remains. If DO_INSTALL stayed behind when
    // DO_REPAIR is set, GetDoTypeOption would still return DO_INSTALL, because it looks for that
    // one first.
    for (const OptionIds id : {DO_INSTALL, DO_UNINSTALL, DO_REPAIR, DO_RESUME}) options->erase(id);
    (*options)[newDoTypeOption] = productId.w_str();
}

// The command line takes precedence over the PRODUCT value of the setup settings. The first action
// found decides: an action without an argument gives an id made from empty text and does not fall
// back to the settings.
ResolvedID GetProductIdFromCommandLine(const CommandLineParser& parser,
                                       const std::shared_ptr<IPropertyProvider>& setupIni) {
    for (const OptionIds id : {DO_UNINSTALL, DO_INSTALL, DO_REPAIR, DO_RESUME}) {
        const auto arguments = parser.FindOption(id);
        if (!arguments) continue;
        std::wstring text = arguments->empty() ? std::wstring() : arguments->front();
        // The revision is what follows the last comma, so only that part is cut: "abc,7" becomes
        // "abc", and "a,b,7" becomes "a,b". Text without a comma is used whole.
        const auto comma = text.rfind(L',');
        if (comma != std::wstring::npos) {
            InstallLog::Info(L"Trimming revision from product id: " + text);
            text.erase(comma);
        }
        return ResolvedID(text);
    }
    // Reached when no action was given. Without settings the result is a default-constructed id.
    if (!setupIni) return ResolvedID();
    return ResolvedID(setupIni->getValue(L"PRODUCT"));
}

// Any one of four grounds makes the run silent. The cache option counts only when its file is
// there, which the caller finds out with CacheFileExists; resuming after the cache counts on its
// own.
bool IsSilentRun(const CommandLineParser& parser, bool cacheFileExists) {
    if (parser.FindOption(SILENT)) return true;
    if (parser.FindOption(READ_RESPONSE_FILE)) return true;
    if (parser.FindOption(CACHE) && cacheFileExists) return true;
    return parser.FindOption(RESUME_AFTER_CACHE) != nullptr;
}

// Sets exists to true but does not set it to false, so the caller must initialise it. An empty
// argument list or a missing file leaves it as it was.
void CacheFileExists(const CommandLineParser::ArgumentList& cacheArguments, bool& exists) {
    if (!cacheArguments.empty() && PocoWrapper::File(cacheArguments.front()).exists()) exists = true;
}

// Looks for one flag in the semicolon-separated argument, ignoring case and the blanks around each
// token. With the argument "copy; Trace" the tokens are "copy" and " Trace", and the flag "TRACE"
// matches the second.
bool IsDebugFlagSet(const CommandLineParser& parser, const std::wstring& flag) {
    const auto arguments = parser.FindOption(DEBUG_FLAGS);
    if (!arguments || arguments->empty()) return false;
    std::vector<std::wstring> tokens;
    StringUtil::Tokenize(arguments->front(), tokens, L";");
    const std::wstring wanted = PocoWrapper::toLower(flag);
    for (const auto& token : tokens) {
        const std::wstring trimmed = PocoWrapper::toLower(PocoWrapper::trim(token));
        // Empty tokens, as between two semicolons, are passed over, so asking for an empty flag
        // gives false. The wanted flag itself is lowered but not trimmed.
        if (!trimmed.empty() && trimmed == wanted) return true;
    }
    return false;
}

// Returns the path of the log file and creates its folder on the way. Without a folder on the
// command line a further call tries to make another folder, so call this once per run and keep the
// result. A folder that could not be made is logged as an error, and a path is still returned.
std::wstring GetLogFilePath(const CommandLineParser& parser) {
    std::wstring folder;
    if (const auto log = parser.FindOption(LOG_FILE); log && !log->empty()) {
        folder = log->front();
        // A folder the user named may exist already and is then used as it is, unlike the
        // temporary folder below.
        if (!PocoWrapper::File(folder).exists()) {
            InstallLog::Info(L"Creating logging folder : " + folder);
            if (!PocoWrapper::File(folder).createDirectories())
                InstallLog::Error(L"GetLogFilePath: Failed to create directory : " + folder);
        }
    } else {
        // A folder of this run alone: made here, owner-only, never one that already exists
        // (another run started in the same second, or a name planted by someone else).
        const std::wstring base = PathUtil::AddTrailingBackslash(PocoWrapper::Path::temp()) + StringUtil::GetTimestampString();
        // The first try is the bare time stamp, the next ones add a number: base, base.1, base.2
        // and so on up to base.999.
        for (int n = 0; n < kMaxLogFolderCandidates; ++n) {
            const std::wstring candidate = n == 0 ? base : base + L"." + std::to_wstring(n);
            const std::uint32_t error = platform::createPrivateFolder(candidate);
            if (error == platform::kErrorSuccess) {
                InstallLog::Info(L"Creating logging folder : " + candidate);
                folder = candidate;
                break;
            }
            // Only a name already in use is worth another number. Any other error would probably
            // meet the next name too, so the search ends with this candidate.
            if (error != platform::kErrorAlreadyExists) {
                InstallLog::Error(L"GetLogFilePath: Failed to create directory : " + candidate);
                folder = candidate;
                break;
            }
        }
        if (folder.empty()) {
            InstallLog::Error(L"GetLogFilePath: Failed to create directory : " + base);
            folder = base;
        }
    }
    return PathUtil::AddTrailingBackslash(folder) + InstallerConstants::EngineLogFileName;
}

std::wstring HostPathOf(const std::wstring& windowsPath) { return platform::toHostPath(windowsPath).wstring(); }

// Builds a new bank with lower-case names from the command line and the current properties.
// Command-line values go in first and current values are written after them, so a current value
// replaces a command-line value of the same name. The result is not null, even when both sources
// are missing.
std::shared_ptr<IPropertyBank> MergeCommandLineProperties(const CommandLineParser& parser,
                                                          const std::shared_ptr<IPropertyProvider>& current) {
    auto merged = std::make_shared<BasicPropertyBank>();
    std::set<std::wstring> commandLineNames;
    if (const auto bank = parser.GetPropertyBank()) {
        const auto ids = bank->getPropertyIds();
        for (const auto& id : *ids) {
            const std::wstring lower = StringUtil::ToLowerAscii(id);
            // The names are remembered apart from the bank because the second loop has to tell the
            // command line's names from those it adds itself.
            commandLineNames.insert(lower);
            merged->setValue(lower, bank->getValue(id));
        }
    }
    if (current) {
        const auto ids = current->getPropertyIds();
        for (const auto& id : *ids) {
            const std::wstring lower = StringUtil::ToLowerAscii(id);
            // The short name is what follows the first dollar sign. If the command line named
            // "dir", the current id "Feat$Dir" is stored as "dir"; otherwise it is stored as
            // "feat$dir".
            const auto dollar = lower.find(L'$');
            const std::wstring shortName = dollar == std::wstring::npos ? lower : lower.substr(dollar + 1);
            // The value is asked for under the lowered name, so the current provider has to answer
            // to lower-case ids.
            const std::wstring value = current->getValue(lower);
            merged->setValue(commandLineNames.count(shortName) ? shortName : lower, value);
        }
    }
    return merged;
}

}  // namespace CommandLineOptionUtil
