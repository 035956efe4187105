// OemStrings.cpp — the process's XML name table.
#include <zavrel/tools/oemparser/OemStrings.h>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

namespace OemParser {

OemStrings::OemStrings() {
#define OEM_STRINGS_TRANSCODE(member) member = xercesc::XMLString::transcode(#member);
    OEM_STRINGS_NAMES(OEM_STRINGS_TRANSCODE)
#undef OEM_STRINGS_TRANSCODE
}

const OemStringsTable& OemStrings() {
    // The first use is serialised by the statics' guarded initialisation: the XML library first,
    // then the table. The table is never freed (its destructor is trivial), so the names stay
    // valid for the life of the process.
    static const bool libraryReady = (xercesc::XMLPlatformUtils::Initialize(), true);
    static const OemStringsTable table;
    (void)libraryReady;
    return table;
}

}  // namespace OemParser
