// MachineText.cpp — comparing host texts without regard to letter case.
#include "MachineText.h"

#include <cwctype>

#include <locale.h>
#include <wctype.h>

namespace platform::detail {

namespace {
/// Upper case of one character by the Unicode tables of the C.UTF-8 locale (the process's own
/// locale may be "C", which maps ASCII only); falls back to that locale when C.UTF-8 is missing.
wint_t upper(wchar_t ch) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const auto wide = static_cast<wint_t>(ch);
    return unicode != static_cast<locale_t>(nullptr) ? towupper_l(wide, unicode) : std::towupper(wide);
}
}

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

}  // namespace platform::detail
