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
    coreCount_ = counts[duid_text::kCore];
    versionCount_ = counts[duid_text::kVersion];
    localeCount_ = counts[duid_text::kLocale];
    objectModelCount_ = counts[duid_text::kObjectModel];
}

RevisionedID::RevisionedID(const std::wstring& text) {
    // A text without a revision is read as if it ended in ",": the revision is then empty and
    // logged with that comma, which shows in the log line which form was read.
    std::wstring copy = text;
    std::size_t comma = copy.rfind(L',');
    if (comma == std::wstring::npos && !copy.empty()) {
        copy += L',';
        comma = copy.size() - 1;
    }
    const std::size_t end = (comma == std::wstring::npos) ? 0 : comma;

    duid_text::Parts parts;
    duid_text::SplitAtDashes(kKind, copy, end, parts);
    parts[duid_text::kRevision] = (comma == std::wstring::npos) ? std::wstring() : copy.substr(comma + 1);
    duid_text::RepairParsed(kKind, copy, parts);
    *this = RevisionedID(parts[duid_text::kCore], parts[duid_text::kVersion], parts[duid_text::kLocale],
                         parts[duid_text::kObjectModel], parts[duid_text::kRevision]);
}

RevisionedID::RevisionedID(const ResolvedID& resolvedId, const std::wstring& revision)
    : RevisionedID(resolvedId.CoreID(), resolvedId.Version(), resolvedId.Locale(), resolvedId.ObjectModel(), revision) {}

std::wstring RevisionedID::Version() const { return PartAt(coreCount_ + 1, versionCount_); }

std::wstring RevisionedID::Locale() const { return PartAt(std::size_t{coreCount_} + versionCount_ + 2, localeCount_); }

std::wstring RevisionedID::ObjectModel() const {
    return PartAt(std::size_t{coreCount_} + versionCount_ + localeCount_ + 3, objectModelCount_);
}

std::wstring RevisionedID::Revision() const {
    return PartFrom(std::size_t{coreCount_} + versionCount_ + localeCount_ + objectModelCount_ + 4);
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
