// Terminal.h — what one engine run shows at its terminal.
//
// The engine log keeps every line in its file. The terminal shows what a person needs: the log
// file's path, one line per phase of the run, a progress bar while the install phase works
// (redrawn in place when standard output is a terminal, plain percentage lines into a file or
// a pipe), the warnings and errors of the log, and a closing summary: product, version, install
// folder, log file, how many error and warning lines the run logged, and the exit code with
// what it means. Option "-debug", or ZAVREL_ECHO_LOG
// set to a true word ("1", "true", "yes", "on"), echoes the whole log instead of the phase lines
// and the bar, as the engine always did; the summary still closes the run.
//
// Invariants:
//  1. Everything the terminal writes goes to one stream under one lock, so a log line never
//     lands inside the bar: the bar is cleared, the line written and the bar drawn again.
//  2. A run handed over to the installed engine leaves the summary to that engine, which
//     shows the whole run on the same terminal.
//  3. Nothing here throws or fails the run: the terminal only reports.
//
// The terminal is one per process, as the engine log is. Start it once, before the run's first
// line; Stop ends it (tests start and stop it around each case).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

class IMessageDialogProvider;
class IProgressMonitor;

namespace terminal {

/// How the terminal shows a run.
struct Settings {
    bool echoLog = false;  ///< the whole log is echoed (option "-debug" or ZAVREL_ECHO_LOG)
    bool redraw = false;   ///< the output is a terminal: the bar is redrawn in place
};

/// The settings of a run: the log echoed for option "-debug" or a true ZAVREL_ECHO_LOG, the bar
/// redrawn when standard output is a terminal.
Settings ChooseSettings(bool debugOption);

/// Starts the terminal on `out` (standard output for a run) and attaches it to the engine log:
/// every line in echo mode, warnings and errors otherwise.
void Start(const Settings& settings, std::ostream& out);
/// Ends the terminal: a bar still shown is closed with its line end; nothing is written after.
void Stop();
/// Attaches the terminal to the engine log again, after the log closed its targets to move.
void AttachLog();

/// One line for a phase of the run (not shown in echo mode, where the log says it all).
void Phase(const std::wstring& line);

/// What the summary tells, noted as the run learns it.
void NoteProduct(const std::wstring& name, const std::wstring& id, const std::wstring& version);
void NoteInstallFolder(const std::wstring& folder);
void NoteLogFile(const std::wstring& path);
/// The installed engine took the run over and shows it itself: no summary here.
void NoteHandOver();

/// A monitor that does everything `monitor` does and shows the progress at the terminal.
std::shared_ptr<IProgressMonitor> ShowProgress(std::shared_ptr<IProgressMonitor> monitor);
/// Ends the progress shown: a bar is closed with its line end, whatever the monitor does later.
void EndProgress();

/// A provider that answers as `provider` does and shows at the terminal the notices and the
/// questions it answered, with the answer taken: what a silent run would otherwise keep in its
/// log (warnings and errors are log lines the terminal shows anyway).
std::shared_ptr<IMessageDialogProvider> ShowMessages(std::shared_ptr<IMessageDialogProvider> provider);

/// The closing summary of the run with its exit code.
void Summary(int exitCode);

/// What an exit code of the engine means, in the words of the summary.
std::wstring ExitCodeMeaning(int exitCode);

}  // namespace terminal
