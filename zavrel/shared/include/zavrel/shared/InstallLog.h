// InstallLog.h — the process-wide installer log of Morvane.
//
// Every installer module of a process logs through the one log kept here. Messages are
// taken as UTF-8 (std::string) or as wide text (std::wstring) at one of five levels and
// handed to the targets the program has added (console and file), each with its own
// minimum level. A per-thread context stack names the operation under way and prefixes
// every message logged on that thread.
//
// Error contract: logging calls never throw. A target whose channel fails (full disk,
// unwritable file) reports the failure once on standard error and the call returns.
// Threads: any thread may log; adding and closing targets is serialised by a lock and may
// happen while other threads log. The context stack belongs to the calling thread.
#pragma once

#include <zavrel/shared/MorvaneExport.h>

#include <string>

class InstallException;

class MORVANE_API InstallLog {
public:
    /// The five levels; a target at level L receives messages of levels 0 to L.
    enum class LogLevel : int { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };

    /// Logs a message at a level. Error messages carry "Error: " and are appended to the
    /// consolidated error file. Wide texts are converted to UTF-8 first. A message longer
    /// than 64 KiB (in UTF-8; in characters for a wide text) is cut there, at a character's
    /// start, and ends with "... (cut: the message had <n> bytes)" ("characters" for a wide text).
    static void Error(const std::string& message);
    static void Error(const std::wstring& message);
    static void Warn(const std::string& message);
    static void Warn(const std::wstring& message);
    static void Info(const std::string& message);
    static void Info(const std::wstring& message);
    static void Debug(const std::string& message);
    static void Debug(const std::wstring& message);
    static void Trace(const std::string& message);
    static void Trace(const std::wstring& message);

    /// True when a message of the level can reach a line: some target takes the level, or the
    /// level is Error (always kept in the consolidated error file), or the process's root
    /// logger was made elsewhere. Callers that build a costly message ask first; a message of
    /// a level no target takes is then dropped without being formatted or converted.
    static bool Takes(LogLevel level);

    /// Logs "InstallException caught" straight to the root logger (no prefix, no context).
    static void Exception(const InstallException& e);

    /// Pushes an entry on the calling thread's context stack. `sourceFile` must stay valid
    /// until the entry is popped (callers pass __FILE__).
    static void PushContext(const std::string& name, int line, const char* sourceFile);
    /// Pops the top entry of the calling thread's context stack.
    static void PopContext();
    /// Logs "Context Dump: " and the calling thread's stack at a level.
    static void DumpContext(LogLevel level);

    /// Adds a console target (lines without time) at a level.
    static void AddConsoleLogTarget(LogLevel level);
    /// What a line target is handed: the level and the text of each line as the log writes it
    /// (UTF-8, with "Error: " and the context prefix, without time). Called on the logging
    /// thread; the callee serialises whatever it shares.
    using LineSink = void (*)(LogLevel level, const std::string& line);
    /// Adds a target that hands each line of the level and below to `sink` (a program's own
    /// terminal output, for one); a null `sink` adds nothing. close() removes it like the others.
    static void AddLineTarget(LogLevel level, LineSink sink);
    /// Adds a file target. `usePocoFileChannel` selects POCO's own file channel instead of
    /// the simple file channel; `keywordFolder` is the folder (with its trailing separator)
    /// of "KeywordsToMine.config". Logs "Log opened on ..." at Info.
    static void AddFileLogTarget(const std::wstring& logFilePath, bool usePocoFileChannel,
                                 const std::wstring& keywordFolder, LogLevel level);
    /// Removes and closes every target. Paths, keyword lists and the DFO flag stay.
    static void close();

    /// The consolidated error file's path when that file exists, else an empty text.
    static std::wstring GetConsolidatedErrorPath();
    /// Rewrites the consolidated error file from the keyword-matching lines of the listed
    /// files and the current log; returns the seconds the scan took.
    static float GetInfoAfterParsingTheFilesSpecifiedInXML(bool install);
    /// True once a scan met the error text "UploadDFO Failed".
    static bool CheckIfDFOFailure();

    /// Pushes a context entry for the lifetime of the object.
    class AutoContext {
    public:
        AutoContext(const std::string& name, int line, const char* sourceFile);
        AutoContext(const std::wstring& name, int line, const wchar_t* sourceFile);
        ~AutoContext();
        AutoContext(const AutoContext&) = delete;
        AutoContext& operator=(const AutoContext&) = delete;

    private:
        std::string wideSourceFile_;  // keeps the converted file name alive while pushed
    };

    /// Marks a run of messages that the calling thread logs one after another without making,
    /// renaming or removing a file between them (a bank's fill, an action's argument lines).
    /// While the keyword file is still looked for, the run's first message looks and the others
    /// go without: nothing this thread does in the run can bring the file, and whatever another
    /// thread or process does meanwhile is not ordered before any of the run's messages. Messages
    /// of other threads look as always. Runs nest; the outermost one counts.
    class LineRun {
    public:
        LineRun();
        ~LineRun();
        LineRun(const LineRun&) = delete;
        LineRun& operator=(const LineRun&) = delete;
    };

    class Impl;
    /// The one implementation of the process, created on first use (internal to the library).
    MORVANE_NO_EXPORT static Impl& Instance();
};
