// CommandLineOptionUtil.h — the engine's command line: the option table and its usage text,
// the parse into options and a bank of name=value assignments, the flat option map that a
// relaunch is built from, the do-type options with their product id, and the rules the run
// derives from them (silent run, debug flags, log file path, merged properties).
//
// Error contract: BuildOptionTable catches only the two command-line exceptions (shown with
// the usage; `ok` false); everything else passes through. SetDoTypeOption asserts that the id
// is a do-type. The other calls do not fail.
#pragma once

#include <zavrel/core/CommandLineParser.h>
#include <zavrel/core/model/ResolvedID.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class IMessageDialogProvider;
class IPropertyBank;
class IPropertyProvider;

/// Option id -> first argument ("" for the options without argument); key present means given.
using OptionMap = std::map<OptionIds, std::wstring>;
using OptionMapPtr = std::shared_ptr<OptionMap>;

namespace CommandLineOptionUtil {

/// The message ids shown for the two command-line errors.
inline constexpr const wchar_t* kInvalidArgumentMessageId = L"#InvalidCommandLineArgument#";
inline constexpr const wchar_t* kWrongArgumentCountMessageId = L"#WrongNumberCmdLineArgs#";
/// What a property value of the command line is logged as.
inline constexpr const wchar_t* kMaskedValue = L"********";

/// The 16 entries of the engine's option table, END_OF_OPTIONS last.
std::shared_ptr<const OptionTable> MakeOptionTable();

/// Parses the arguments (`arguments[0]` is the program name). `ok` is true unless an option
/// was not in the table or lacked its argument: then the error is shown (a message box when
/// the engine folder is known, else Error lines), the usage is printed and `ok` is false.
std::shared_ptr<CommandLineParser> BuildOptionTable(const std::vector<std::wstring>& arguments, bool& ok,
                                                    const std::shared_ptr<IMessageDialogProvider>& provider);
/// The same for a UTF-8 argument vector as main receives it.
std::shared_ptr<CommandLineParser> BuildOptionTable(int argc, const char* const* argv, bool& ok,
                                                    const std::shared_ptr<IMessageDialogProvider>& provider);

/// True when the arguments give option "debug", read as BuildOptionTable reads them (an
/// option's argument is never an option), without logging anything; false for a command line
/// that BuildOptionTable would refuse.
bool IsDebugOptionGiven(const std::vector<std::wstring>& arguments);

/// Every option given, in id order, with its first argument ("" for 9, 10 and 11).
OptionMapPtr BuildOptionMap(const CommandLineParser& parser);
/// Inserts or replaces one entry.
void SetOption(const OptionMapPtr& options, OptionIds id, const std::wstring& value);
/// The first of DO_INSTALL, DO_UNINSTALL, DO_REPAIR, DO_RESUME given, with its value;
/// (END_OF_OPTIONS, "") when none is.
std::pair<OptionIds, std::wstring> GetDoTypeOption(const OptionMapPtr& options);
/// Removes every do-type entry, then sets `doType` (which must be one) to the id's text.
void SetDoTypeOption(const OptionMapPtr& options, OptionIds doType, const ResolvedID& productId);

/// The product id of the first of u, i, repair, resume given (a ",revision" cut off, with an
/// Info line); else setup.ini's "PRODUCT"; else the empty id.
ResolvedID GetProductIdFromCommandLine(const CommandLineParser& parser,
                                       const std::shared_ptr<IPropertyProvider>& setupIni);
/// q given; else r given; else cache given with its response file present; else
/// resume_after_cache given.
bool IsSilentRun(const CommandLineParser& parser, bool cacheFileExists);
/// Sets `exists` when the file or folder the first argument names exists.
void CacheFileExists(const CommandLineParser::ArgumentList& cacheArguments, bool& exists);
/// True when the ";"-list of debugflags holds the flag (tokens trimmed, case ignored).
bool IsDebugFlagSet(const CommandLineParser& parser, const std::wstring& flag);

/// The engine log file: the folder of option l (created with its parents when missing), or a
/// new private folder named by the start time below the temporary folder, then "zavrel.log".
std::wstring GetLogFilePath(const CommandLineParser& parser);
/// The Linux path of a log file path, for people at the terminal.
std::wstring HostPathOf(const std::wstring& windowsPath);

/// A new bank of the command line's assignments under lower-cased ids, overlaid by every
/// value of `current` (under its short name when the command line set that name).
std::shared_ptr<IPropertyBank> MergeCommandLineProperties(const CommandLineParser& parser,
                                                          const std::shared_ptr<IPropertyProvider>& current);

}  // namespace CommandLineOptionUtil
