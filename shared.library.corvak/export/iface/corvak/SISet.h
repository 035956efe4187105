// SISet.h — SISet, the library's ordered set: a standard set behind a virtual destructor.
// Inserting an element already present leaves the set unchanged.
#pragma once

#include <corvak/CorvakBuild.h>

#include <set>

namespace CORVAK_NAMESPACE {

template <class T>
class SISet : public std::set<T> {
public:
    using std::set<T>::set;
    SISet() = default;
    SISet(const SISet&) = default;
    SISet& operator=(const SISet&) = default;
    virtual ~SISet() = default;

    // True when the element is in the set.
    bool contains(const T& value) const { return this->find(value) != this->end(); }
};

} // namespace CORVAK_NAMESPACE
