// IMFCDialog.h — the page interface of the shared dialogs library: the eight operations through
// which the engine's MFC UI layer shows a page, waits for its end, reads its result, greys it,
// shows validation messages and closes it (results 1 Next, 0 Back, 2 Cancel).
//
// The interface is the engine's page contract (zavrel/core/ui/PageLibrary.h), declared once
// there so the engine and every page library share one slot order; this header names it for
// the pages.
#pragma once

#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/core/ui/PageLibrary.h>
