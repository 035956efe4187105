// IPropertyResolver.h — turns a plain property name into the qualified id of the one scope
// that declares it, as seen from a given scope.
//
// Scopes: "$$product" (or the empty text) names the product; any other scope text is read as
// the text of a DU's revisioned id. Resolved ids carry "_" for the product and a DU's
// reference id (core-version-locale, no object model, no revision) before the '$'.
#pragma once

#include <string>

class IPropertyResolver {
public:
    virtual ~IPropertyResolver() = default;
    /// The qualified id, or "" when the name has no single declaring scope (the reasons are
    /// logged at Info and Error). Ids that are not plain come back unchanged. `id` must not
    /// be empty (assertion).
    virtual std::wstring ResolvePropertyId(const std::wstring& id, const std::wstring& scope) = 0;
    /// The qualified id, or the id unchanged when it cannot be qualified.
    virtual std::wstring GetQualifiedId(const std::wstring& id, const std::wstring& scope) = 0;
    /// True when the id qualifies; the reasons it does not are logged at Info only.
    virtual bool IsDeclared(const std::wstring& id, const std::wstring& scope) = 0;
};
