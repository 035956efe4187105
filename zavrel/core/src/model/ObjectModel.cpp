// ObjectModel.cpp — text forms of the DU object model.
#include <zavrel/core/model/ObjectModel.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

namespace {
// Converts the DU object model between its enum values and their texts, and lists the ids under
// which a DU reference may be found. The conversions, the validity check and the id candidates
// share these three constants, which keeps them consistent.
constexpr const wchar_t* kSuffix64 = L"64";
constexpr const wchar_t* kSuffix32 = L"32";
constexpr const wchar_t* kSuffixNeutral = L"nu";
}  // namespace

ObjectModel ObjectModel::FromString(const std::wstring& text) {
    if (text == kSuffix32) return _32;
    if (text == kSuffix64) return _64;
    if (text == kSuffixNeutral) return nu;
    InstallLog::Error(L"ObjectModel::FromString(): Unknown object model string:" + text);
    // A negated string literal is false, so this assertion fails whenever it is reached. Text that
    // may be unknown should go through `isValidObjectModelString` first.
    INSTALL_ASSERT(!"Unknown object model string");
    return nu;
}

std::wstring ObjectModel::ToSuffix(ObjectModel model) {
    switch (model) {
        case _64: return kSuffix64;
        case _32: return kSuffix32;
        case nu: return kSuffixNeutral;
    }
    InstallLog::Error(L"ObjectModel::ToSuffix(): Unknown object model.");
    INSTALL_ASSERT(!"Unknown object model");
    return {};
}

bool ObjectModel::isValidObjectModelString(const std::wstring& text) {
    return text == kSuffix32 || text == kSuffix64 || text == kSuffixNeutral;
}

const std::array<ObjectModel, 3>& ObjectModel::GetAll() {
    // Static storage keeps the returned reference valid after the call.
    static constexpr std::array<ObjectModel, 3> all{_32, _64, nu};
    return all;
}

// Candidates run from specific to neutral, with neutral last: `_64` gives 64 then nu, and `nu`
// gives 64, 32, nu.
std::vector<ResolvedID> GetPossibleQualifiedDUIds(const RefID& refId, ObjectModel model) {
    switch (model) {
        case ObjectModel::_64: return {ResolvedID(refId, kSuffix64), ResolvedID(refId, kSuffixNeutral)};
        case ObjectModel::_32: return {ResolvedID(refId, kSuffix32), ResolvedID(refId, kSuffixNeutral)};
        case ObjectModel::nu:
            return {ResolvedID(refId, kSuffix64), ResolvedID(refId, kSuffix32), ResolvedID(refId, kSuffixNeutral)};
    }
    InstallLog::Error(L"GetPossibleQualifiedDUIds. Invalid object model with enum of " +
                      std::to_wstring(static_cast<int>(model)));
    // An invalid model is logged but not asserted, and still yields the neutral candidate, so the
    // list is never empty.
    return {ResolvedID(refId, kSuffixNeutral)};
}
