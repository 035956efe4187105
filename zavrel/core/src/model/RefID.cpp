// RefID.cpp — building, parsing and reading DU reference ids.
#include <zavrel/core/model/RefID.h>

#include "DUIDText.h"

namespace {
constexpr duid_text::IdKind kKind{L"RefID", 3, true};
}

RefID::RefID(const std::wstring& coreId, const std::wstring& version, const std::wstring& locale) {
    duid_text::Counts counts{};
    duid_text::Compose(kKind, {coreId, version, locale}, text_, counts);
    coreCount_ = counts[duid_text::kCore];
    versionCount_ = counts[duid_text::kVersion];
}

RefID::RefID(const std::wstring& text) {
    duid_text::Parts parts;
    duid_text::SplitAtDashes(kKind, text, text.size(), parts);
    duid_text::RepairParsed(kKind, text, parts);
    *this = RefID(parts[duid_text::kCore], parts[duid_text::kVersion], parts[duid_text::kLocale]);
}

std::wstring RefID::Version() const { return PartAt(coreCount_ + 1, versionCount_); }

std::wstring RefID::Locale() const { return PartFrom(std::size_t{coreCount_} + versionCount_ + 2); }
