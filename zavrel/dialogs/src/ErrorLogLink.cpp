// ErrorLogLink.cpp — the completion pages' link to the consolidated error log.
#include "ErrorLogLink.h"

#include <zavrel/shared/InstallLog.h>

namespace frollin {

void ErrorLogLink::Scan(bool install, std::string_view timeMessage) { path_ = ScanInstallerLogs(install, timeMessage); }

void ErrorLogLink::Attach(platform::ui::Dialog& page) {
    if (path_.empty()) return;
    link_.SetTarget(path_);
    if (!link_.SubclassDlgItem(controlId_, page))
        InstallLog::Warn(L"The page " + page.name() + L" has no control for the error log link");
}

void ErrorLogLink::ShowFor(platform::ui::Dialog& page, CompletionOutcome outcome) const {
    if (path_.empty() || !OutcomeShowsLogLink(outcome)) return;
    if (platform::ui::Control* control = page.item(controlId_)) control->show(true);
}

void ErrorLogLink::AppendPointers() const {
    // A log that cannot be opened for appending keeps what the scan wrote; the page reports
    // nothing, as the log is only an aid to the reader.
    if (!path_.empty()) (void)AppendErrorLogPointers(path_);
}

}  // namespace frollin
