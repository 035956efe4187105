// ContainersTest.cpp — arrays, ordered maps with the case-insensitive key, sets and the
// networking records they carry.
#include <corvak/NetworkRecords.h>
#include <corvak/SIArray.h>
#include <corvak/SIMap.h>
#include <corvak/SISet.h>
#include <corvak/SMapStringCaseInsensitive.h>

#include "CorvakTestSupport.h"

namespace {

using namespace corvaktest;

// Checks the templates from the caller's side: each test builds its own containers, changes them
// and reads the result back, so no test depends on another. The array tests follow index
// arithmetic and growth, the map tests follow key equality, ordering and merging, and the last one
// covers a set and a list of proxy records. Text reaches the maps through two key types, one that
// ignores case and one that compares exactly, and the expected counts and orders follow from that
// choice.
TEST(ContainersTest, ArrayAddInsertRemoveAppend) {
    SIArray<SWCharString> a;
    EXPECT_EQ(a.Add(u"one"), 0u);
    EXPECT_EQ(a.Add(u"three"), 1u);
    a.InsertAt(1, u"two");
    // Index 3 equals the size here, which is allowed and means appending: 3 elements plus 2 copies
    // of "four" give 5.
    a.InsertAt(3, u"four", 2);
    EXPECT_EQ(a.GetSize(), 5u);
    EXPECT_TRUE(a[1] == u"two");
    // A count that runs past the end is cut to what is there: only the elements at 3 and 4 go.
    a.RemoveAt(3, 10);
    EXPECT_EQ(a.GetSize(), 3u);
    SIArray<SWCharString> empty;
    // Append returns the index where the added part begins, which is the former size, even when
    // nothing is added.
    EXPECT_EQ(a.Append(empty), 3u);
    EXPECT_EQ(a.Append(a), 3u);  // appending itself doubles it
    EXPECT_EQ(a.GetSize(), 6u);
    a.ElementAt(0) = u"first";
    EXPECT_TRUE(a.GetAt(0) == u"first");
    SIArray<SWCharString> copy(a);
    a.RemoveAll();
    EXPECT_EQ(copy.GetSize(), 6u);
    EXPECT_THROW(a.GetAt(0), std::out_of_range);
    EXPECT_THROW(a.InsertAt(1, u"x"), std::out_of_range);
}

TEST(ContainersTest, ArraySetSizeGrowth) {
    SIArray<int> a;
    a.Add(1);
    a.Add(2);
    a.SetSize(2);  // keep the capacity at two elements
    ASSERT_GE(a.GetCapacity(), 2u);
    SIArray<int> exact;
    exact.SetSize(2);
    ASSERT_EQ(exact.GetCapacity(), 2u);
    exact.SetSize(5);  // below 40 elements: grows by 4 beyond the capacity
    EXPECT_EQ(exact.GetSize(), 5u);
    // The step is added to the old capacity, 2 + 4 = 6, and that covers the 5 elements asked for.
    EXPECT_EQ(exact.GetCapacity(), 6u);
    exact.SetSize(3);
    EXPECT_EQ(exact.GetSize(), 3u);
    exact.SetSize(0, 7);
    EXPECT_EQ(exact.GetSize(), 0u);
}

TEST(ContainersTest, CaseInsensitiveMapKeepsFirstSpelling) {
    SIMap<SMapStringCaseInsensitive, SLibString> map;
    map.Insert(LT("KEY"), LT("first"));
    map.Insert(LT("Key"), LT("second"));
    EXPECT_EQ(map.GetCount(), 1u);
    SLibString value;
    EXPECT_TRUE(map.Lookup(LT("kEy"), value));
    EXPECT_TRUE(value == LT("second"));
    EXPECT_TRUE(SLibString(map.GetFirst().GetKey()) == LT("KEY"));  // the first spelling stays

    SLibString untouched(LT("unchanged"));
    // A failed lookup must leave the output argument as it was, so a caller can preset a default.
    EXPECT_FALSE(map.Lookup(LT("missing"), untouched));
    EXPECT_TRUE(untouched == LT("unchanged"));
    EXPECT_FALSE(map.RemoveKey(LT("missing")));
    EXPECT_TRUE(map.RemoveKey(LT("key")));
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.End(), map.GetLast());
}

