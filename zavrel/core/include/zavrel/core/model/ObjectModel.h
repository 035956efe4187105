// ObjectModel.h — the object model of a deployment unit (64-bit, 32-bit or neutral) and its
// text forms "64", "32" and "nu", the last part of a resolved DU id.
#pragma once

#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/ResolvedID.h>

#include <array>
#include <string>
#include <vector>

/// A DU's object model, passed by value. The numeric values are stored and compared by
/// callers (`_64` 0, `_32` 1, `nu` 2) and must not change.
class ObjectModel {
public:
    enum Value : int { _64 = 0, _32 = 1, nu = 2 };

    /// The neutral object model.
    constexpr ObjectModel() noexcept = default;
    constexpr ObjectModel(Value value) noexcept : value_(value) {}  // NOLINT: implicit by design
    constexpr operator Value() const noexcept { return value_; }    // NOLINT: switch and compare

    /// "32" gives `_32`, "64" gives `_64`, "nu" gives `nu` (exact, case-sensitive). Any other
    /// text is logged at Error and fails an assertion.
    static ObjectModel FromString(const std::wstring& text);

    /// "64", "32" or "nu". A value outside the enumeration is logged at Error and fails an
    /// assertion.
    static std::wstring ToSuffix(ObjectModel model);

    /// True exactly for "32", "64" and "nu".
    static bool isValidObjectModelString(const std::wstring& text);

    /// Every object model, in the order 32-bit, 64-bit, neutral.
    static const std::array<ObjectModel, 3>& GetAll();

private:
    Value value_ = nu;
};

/// The qualified ids an unqualified reference may denote in a DU set for an object model, in
/// the order they are tried: for `_64` ref-64, ref-nu; for `_32` ref-32, ref-nu; for `nu`
/// ref-64, ref-32, ref-nu. Any other value logs an Error line and gives ref-nu alone.
std::vector<ResolvedID> GetPossibleQualifiedDUIds(const RefID& refId, ObjectModel model);
