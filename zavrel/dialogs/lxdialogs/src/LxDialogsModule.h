// LxDialogsModule.h — the product page library as a whole: its application object and the
// comparison of dialog ids. Its resources (templates 4504, 4505, 4502, the cancel confirmation
// 4100 and, in the factory build, the wait animation's bitmaps) are registered with the page
// base's module code (FrollinModule.h) built under the library's own name.
#pragma once

#include <string>

/// The library's application object: one per library, with no state of its own.
class CstandardDialogsApp {
public:
    /// The default initialisation; always true.
    bool InitInstance();
};

namespace lxdialogs {

/// The Unicode lower-case form of a text (through its UTF-8 form).
std::wstring LowerCased(const std::wstring& text);

}  // namespace lxdialogs
