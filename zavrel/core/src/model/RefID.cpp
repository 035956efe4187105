// RefID.cpp — building, parsing and reading DU reference ids.
#include <zavrel/core/model/RefID.h>

#include "DUIDText.h"

namespace {
constexpr duid_text::IdKind kKind{L"RefID", 3, true};
}

RefID::RefID(const std::wstring& coreId, const std::wstring& version, const std::wstring& locale) {
    duid_text::Counts counts{};
    duid_text::Compose(kKind, {coreId, version, locale}, text_, counts);
    StoreCounts(counts.data());
}

RefID::RefID(const std::wstring& text) {
    duid_text::Counts counts{};
    duid_text::Parse(kKind, text, text_, counts);
    StoreCounts(counts.data());
}

void RefID::StoreCounts(const std::uint32_t* counts) {
    coreCount_ = counts[duid_text::kCore];
    versionCount_ = counts[duid_text::kVersion];
}

std::wstring RefID::Version() const { return PartAt(coreCount_ + 1, versionCount_); }

std::wstring RefID::Locale() const { return PartFrom(std::size_t{coreCount_} + versionCount_ + 2); }
