// AssertObserver.h — lets the library's own tests see the assertion reports.
//
// An observer installed here receives each report's formatted text besides the trace record,
// and while one is installed ShouldAssert answers true. Internal: not exported.
#pragma once

#include <functional>
#include <string>

namespace CORVAK_NAMESPACE {

// Installs (or, with an empty function, removes) the observer of assertion reports. The text
// is "assert failure: (file:line). (expression : message)." in UTF-8.
void setAssertObserver(std::function<void(const std::string& report)> observer);

} // namespace CORVAK_NAMESPACE
