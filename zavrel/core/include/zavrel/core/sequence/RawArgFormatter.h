// RawArgFormatter.h — replacing the property references of a raw argument by their values.
//
// Syntax: "[" starts a reference that the next "]" ends; the text between is a property id,
// looked up in the action's scope with a fallback to the product scope. "[[]" stands for a
// literal "[". References do not nest ("[a[b]c]" names "a[b" and leaves "c]"). A "]" outside a
// reference is plain text. Malformed text never fails the run: an unclosed bracket or an
// empty pair logs an Error line and the rest of the text is kept literally.
#pragma once

#include <memory>
#include <string>
#include <vector>

class IPropertyBank;
class IPropertyResolver;

namespace RawArgFormatter {

/// The raw text with every reference replaced by its value (unset properties are empty).
std::shared_ptr<std::wstring> Format(const std::wstring& raw, const std::shared_ptr<IPropertyBank>& bank,
                                     const std::wstring& scope, const std::shared_ptr<IPropertyResolver>& resolver);
/// The value of one reference.
std::wstring ResolveBracket(const std::wstring& name, const std::shared_ptr<IPropertyBank>& bank,
                            const std::wstring& scope, const std::shared_ptr<IPropertyResolver>& resolver);
/// The qualified ids the references name, in order of appearance, duplicates kept.
std::shared_ptr<std::vector<std::wstring>> CollectPropertyIds(const std::wstring& raw, const std::wstring& scope,
                                                              const std::shared_ptr<IPropertyResolver>& resolver);

}  // namespace RawArgFormatter
