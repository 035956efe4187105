// RevisionedID.h — one concrete build of a DU: "core-version-locale-objectmodel,revision".
// Unlike the other ids it keeps the letter case of its parts; it still orders and compares
// with A to Z folded, like every id.
#pragma once

#include <zavrel/core/model/DUID.h>

#include <string_view>
#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/model/VersionedID.h>

class RevisionedID : public DUID {
public:
    /// The empty id; logs nothing.
    RevisionedID() = default;
    /// Built from parts; an empty core gives the empty id, other empty parts take "4.0",
    /// "core", "nu" and "0". Each repair is logged.
    RevisionedID(const std::wstring& coreId, const std::wstring& version, const std::wstring& locale,
                 const std::wstring& objectModel, const std::wstring& revision);
    /// Parsed at the last "," and the last three dashes before it. A text without "," has
    /// revision "0" (logged as an empty revision).
    explicit RevisionedID(const std::wstring& text);
    /// The resolved id's parts with a revision text.
    RevisionedID(const ResolvedID& resolvedId, const std::wstring& revision);

    /// The parts; each "" for the empty id.
    std::wstring Version() const;
    std::wstring Locale() const;
    std::wstring ObjectModel() const;
    /// Everything after the ",".
    std::wstring Revision() const;
    /// The same part as a view into the id's own text: valid while the id lives unchanged.
    std::wstring_view RevisionView() const noexcept;

    /// Narrower ids of this one's parts (lower-cased); empty, without logging, for the empty id.
    RefID GetRefID() const;
    ResolvedID GetResolvedID() const;
    VersionedID GetVersionedID() const;

    friend bool operator<(const RevisionedID& a, const RevisionedID& b) noexcept { return duid_order::Less(a.text_, b.text_); }
    friend bool operator==(const RevisionedID& a, const RevisionedID& b) noexcept { return duid_order::Equal(a.text_, b.text_); }

private:
    /// Takes the part counts that composing the text produced (core first).
    void StoreCounts(const std::uint32_t* counts);

    std::uint32_t versionCount_ = 0;
    std::uint32_t localeCount_ = 0;
    std::uint32_t objectModelCount_ = 0;
};

/// The core form of a localized DU: the same id with its locale replaced by "core" (letter case
/// of the other parts kept). The empty id stays empty.
RevisionedID GetCoreRevisionedID(const RevisionedID& id);

