// RefID.h — a DU reference id: core id, version and locale ("core-version-locale"), the form
// in which seeds refer to a DU and in which DU-scoped property ids name their scope.
// The text is always lower-cased (A to Z).
#pragma once

#include <zavrel/core/model/DUID.h>

class RefID : public DUID {
public:
    /// The empty id; logs nothing.
    RefID() = default;
    /// Built from parts: an empty core gives the empty id; empty version and locale become
    /// "4.0" and "core". Each repair is logged.
    RefID(const std::wstring& coreId, const std::wstring& version, const std::wstring& locale);
    /// Parsed from "core-version-locale" split at the last two dashes (the core may hold
    /// dashes). Shorter forms are logged and read with the defaults; empty parts are logged.
    explicit RefID(const std::wstring& text);

    /// The version part; "" for the empty id.
    std::wstring Version() const;
    /// Everything after core, version and their dashes; "" for the empty id.
    std::wstring Locale() const;

    friend bool operator<(const RefID& a, const RefID& b) noexcept { return duid_order::Less(a.text_, b.text_); }
    friend bool operator==(const RefID& a, const RefID& b) noexcept { return duid_order::Equal(a.text_, b.text_); }

private:
    std::uint32_t versionCount_ = 0;
};
