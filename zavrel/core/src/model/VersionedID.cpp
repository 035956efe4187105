// VersionedID.cpp — building a versioned DU id.
#include <zavrel/core/model/VersionedID.h>

#include "DUIDText.h"

namespace {
constexpr duid_text::IdKind kKind{L"VersionedID", 2, true};
}

VersionedID::VersionedID(const std::wstring& coreId, const std::wstring& version) {
    duid_text::Counts counts{};
    duid_text::Compose(kKind, {coreId, version}, text_, counts);
    coreCount_ = counts[duid_text::kCore];
}
