// VersionedID.h — a DU named by its core id and version ("core-version"), lower-cased.
#pragma once

#include <zavrel/core/model/DUID.h>

class VersionedID : public DUID {
public:
    /// The empty id; logs nothing.
    VersionedID() = default;
    /// Built from parts: an empty core gives the empty id, an empty version becomes "4.0";
    /// both are logged. The text is lower-cased (A to Z).
    VersionedID(const std::wstring& coreId, const std::wstring& version);

    friend bool operator<(const VersionedID& a, const VersionedID& b) noexcept { return duid_order::Less(a.text_, b.text_); }
    friend bool operator==(const VersionedID& a, const VersionedID& b) noexcept { return duid_order::Equal(a.text_, b.text_); }
};
