// ITransform.h — a transform of a whole XML document whose result is not reported.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
XERCES_CPP_NAMESPACE_END

namespace OemParser {

class ITransform {
public:
    virtual ~ITransform() = default;
    /// Rewrites the document in place.
    virtual void apply(xercesc::DOMDocument* document) = 0;
};

}  // namespace OemParser
