// SqliteManifest_DataBinding.cpp — records to row values and back.
#include "SqliteManifest_DataBinding.h"

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/StringConversion.h>

#include <cstdint>
#include <sstream>

namespace {

// Converts manifest records to lists of text values and back, one value per member, purely by
// position. Each ToValueList streams its record's members through a temporary Writer, and each
// FromValueList fills members through a temporary Reader, which gets its integers from readNumber.
// Where a record has both, they name the same members in the same order; nothing else ties a value
// to its member, so the two lists and the asserted count have to change together. Writer and
// Reader only refer to the caller's list and do not own it.
template <class Number>
Number readNumber(const std::string& text) {
    std::istringstream in(text);
    Number number{};
    // Without this check a failed extraction would hand back what the stream left behind, such as
    // 0 for "abc". Overflow also counts as failure: "3000000000" gives -1 as a 32-bit int but
    // 3000000000 as int64_t. A stored "-1" cannot be told from an unreadable value.
    if (!(in >> number)) return -1;
    return number;
}

// Appends members in order; each overload converts one member kind.
class Writer {
public:
    // Values are appended, while Reader counts from index 0, so leftovers in the list would shift
    // every member.
    explicit Writer(ValueList& valueList) : values_(valueList) { INSTALL_ASSERT(valueList.empty()); }
    Writer& operator<<(const std::wstring& text) {
        values_.push_back(PocoWrapper::toNarrow(text));
        return *this;
    }
    // Members of type int widen to int64_t and land here too, so 7 becomes "7" for both types and
    // -1 becomes "-1".
    Writer& operator<<(std::int64_t number) {
        values_.push_back(std::to_string(number));
        return *this;
    }

private:
    ValueList& values_;
};

// Reads members in order from a list of the expected length.
class Reader {
public:
    explicit Reader(const ValueList& values) : values_(values) {}
    // The readers take non-const references, so a member must have exactly one of the three
    // supported types; a bool member, for example, would not compile.
    Reader& operator>>(std::wstring& text) {
        // The index is not checked here, so the list's length must be settled before the first
        // read.
        text = PocoWrapper::toWide(values_[next_++]);
        return *this;
    }
    Reader& operator>>(int& number) {
        number = readNumber<int>(values_[next_++]);
        return *this;
    }
    Reader& operator>>(std::int64_t& number) {
        number = readNumber<std::int64_t>(values_[next_++]);
        return *this;
    }

private:
    const ValueList& values_;
    std::size_t next_ = 0;
};

}  // namespace

void ToValueList(const ManifestMetaInfo& r, ValueList& v) { Writer(v) << r.key << r.value; }
void ToValueList(const ManifestInstallEntry& r, ValueList& v) { Writer(v) << r.pk << r.id << r.type << r.duid << r.oem << r.name; }
void ToValueList(const ManifestInstallEntryPrime& r, ValueList& v) { Writer(v) << r.pk << r.isEnabled; }
void ToValueList(const ManifestDU& r, ValueList& v) {
    Writer(v) << r.pk << r.id << r.version << r.locale << r.objmodel << r.revision << r.installed;
}
void ToValueList(const ManifestInstallEntryDUHaveInfo& r, ValueList& v) { Writer(v) << r.iepk << r.dupk; }
void ToValueList(const ManifestInstance& r, ValueList& v) { Writer(v) << r.pk << r.id << r.ieid; }
void ToValueList(const ManifestInstanceRef& r, ValueList& v) { Writer(v) << r.iepk << r.instpk; }
void ToValueList(const ManifestDUTransaction& r, ValueList& v) {
    Writer(v) << r.pk << r.timestamp << r.type << r.productid << r.installuserid << r.setuplang << r.commit;
}
void ToValueList(const ManifestHistoryDU& r, ValueList& v) {
    Writer(v) << r.pk << r.coreDuId << r.version << r.locale << r.objModel << r.revision << r.duFolderLastSeen;
}
void ToValueList(const ManifestDUAction& r, ValueList& v) { Writer(v) << r.transactionPk << r.historyDuPk << r.type; }
void ToValueList(const ManifestTransactionProperty& r, ValueList& v) {
    Writer(v) << r.id << r.value << r.coordinate << r.isInstall;
}
void ToValueList(const ManifestTransactionElement& r, ValueList& v) {
    Writer(v) << r.coordinate << r.isInstall << r.isForward << r.done << r.attemptCount;
}
void ToValueList(const ManifestCachedDUProperty& r, ValueList& v) { Writer(v) << r.duId << r.id << r.value; }