TEST(ContainersTest, MapOrderIsShorterFirst) {
    SIMap<SMapStringCaseInsensitive, int> map;
    map.Insert(LT("aa"), 1);
    map.Insert(LT("b"), 2);
    map.Insert(LT("AC"), 3);
    map.Insert(LT("ab"), 4);
    std::vector<int> order;
    for (auto it = map.Begin(); !it.IsEnd(); ++it)
        order.push_back(it.GetValue());
    EXPECT_EQ(order, (std::vector<int>{2, 1, 4, 3}));  // b, aa, ab, AC
    EXPECT_EQ(map.GetLast().GetValue(), 3);
    EXPECT_EQ(map.Find(LT("AA")).GetValue(), 1);
    // "zz" sorts after "AC", the last key, so no key lies at or after it.
    EXPECT_TRUE(map.BeginAt(LT("zz")).IsEnd());

    SIMap<SWCharString, int> exact;
    exact.Insert(u"b", 1);
    exact.Insert(u"aa", 2);
    exact.Insert(u"B", 3);
    EXPECT_EQ(exact.GetCount(), 3u);
    EXPECT_EQ(exact.GetFirst().GetValue(), 3);  // "B" < "b" unit by unit

    // InsertNew keeps the first value, whether the key comes in order or not.
    SIMap<SWCharString, int> first;
    // "c" arrives after "bb" but sorts before it, which covers the out-of-order case; the repeated
    // "a" and "bb" return false and their values 3 and 5 are dropped.
    for (const auto& [key, value] : {std::pair{u"a", 1}, {u"bb", 2}, {u"a", 3}, {u"c", 4}, {u"bb", 5}}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(first.InsertNew(key, value), value == 1 || value == 2 || value == 4);
    }
    std::vector<int> values;
    for (auto it = first.Begin(); !it.IsEnd(); ++it)
        values.push_back(it.GetValue());
    EXPECT_EQ(values, (std::vector<int>{1, 4, 2}));  // "a", "c", "bb": shorter keys first
}

TEST(ContainersTest, MapCopyAndMerge) {
    CMapNameValuePair pairs;
    pairs.Insert(LT("Name"), LT("value"));
    CMapNameValuePair other;
    other.Insert(LT("x"), LT("y"));
    other = pairs;
    EXPECT_EQ(other.GetCount(), 1u);
    // Assigning a map to itself must not clear it before the copy is taken.
    other = other;
    EXPECT_EQ(other.GetCount(), 1u);
    SIMap<SMapStringCaseInsensitive, SLibString> merged;
    merged.Insert(LT("NAME"), LT("old"));
    // Merging overwrites: "Name" and "NAME" are one key here, so "old" gives way to "value".
    merged.Insert(pairs);
    SLibString value;
    ASSERT_TRUE(merged.Lookup(LT("name"), value));
    EXPECT_TRUE(value == LT("value"));
}

TEST(ContainersTest, SetAndSocksRecords) {
    SISet<SWCharStringCI> set;
    EXPECT_TRUE(set.insert(u"Alpha").second);
    EXPECT_FALSE(set.insert(u"ALPHA").second);
    EXPECT_TRUE(set.contains(u"alpha"));
    EXPECT_EQ(set.size(), 1u);

    Registry_SocksServers servers;
    Registry_SocksServer entry;
    EXPECT_EQ(entry.m_port, 1080);
    entry.m_version = 5;
    entry.m_host = LT("proxy");
    servers.Add(entry);
    Registry_SocksServers copy(servers);
    EXPECT_TRUE(copy[0] == entry);
}

} // namespace
