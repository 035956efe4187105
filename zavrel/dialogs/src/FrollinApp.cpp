// FrollinApp.cpp — the shared dialogs library's application object.
#include "FrollinModule.h"

bool COxbelApp::InitInstance() { return true; }

namespace {

// The library's one application object, initialised as the library loads.
COxbelApp theApp;
[[maybe_unused]] const bool theAppInitialised = theApp.InitInstance();

}  // namespace
