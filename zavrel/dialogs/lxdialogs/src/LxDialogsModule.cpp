// LxDialogsModule.cpp — the product page library's application object and the lower-casing its
// entries compare dialog ids with.
#include "LxDialogsModule.h"

#include <platform/Utf8.h>

#include <Poco/UTF8String.h>

bool CstandardDialogsApp::InitInstance() { return true; }

namespace {

// The library's one application object, initialised as the library loads.
CstandardDialogsApp theApp;
[[maybe_unused]] const bool theAppInitialised = theApp.InitInstance();

}  // namespace

namespace lxdialogs {

std::wstring LowerCased(const std::wstring& text) {
    return platform::fromUtf8(Poco::UTF8::toLower(platform::toUtf8(text)));
}

}  // namespace lxdialogs
