// WinDesktopHeapMgr.h — private window stations, each with one desktop, whose places
// ("slots") are handed out round-robin to the child processes that CSIProcess starts, so that
// many children never exhaust one desktop's heap.
//
// The window-station and desktop functions of the system are used through a table of
// functions. The system binding fills it where the system has window stations; this platform
// has none, so a manager made with the default binding reports itself unsupported and
// CSIProcess::createWinDesktopHeapMgr gives null. A caller may supply its own table.
//
// Slot states: 0 free -> 1 reserved (getNextAvailableWinDesktop) -> 2 in use
// (updateAvailableWinDesktop) -> free again once its child has ended. Each desktop's slots are
// read and changed only under that desktop's own lock; no two locks are held together.
//
// Nothing here throws for a failing system function: construction traces the failure and
// leaves a manager with fewer desktops (log record 49301) or none (unsupported).
#pragma once

#include <corvak/SIProcess.h>
#include <corvak/SStringClasses.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace CORVAK_NAMESPACE {

class CORVAK_API CWinDesktopHeapMgr {
public:
    using Handle = void*;  // a window station or desktop; null for none

    // The system functions the manager uses, by their system names. The manager is supported
    // only when the first ten are present.
    struct Functions {
        std::function<Handle(const SLibString& name, uint32_t access)> CreateWindowStationW;
        std::function<bool(Handle station)> SetProcessWindowStation;
        std::function<Handle(const SLibString& name, uint32_t access)> CreateDesktopW;
        std::function<bool(Handle desktop)> SetThreadDesktop;
        std::function<Handle(const SLibString& name, uint32_t access)> OpenWindowStationW;
        std::function<Handle(const SLibString& name, uint32_t access)> OpenDesktopW;
        std::function<Handle()> GetProcessWindowStation;
        std::function<Handle()> GetThreadDesktop;
        std::function<bool(Handle station)> CloseWindowStation;
        std::function<bool(Handle desktop)> CloseDesktop;
        // The object's name (GetUserObjectInformationW of kind 2); false when it cannot be read.
        std::function<bool(Handle object, SLibString& name)> GetUserObjectInformationW;
        // The calling thread's last error, for the failure traces.
        std::function<uint32_t()> GetLastError;
    };

    static constexpr uint32_t kWindowStationAccess = 0xF037F;  // all rights with the standard required ones
    static constexpr uint32_t kDesktopAccess = 0xF01FF;
    static constexpr unsigned long kFewerDesktopsMessageId = 49301;

    // The system binding (none on this platform: the manager is then unsupported).
    static Functions systemFunctions();

    explicit CWinDesktopHeapMgr(uint16_t maxDesktops = 100, uint16_t maxProcessesPerDesktop = 10);
    CWinDesktopHeapMgr(const Functions& functions, uint16_t maxDesktops, uint16_t maxProcessesPerDesktop);
    // Shares the desktops and the window-station and desktop handles; shared handles are
    // closed once, when the last manager sharing them goes.
    CWinDesktopHeapMgr(const CWinDesktopHeapMgr& other);
    CWinDesktopHeapMgr& operator=(const CWinDesktopHeapMgr&) = delete;
    // Closes the handles (when no other manager shares them); running children stay where
    // they are.
    virtual ~CWinDesktopHeapMgr();

    // Supported and at least one desktop made.
    bool isSupported() const noexcept { return m_bIsSupported && m_bIsInitialized; }
    // The number of desktops made.
    unsigned desktopCount() const noexcept { return static_cast<unsigned>(m_desktops.size()); }

    // Reserves a free slot; out: the desktop's name (station\desktop), its id and the slot.
    // False when not supported or every slot is reserved or in use by a living child.
    [[nodiscard]] bool getNextAvailableWinDesktop(SLibString& desktopName, unsigned long& desktopId, unsigned long& processSlot);
    // Records the child started on a reserved slot (also one that failed to start, which
    // frees the slot at the next search). False when the ids are out of range or the slot is
    // not reserved.
    [[nodiscard]] bool updateAvailableWinDesktop(unsigned long desktopId, unsigned long processSlot, const CSIProcess::Child& child);

    // station + "\" + desktop.
    static SLibString makeDesktopName(const SLibString& station, const SLibString& desktop);
    // Splits at "\": true only for exactly two words, which are returned.
    static bool parseDesktopName(const SLibString& name, SLibString& station, SLibString& desktop);
    // The calling process's window station and the calling thread's desktop, joined by "\";
    // false when the functions are missing (always, with the system binding of this platform).
    static bool getCurrentProcessDesktopName(SLibString& name);
    static bool getCurrentProcessDesktopName(const Functions& functions, SLibString& name);

protected:
    // Closes every desktop handle, then every window-station handle made by this manager.
    void freeHandles();

private:
    struct DesktopSlot;
    struct HandleLists;

    void createDesktops(uint16_t maxDesktops);
    // Under the desktop's lock: reserves the slot when it is free.
    bool tryReserve(DesktopSlot& desktop, unsigned slot);

    Functions m_functions;
    bool m_bIsSupported = false;
    bool m_bIsInitialized = false;
    uint16_t m_maxProcessesPerDesktop = 0;
    std::vector<std::shared_ptr<DesktopSlot>> m_desktops;
    std::atomic<int32_t> m_desktopCounter{0};
    std::atomic<int32_t> m_processCounter{0};
    std::shared_ptr<HandleLists> m_handles;
};

} // namespace CORVAK_NAMESPACE
