// CS_Wrapper.h — owner of one critical section: recursive for the owning thread, blocking for
// others. Unlock must be called once per successful Lock or TryLock. Not copyable.
#pragma once

#include <corvak/CorvakBuild.h>

#include <mutex>

namespace CORVAK_NAMESPACE {

class CORVAK_API CS_Wrapper {
public:
    CS_Wrapper();
    ~CS_Wrapper();
    CS_Wrapper(const CS_Wrapper&) = delete;
    CS_Wrapper& operator=(const CS_Wrapper&) = delete;

    // Enters the section; a thread that already owns it enters again.
    void Lock();
    // Leaves the section once.
    void Unlock();
    // Enters the section when that needs no wait (always for the owner); true when entered.
    bool TryLock();

private:
    std::recursive_mutex m_section;
};

// Enters a critical section for the life of the guard.
class CORVAK_API CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CS_Wrapper& section) : m_section(&section) { m_section->Lock(); }
    ~CriticalSectionGuard() { m_section->Unlock(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CS_Wrapper* m_section;
};

} // namespace CORVAK_NAMESPACE
