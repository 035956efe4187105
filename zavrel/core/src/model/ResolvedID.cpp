// ResolvedID.cpp — building, parsing and reading resolved DU ids.
#include <zavrel/core/model/ResolvedID.h>

#include "DUIDText.h"

namespace {
constexpr duid_text::IdKind kKind{L"ResolvedID", 4, true};
}

ResolvedID::ResolvedID(const std::wstring& coreId, const std::wstring& version, const std::wstring& locale,
                       const std::wstring& objectModel) {
    duid_text::Counts counts{};
    duid_text::Compose(kKind, {coreId, version, locale, objectModel}, text_, counts);
    coreCount_ = counts[duid_text::kCore];
    versionCount_ = counts[duid_text::kVersion];
    localeCount_ = counts[duid_text::kLocale];
}

ResolvedID::ResolvedID(const std::wstring& text) {
    duid_text::Parts parts;
    duid_text::SplitAtDashes(kKind, text, text.size(), parts);
    duid_text::RepairParsed(kKind, text, parts);
    *this = ResolvedID(parts[duid_text::kCore], parts[duid_text::kVersion], parts[duid_text::kLocale],
                       parts[duid_text::kObjectModel]);
}

ResolvedID::ResolvedID(const RefID& refId, const std::wstring& objectModel)
    : ResolvedID(refId.CoreID(), refId.Version(), refId.Locale(), objectModel) {}

std::wstring ResolvedID::Version() const { return PartAt(coreCount_ + 1, versionCount_); }

std::wstring ResolvedID::Locale() const { return PartAt(std::size_t{coreCount_} + versionCount_ + 2, localeCount_); }

std::wstring ResolvedID::ObjectModel() const {
    return PartFrom(std::size_t{coreCount_} + versionCount_ + localeCount_ + 3);
}

RefID ResolvedID::GetRefID() const {
    if (IsEmpty()) return {};
    return RefID(CoreID(), Version(), Locale());
}

VersionedID ResolvedID::GetVersionedID() const {
    if (IsEmpty()) return {};
    return VersionedID(CoreID(), Version());
}
