// UISession.h — the UI session of the legacy layer and lifecycle, and the binding of the
// progress page of a page library.
//
// The session owns a user-interface thread of its own: old pages run there (one at a time),
// and the progress window is made (beginTask) and removed (done) there, while the other
// progress calls go straight from the calling thread to the page library's monitor. Every
// request waits without a time-out. Message boxes need no started session: they are shown on
// the calling thread.
#pragma once

#include <zavrel/core/ui/UILayer.h>

#include <memory>

class IProgressMonitor;

/// The thread messages of the session's thread (WM_USER + 1 to 4).
namespace UISessionMessages {
inline constexpr unsigned kRunDialogRuntime = 1025;
inline constexpr unsigned kBeginTask = 1026;
inline constexpr unsigned kDone = 1027;
inline constexpr unsigned kQuit = 1028;
}  // namespace UISessionMessages

/// A new session, not started. A silent session shows no progress page: its monitor is the
/// silent one, and no library is loaded.
std::shared_ptr<IUISession> CreateMFCUISession(bool silent);

/// The progress page's monitor for the session's arguments (not yet wrapped for the session's
/// thread):
///  - silent: the silent monitor; no library is loaded;
///  - else "GetProgressMonitor" of "Frollin.dll" in the UI binary folder, or of "Oxbel.dll"
///    there when no "Frollin.dll" file lies in the folder (a "Frollin.dll" without the entry
///    is not passed over), called with the eight texts, the string resolver and `style`;
///  - a library or entry that cannot be bound, or a factory that answers null or throws, logs
///    at Error and gives the silent monitor, so the run goes on without a progress page
///    instead of calling a monitor that does not exist. Never null.
std::shared_ptr<IProgressMonitor> BindProgressMonitor(bool silent, const ProgressMonitorArguments& arguments,
                                                      int style);