void FromValueList(const ValueList& valueList, ManifestMetaInfo& r) {
    INSTALL_ASSERT(valueList.size() == 2);
    Reader(valueList) >> r.key >> r.value;
}
void FromValueList(const ValueList& valueList, ManifestInstallEntry& r) {
    INSTALL_ASSERT(valueList.size() == 6);
    Reader(valueList) >> r.pk >> r.id >> r.type >> r.duid >> r.oem >> r.name;
}
void FromValueList(const ValueList& valueList, ManifestInstallEntryPrime& r) {
    INSTALL_ASSERT(valueList.size() == 2);
    Reader(valueList) >> r.pk >> r.isEnabled;
}
void FromValueList(const ValueList& valueList, ManifestDU& r) {
    // Seven is the number of members streamed below. A shorter list would send Reader past its
    // end, and a longer one would leave values unread.
    INSTALL_ASSERT(valueList.size() == 7);
    Reader(valueList) >> r.pk >> r.id >> r.version >> r.locale >> r.objmodel >> r.revision >> r.installed;
}
void FromValueList(const ValueList& valueList, ManifestInstallEntryDUHaveInfo& r) {
    INSTALL_ASSERT(valueList.size() == 2);
    Reader(valueList) >> r.iepk >> r.dupk;
}
void FromValueList(const ValueList& valueList, ManifestInstance& r) {
    INSTALL_ASSERT(valueList.size() == 3);
    Reader(valueList) >> r.pk >> r.id >> r.ieid;
}
void FromValueList(const ValueList& valueList, ManifestInstanceRef& r) {
    INSTALL_ASSERT(valueList.size() == 2);
    Reader(valueList) >> r.iepk >> r.instpk;
}
void FromValueList(const ValueList& valueList, ManifestDUTransaction& r) {
    INSTALL_ASSERT(valueList.size() == 7);
    Reader(valueList) >> r.pk >> r.timestamp >> r.type >> r.productid >> r.installuserid >> r.setuplang >> r.commit;
}
void FromValueList(const ValueList& valueList, ManifestHistoryDU& r) {
    INSTALL_ASSERT(valueList.size() == 7);
    Reader(valueList) >> r.pk >> r.coreDuId >> r.version >> r.locale >> r.objModel >> r.revision >> r.duFolderLastSeen;
}
void FromValueList(const ValueList& valueList, ManifestDUAction& r) {
    INSTALL_ASSERT(valueList.size() == 3);
    Reader(valueList) >> r.transactionPk >> r.historyDuPk >> r.type;
}
void FromValueList(const ValueList& valueList, ManifestTransactionProperty& r) {
    INSTALL_ASSERT(valueList.size() == 4);
    Reader(valueList) >> r.id >> r.value >> r.coordinate >> r.isInstall;
}
void FromValueList(const ValueList& valueList, ManifestTransactionElement& r) {
    INSTALL_ASSERT(valueList.size() == 5);
    Reader(valueList) >> r.coordinate >> r.isInstall >> r.isForward >> r.done >> r.attemptCount;
}
void FromValueList(const ValueList& valueList, ManifestCachedDUProperty& r) {
    INSTALL_ASSERT(valueList.size() == 3);
    Reader(valueList) >> r.duId >> r.id >> r.value;
}
// Fills a query result rather than a table record, so the order is the query's own: revision comes
// before objmodel here, the reverse of ManifestDU. The caller must pass at least ten values;
// toRecords checks the width against kLatestDuColumns first.
void FromValueList(const ValueList& valueList, LatestDuEntry& r) {
    Reader(valueList) >> r.id >> r.version >> r.locale >> r.revision >> r.objmodel >> r.ieid >> r.type >> r.name >> r.oem >>
        r.installed;
}
// Takes the first value only, so the list must not be empty.
void FromValueList(const ValueList& valueList, wstringName& r) { Reader(valueList) >> r.name; }
