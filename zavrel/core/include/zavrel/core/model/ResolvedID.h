// ResolvedID.h — a DU reference id with its object model ("core-version-locale-objectmodel").
// The text is always lower-cased (A to Z). The object model text is not checked here.
#pragma once

#include <zavrel/core/model/DUID.h>
#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/VersionedID.h>

class ResolvedID : public DUID {
public:
    /// The empty id; logs nothing.
    ResolvedID() = default;
    /// Built from parts; an empty core gives the empty id, other empty parts take "4.0",
    /// "core" and "nu". Each repair is logged.
    ResolvedID(const std::wstring& coreId, const std::wstring& version, const std::wstring& locale,
               const std::wstring& objectModel);
    /// Parsed at the last three dashes; shorter forms are logged and read with the defaults.
    explicit ResolvedID(const std::wstring& text);
    /// The reference id's parts with an object model text.
    ResolvedID(const RefID& refId, const std::wstring& objectModel);

    /// The version part; "" for the empty id.
    std::wstring Version() const;
    /// The locale part; "" for the empty id.
    std::wstring Locale() const;
    /// Everything after the third separator; "" for the empty id.
    std::wstring ObjectModel() const;

    /// The reference id of core, version and locale; empty (without logging) for the empty id.
    RefID GetRefID() const;
    /// The versioned id of core and version; empty (without logging) for the empty id.
    VersionedID GetVersionedID() const;

    friend bool operator<(const ResolvedID& a, const ResolvedID& b) noexcept { return duid_order::Less(a.text_, b.text_); }
    friend bool operator==(const ResolvedID& a, const ResolvedID& b) noexcept { return duid_order::Equal(a.text_, b.text_); }

private:
    std::uint32_t versionCount_ = 0;
    std::uint32_t localeCount_ = 0;
};
