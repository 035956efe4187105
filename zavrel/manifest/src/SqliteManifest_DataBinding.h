// SqliteManifest_DataBinding.h — records to row values and back.
//
// Texts travel as UTF-8, integers as their decimal text. Reading an integer skips leading blanks
// and stops at the first character that cannot continue the number (" 12" and "12abc" read 12);
// a value that holds no number at all reads as -1, the unknown value, so a damaged cell is never
// mistaken for a real key or flag.
//
// ToValueList appends to an empty list (installer assertion "valueList.empty()"); FromValueList
// of a table record requires exactly the table's number of values (installer assertion
// "valueList.size() == N"). Rows read from a file are checked for their width before they get
// here, so only a programming error reaches these assertions.
#pragma once

#include <zavrel/manifest/ManifestRecords.h>

#include <string>
#include <vector>

using ValueList = std::vector<std::string>;

void ToValueList(const ManifestMetaInfo& record, ValueList& valueList);
void ToValueList(const ManifestInstallEntry& record, ValueList& valueList);
void ToValueList(const ManifestInstallEntryPrime& record, ValueList& valueList);
void ToValueList(const ManifestDU& record, ValueList& valueList);
void ToValueList(const ManifestInstallEntryDUHaveInfo& record, ValueList& valueList);
void ToValueList(const ManifestInstance& record, ValueList& valueList);
void ToValueList(const ManifestInstanceRef& record, ValueList& valueList);
void ToValueList(const ManifestDUTransaction& record, ValueList& valueList);
void ToValueList(const ManifestHistoryDU& record, ValueList& valueList);
void ToValueList(const ManifestDUAction& record, ValueList& valueList);
void ToValueList(const ManifestTransactionProperty& record, ValueList& valueList);
void ToValueList(const ManifestTransactionElement& record, ValueList& valueList);
void ToValueList(const ManifestCachedDUProperty& record, ValueList& valueList);

void FromValueList(const ValueList& valueList, ManifestMetaInfo& record);
void FromValueList(const ValueList& valueList, ManifestInstallEntry& record);
void FromValueList(const ValueList& valueList, ManifestInstallEntryPrime& record);
void FromValueList(const ValueList& valueList, ManifestDU& record);
void FromValueList(const ValueList& valueList, ManifestInstallEntryDUHaveInfo& record);
void FromValueList(const ValueList& valueList, ManifestInstance& record);
void FromValueList(const ValueList& valueList, ManifestInstanceRef& record);
void FromValueList(const ValueList& valueList, ManifestDUTransaction& record);
void FromValueList(const ValueList& valueList, ManifestHistoryDU& record);
void FromValueList(const ValueList& valueList, ManifestDUAction& record);
void FromValueList(const ValueList& valueList, ManifestTransactionProperty& record);
void FromValueList(const ValueList& valueList, ManifestTransactionElement& record);
void FromValueList(const ValueList& valueList, ManifestCachedDUProperty& record);
void FromValueList(const ValueList& valueList, LatestDuEntry& record);
void FromValueList(const ValueList& valueList, wstringName& record);
