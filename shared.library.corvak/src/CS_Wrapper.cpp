// CS_Wrapper.cpp — the critical section over a recursive mutex.
#include <corvak/CS_Wrapper.h>

namespace CORVAK_NAMESPACE {

CS_Wrapper::CS_Wrapper() = default;
CS_Wrapper::~CS_Wrapper() = default;

void CS_Wrapper::Lock() {
    m_section.lock();
}

void CS_Wrapper::Unlock() {
    m_section.unlock();
}

bool CS_Wrapper::TryLock() {
    return m_section.try_lock();
}

} // namespace CORVAK_NAMESPACE
