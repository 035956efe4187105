// SIMap.h — SIMap, the library's ordered map: a standard map ordered by the key type's
// operator< behind a virtual destructor. For string keys that is the fast order (shorter
// first); for SMapStringCaseInsensitive the same without regard to case.
#pragma once

#include <corvak/CorvakBuild.h>

#include <iterator>
#include <map>

namespace CORVAK_NAMESPACE {

template <class K, class V>
class SIMap {
public:
    using map_type = std::map<K, V>;

    // A position in the map that also knows the map's first and end positions.
    class Iterator {
    public:
        Iterator() = default;
        Iterator(typename map_type::const_iterator at, typename map_type::const_iterator first,
                 typename map_type::const_iterator end)
            : m_at(at), m_first(first), m_end(end) {}

        bool IsEnd() const { return m_at == m_end; }
        bool IsFirst() const { return m_at == m_first; }
        Iterator& operator++() {
            if (m_at != m_end)
                ++m_at;
            return *this;
        }
        Iterator& operator--() {
            if (m_at != m_first)
                --m_at;
            return *this;
        }
        const K& GetKey() const { return m_at->first; }
        const V& GetValue() const { return m_at->second; }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }
        bool operator!=(const Iterator& other) const { return m_at != other.m_at; }

    private:
        typename map_type::const_iterator m_at;
        typename map_type::const_iterator m_first;
        typename map_type::const_iterator m_end;
    };

    SIMap() = default;
    SIMap(const SIMap& other) = default;
    SIMap& operator=(const SIMap& other) {
        if (&other != this) {
            m_map.clear();
            m_map.insert(other.m_map.begin(), other.m_map.end());
        }
        return *this;
    }
    virtual ~SIMap() = default;

    // Inserts the pair; an equal key keeps its stored spelling and takes the new value.
    void Insert(const K& key, const V& value) {
        auto [at, inserted] = m_map.emplace(key, value);
        if (!inserted)
            at->second = value;
    }
    // Inserts the pair only when the key is absent; true when it was inserted. Keys that come
    // in the map's order are placed at the end without a search.
    bool InsertNew(const K& key, const V& value) {
        const std::size_t before = m_map.size();
        m_map.emplace_hint(m_map.end(), key, value);
        return m_map.size() != before;
    }
    void SetAt(const K& key, const V& value) { Insert(key, value); }
    void Update(const K& key, const V& value) { Insert(key, value); }
    // Inserts every entry of other in key order.
    void Insert(const SIMap& other) {
        if (&other == this)
            return;
        for (const auto& [key, value] : other.m_map)
            Insert(key, value);
    }

    // Found: value receives a copy, true; else false and value untouched.
    bool Lookup(const K& key, V& value) const {
        const auto at = m_map.find(key);
        if (at == m_map.end())
            return false;
        value = at->second;
        return true;
    }
    bool RemoveKey(const K& key) { return m_map.erase(key) != 0; }
    void RemoveAll() noexcept { m_map.clear(); }
    unsigned GetCount() const noexcept { return static_cast<unsigned>(m_map.size()); }
    bool IsEmpty() const noexcept { return m_map.empty(); }

    Iterator GetFirst() const { return at(m_map.begin()); }
    Iterator Begin() const { return at(m_map.begin()); }
    Iterator GetIterator() const { return at(m_map.begin()); }
    // The last entry; for an empty map the end.
    Iterator GetLast() const { return at(m_map.empty() ? m_map.end() : std::prev(m_map.end())); }
    Iterator End() const { return at(m_map.end()); }
    Iterator Find(const K& key) const { return at(m_map.find(key)); }
    Iterator BeginAt(const K& key) const { return at(m_map.find(key)); }

    const map_type& map() const noexcept { return m_map; }

private:
    Iterator at(typename map_type::const_iterator position) const {
        return Iterator(position, m_map.begin(), m_map.end());
    }

    map_type m_map;
};

} // namespace CORVAK_NAMESPACE
