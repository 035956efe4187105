// ISeedTransform.h — a transform of a DU seed that tells whether it changed the document, so
// that the caller saves the file only then.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
XERCES_CPP_NAMESPACE_END

namespace OemParser {

class ISeedTransform {
public:
    virtual ~ISeedTransform() = default;
    /// True when at least one change was made.
    virtual bool apply(xercesc::DOMDocument* document) = 0;
};

}  // namespace OemParser
