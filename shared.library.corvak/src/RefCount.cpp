// RefCount.cpp — the intrusive reference count.
#include <corvak/RefCount.h>

#include "LibAssert.h"

namespace CORVAK_NAMESPACE {

// Keeps the reference count inside the object, which deletes itself when release brings the count
// to zero; it must therefore come from new and must not be used after its last release.
int32_t CRefCount::addRef() const noexcept {
    return m_lRefCount.exchangeInc() + 1;
}

int32_t CRefCount::release() const noexcept {
    // Kept in a local because the member is gone after the delete.
    const int32_t remaining = m_lRefCount.exchangeDec() - 1;
    if (remaining == 0)
        delete this;
    return remaining;
}

int32_t CRefCount::getCount() const noexcept {
    return m_lRefCount.read();
}

void CRefCount::clearRefCount() const noexcept {
    m_lRefCount.nonInterlockedSet(0);
}

CRefCount::~CRefCount() {
    if (SNonInterlockedRead(&m_lRefCount) != 0)
        CORVAK_REPORT("SNonInterlockedRead(&m_lRefCount) == 0");
}

} // namespace CORVAK_NAMESPACE
