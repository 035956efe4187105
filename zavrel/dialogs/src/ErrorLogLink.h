// ErrorLogLink.h — internal: the completion pages' link to the consolidated error log, from
// the end-of-run scan to the two lines appended after it.
#pragma once

#include "CompletionOutcome.h"
#include "StaticLink.h"

#include <platform/PageModel.h>

#include <string>
#include <string_view>

namespace frollin {

class ErrorLogLink {
public:
    /// The link lives on control `controlId` of its page (hidden in the template).
    explicit ErrorLogLink(int controlId) : controlId_(controlId) {}

    /// Runs the end-of-run scan (ScanInstallerLogs) and keeps the log's path.
    void Scan(bool install, std::string_view timeMessage);
    /// Makes the control a link to the log; nothing without a log.
    void Attach(platform::ui::Dialog& page);
    /// Shows the control when the outcome offers the log and there is one.
    void ShowFor(platform::ui::Dialog& page, CompletionOutcome outcome) const;
    /// Appends the two pointer lines to the log; nothing without a log. The scan rewrote the
    /// log, so each showing leaves exactly one copy of them.
    void AppendPointers() const;

    /// The consolidated error log's path; empty when there is none.
    const std::wstring& path() const { return path_; }
    const CStaticLink& link() const { return link_; }

private:
    int controlId_;
    std::wstring path_;
    CStaticLink link_;
};

}  // namespace frollin
