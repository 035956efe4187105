// PropertyId.h — the grammar of property ids and the helpers that split, test and qualify them.
//
// An id's kind is decided by its first '$':
//   Scoped   scope '$' name, the first '$' neither first nor last  ("abc-4.0-core$InstallDir")
//   Special  begins with '$' and is not exactly "$"                ("$product.uitext.dir")
//   Plain    holds no '$'                                           ("InstallDir")
//   Invalid  empty, exactly "$", or its first '$' is its last character ("InstallDir$")
// The scope "_" is the product; any other scope is a DU reference id text. As an argument the
// product scope is passed as "$$product" and written into ids as "_". None of these throws.
#pragma once

#include <zavrel/core/model/RefID.h>

#include <string>

/// The kind of a property id; the numeric values are part of the contract.
enum class PropertyIdType : int { Scoped = 0, Special = 1, Plain = 2, Invalid = 3 };

namespace PropertyId {

/// The product scope as callers pass it.
inline constexpr const wchar_t* kProductScope = L"$$product";
/// The product scope as it is written into ids.
inline constexpr const wchar_t* kProductScopeText = L"_";

/// The kind of an id, by the rules above.
PropertyIdType GetIdType(const std::wstring& id);
/// True for scoped and special ids.
bool IsQualified(const std::wstring& id);
/// The text before the first '$' of a scoped id ("_" included); "" for any other kind.
std::wstring GetScopeText(const std::wstring& id);
/// As GetScopeText, but "" for the product scope.
std::wstring GetScope(const std::wstring& id);
/// The text after the first '$' of a scoped id (later '$' belong to it); "" for other kinds.
std::wstring GetName(const std::wstring& id);
/// The name of an id scoped to a DU (scope neither empty nor "_"); "" otherwise.
std::wstring GetDUPropertyName(const std::wstring& id);
/// The name of an id scoped to the product ("_"); "" otherwise.
std::wstring GetProductPropertyName(const std::wstring& id);
/// Scoped and special ids unchanged; any other id becomes scope '$' id, with "$$product"
/// written as "_".
std::wstring QualifyWithScope(const std::wstring& id, const std::wstring& scope);
/// Scoped and special ids unchanged; any other id becomes the reference id's text '$' id.
std::wstring QualifyWithRefID(const std::wstring& id, const RefID& refId);

}  // namespace PropertyId
