// RefCount.h — CRefCount, the intrusive reference count of the library's shared objects, and
// CSmartRefCountPtr, the pointer that owns one reference.
//
// Invariants:
//  1. A new object starts with a count of 1: its creator owns the first reference; no addRef
//     follows new.
//  2. The object deletes itself when release brings the count to 0; nothing else deletes it.
//  3. When the destructor runs the count is 0; otherwise it reports an assertion and still
//     completes.
// addRef, release and getCount are safe from any thread at once; one smart pointer object is
// not (two threads must not assign the same pointer at once).
#pragma once

#include <corvak/CorvakBuild.h>
#include <corvak/SInterlocked.h>

#include <utility>

namespace CORVAK_NAMESPACE {

class CORVAK_API CRefCount {
public:
    CRefCount() noexcept : m_lRefCount(1) {}
    // A copy has owners of its own: it starts at 1 whatever the source's count.
    CRefCount(const CRefCount&) noexcept : m_lRefCount(1) {}
    // The count belongs to each object's own owners and is never assigned.
    CRefCount& operator=(const CRefCount&) noexcept { return *this; }

    // Adds one reference; the new count.
    virtual int32_t addRef() const noexcept;
    // Drops one reference and deletes the object when none is left; the new count (0: the
    // object is gone and must not be touched).
    virtual int32_t release() const noexcept;
    // The current count, read with a full barrier.
    int32_t getCount() const noexcept;

protected:
    virtual ~CRefCount();
    // Plain store of 0, for an object that a single thread owns and is about to destroy.
    void clearRefCount() const noexcept;

private:
    mutable SInterlockedInt32s m_lRefCount;
};

// Owns one reference to a T (derived from CRefCount), or nothing.
template <class T>
class CSmartRefCountPtr {
public:
    CSmartRefCountPtr() noexcept = default;
    // Takes over the creator's reference: no addRef.
    CSmartRefCountPtr(T* object) noexcept : m_p(object) {}
    CSmartRefCountPtr(const CSmartRefCountPtr& other) noexcept : m_p(other.m_p) {
        if (m_p != nullptr)
            m_p->addRef();
    }
    ~CSmartRefCountPtr() {
        if (m_p != nullptr)
            m_p->release();
    }
    // Takes over the creator's reference of the new target, then releases the old one.
    CSmartRefCountPtr& operator=(T* object) noexcept {
        T* old = std::exchange(m_p, object);
        if (old != nullptr && old != object)
            old->release();
        return *this;
    }
    // addRef on the new target, then release on the old one.
    CSmartRefCountPtr& operator=(const CSmartRefCountPtr& other) noexcept {
        T* incoming = other.m_p;
        if (incoming != nullptr)
            incoming->addRef();
        T* old = std::exchange(m_p, incoming);
        if (old != nullptr)
            old->release();
        return *this;
    }

    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    T* get() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool operator!() const noexcept { return m_p == nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace CORVAK_NAMESPACE
