// LoggerInternal.h — the logger's process-wide parts that the library's own tests reach:
// the trace bridge in use, and a way to make the next trace question create a new one.
// Internal: not exported from the library.
#pragma once

#include "TraceBridge.h"

#include <functional>
#include <memory>

namespace CORVAK_NAMESPACE::loggerinternal {

// The bridge, created on first use; null while another thread (or this one) is creating it
// and when creating it failed.
TraceBridge* obtainBridge();

// The next question makes a new bridge with `factory` (the default one when empty); the
// current bridge is kept alive, unused, until the process ends.
void replaceBridgeForTest(std::function<std::unique_ptr<TraceBridge>()> factory);

// The use count of the running logger (0 when it is not started) and its plug-in names.
int useCount();
std::vector<std::u16string> pluginNames();

} // namespace CORVAK_NAMESPACE::loggerinternal
