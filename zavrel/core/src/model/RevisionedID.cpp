// RevisionedID.cpp — building, parsing and reading revisioned DU ids.
#include <zavrel/core/model/RevisionedID.h>

#include "DUIDText.h"

namespace {
constexpr duid_text::IdKind kKind{L"RevisionedID", 5, false};
}

RevisionedID::RevisionedID(const std::wstring& coreId, const std::wstring& version, const std::wstring& locale,
                           const std::wstring& objectModel, const std::wstring& revision) {
    duid_text::Counts counts{};
    duid_text::Compose(kKind, {coreId, version, locale, objectModel, revision}, text_, counts);
    StoreCounts(counts.data());
}

RevisionedID::RevisionedID(const std::wstring& text) {
    duid_text::Counts counts{};
    duid_text::Parse(kKind, text, text_, counts);
    StoreCounts(counts.data());
}

RevisionedID::RevisionedID(const ResolvedID& resolvedId, const std::wstring& revision)
    : RevisionedID(resolvedId.CoreID(), resolvedId.Version(), resolvedId.Locale(), resolvedId.ObjectModel(), revision) {}

void RevisionedID::StoreCounts(const std::uint32_t* counts) {
    coreCount_ = counts[duid_text::kCore];
    versionCount_ = counts[duid_text::kVersion];
    localeCount_ = counts[duid_text::kLocale];
    objectModelCount_ = counts[duid_text::kObjectModel];
}

std::wstring RevisionedID::Version() const { return PartAt(coreCount_ + 1, versionCount_); }

std::wstring RevisionedID::Locale() const { return PartAt(std::size_t{coreCount_} + versionCount_ + 2, localeCount_); }

std::wstring RevisionedID::ObjectModel() const {
    return PartAt(std::size_t{coreCount_} + versionCount_ + localeCount_ + 3, objectModelCount_);
}

std::wstring RevisionedID::Revision() const {
    return PartFrom(std::size_t{coreCount_} + versionCount_ + localeCount_ + objectModelCount_ + 4);
}

std::wstring_view RevisionedID::RevisionView() const noexcept {
    if (IsEmpty()) return {};
    return std::wstring_view(text_).substr(std::size_t{coreCount_} + versionCount_ + localeCount_ + objectModelCount_ + 4);
}

RefID RevisionedID::GetRefID() const {
    if (IsEmpty()) return {};
    return RefID(CoreID(), Version(), Locale());
}

ResolvedID RevisionedID::GetResolvedID() const {
    if (IsEmpty()) return {};
    return ResolvedID(CoreID(), Version(), Locale(), ObjectModel());
}

VersionedID RevisionedID::GetVersionedID() const {
    if (IsEmpty()) return {};
    return VersionedID(CoreID(), Version());
}

RevisionedID GetCoreRevisionedID(const RevisionedID& id) {
    if (id.IsEmpty()) return {};
    return RevisionedID(id.CoreID(), id.Version(), L"core", id.ObjectModel(), id.Revision());
}
