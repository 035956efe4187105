// SIArray.h — SIArray, the library's growable array: a standard vector behind a virtual
// destructor so that library classes can derive from it. Elements are copied in and out by
// value. Index arguments must be inside the array; they are checked, and an index outside it
// throws std::out_of_range rather than reading or writing outside the array.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <corvak/CorvakBuild.h>

namespace CORVAK_NAMESPACE {

template <class T>
class SIArray {
public:
    SIArray() = default;
    SIArray(const SIArray& other) = default;
    SIArray& operator=(const SIArray& other) = default;
    virtual ~SIArray() = default;

    unsigned GetSize() const noexcept { return static_cast<unsigned>(m_elements.size()); }
    T GetAt(unsigned i) const { return m_elements.at(i); }
    T operator[](unsigned i) const { return m_elements.at(i); }
    T& ElementAt(unsigned i) { return m_elements.at(i); }
    T& operator[](unsigned i) { return m_elements.at(i); }
    void SetAt(unsigned i, T value) { m_elements.at(i) = std::move(value); }

    // Appends a copy; its index.
    unsigned Add(const T& value) {
        m_elements.push_back(value);
        return GetSize() - 1;
    }
    void push_back(const T& value) { m_elements.push_back(value); }
    // Inserts count copies before element i (i may equal the size).
    void InsertAt(unsigned i, const T& value, unsigned count = 1) {
        checkPosition(i);
        m_elements.insert(m_elements.begin() + i, count, value);
    }
    // Removes count elements from i on (clamped to the end).
    void RemoveAt(unsigned i, unsigned count = 1) {
        checkPosition(i);
        const std::size_t last = std::min<std::size_t>(std::size_t(i) + count, m_elements.size());
        m_elements.erase(m_elements.begin() + i, m_elements.begin() + static_cast<std::ptrdiff_t>(last));
    }
    void RemoveAll() noexcept { m_elements.clear(); }
    void clear() noexcept { m_elements.clear(); }
    // Appends copies of other's elements; the index of the first one (the old size).
    unsigned Append(const SIArray& other) {
        const unsigned oldSize = GetSize();
        if (&other == this) {
            const std::vector<T> copy(other.m_elements);
            m_elements.insert(m_elements.end(), copy.begin(), copy.end());
        } else {
            m_elements.insert(m_elements.end(), other.m_elements.begin(), other.m_elements.end());
        }
        return oldSize;
    }
    void Copy(const SIArray& other) {
        if (&other != this)
            m_elements = other.m_elements;
    }
    // Resizes to n elements. When room must be made, growBy (all bits set: 4 below 40
    // elements, size / 8 from 40 on, 1024 above 8191) sets how much beyond the capacity.
    void SetSize(unsigned n, unsigned growBy = static_cast<unsigned>(-1)) {
        if (n == 0) {
            m_elements.clear();
            return;
        }
        if (m_elements.empty()) {
            m_elements.resize(n);
            return;
        }
        if (m_elements.capacity() < n) {
            std::size_t grow = growBy;
            if (growBy == static_cast<unsigned>(-1)) {
                const std::size_t size = m_elements.size();
                grow = size > 8191 ? 1024 : (size < 40 ? 4 : size / 8);
            }
            m_elements.reserve(std::max<std::size_t>(m_elements.capacity() + grow, n));
        }
        m_elements.resize(n);
    }
    std::size_t GetCapacity() const noexcept { return m_elements.capacity(); }

    T* Begin() noexcept { return m_elements.data(); }
    T* End() noexcept { return m_elements.data() + m_elements.size(); }
    const T* Begin() const noexcept { return m_elements.data(); }
    const T* End() const noexcept { return m_elements.data() + m_elements.size(); }

private:
    void checkPosition(unsigned i) const {
        if (i > m_elements.size())
            throw std::out_of_range("SIArray position");
    }

    std::vector<T> m_elements;
};

} // namespace CORVAK_NAMESPACE
