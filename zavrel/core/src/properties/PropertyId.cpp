// PropertyId.cpp — classifying, splitting and qualifying property ids.
#include <zavrel/core/properties/PropertyId.h>

namespace PropertyId {
namespace {

// Sorts property ids by the position of their first dollar sign and takes them apart or completes
// them accordingly. GetIdType is the basis: the splitting functions return an empty string for ids
// of the wrong kind, so callers can test the result instead of the type.
constexpr wchar_t kDollar = L'$';

bool IsProductScopeText(const std::wstring& scope) { return scope == kProductScopeText; }

}  // namespace

// "Port" is plain, "$debug" special, "DU1$Port" scoped and "DU1$" invalid. Only the first dollar
// counts, so "a$b$c" has scope "a" and name "b$c".
PropertyIdType GetIdType(const std::wstring& id) {
    if (id.empty() || id == L"$") return PropertyIdType::Invalid;
    const auto dollar = id.find(kDollar);
    if (dollar == 0) return PropertyIdType::Special;
    if (dollar == std::wstring::npos) return PropertyIdType::Plain;
    if (dollar == id.size() - 1) return PropertyIdType::Invalid;
    return PropertyIdType::Scoped;
}

bool IsQualified(const std::wstring& id) {
    const auto type = GetIdType(id);
    return type == PropertyIdType::Scoped || type == PropertyIdType::Special;
}

std::wstring GetScopeText(const std::wstring& id) {
    if (GetIdType(id) != PropertyIdType::Scoped) return {};
    return id.substr(0, id.find(kDollar));
}

std::wstring GetScope(const std::wstring& id) {
    std::wstring scope = GetScopeText(id);
    // The product's "_" is no DU, hence the empty result; GetScopeText keeps it.
    return IsProductScopeText(scope) ? std::wstring() : scope;
}

std::wstring GetName(const std::wstring& id) {
    if (GetIdType(id) != PropertyIdType::Scoped) return {};
    return id.substr(id.find(kDollar) + 1);
}

std::wstring GetDUPropertyName(const std::wstring& id) {
    const std::wstring scope = GetScopeText(id);
    return (scope.empty() || IsProductScopeText(scope)) ? std::wstring() : GetName(id);
}

std::wstring GetProductPropertyName(const std::wstring& id) {
    return IsProductScopeText(GetScopeText(id)) ? GetName(id) : std::wstring();
}

std::wstring QualifyWithScope(const std::wstring& id, const std::wstring& scope) {
    if (IsQualified(id)) return id;
    // The argument form of the product scope must become "_" here: "Port" yields "_$Port".
    const std::wstring scopeText = (scope == kProductScope) ? std::wstring(kProductScopeText) : scope;
    return scopeText + kDollar + id;
}

std::wstring QualifyWithRefID(const std::wstring& id, const RefID& refId) {
    if (IsQualified(id)) return id;
    return refId.w_str() + kDollar + id;
}

}  // namespace PropertyId
