// WinDesktopHeapMgr.cpp — private desktops and their round-robin slots over a table of the
// system's window-station functions.
//
// Invariants:
//   1. A slot's state and child are read and changed only under its desktop's lock, and no
//      code holds two desktop locks at once.
//   2. Every handle the manager made is in the shared handle lists, and each is closed
//      exactly once: by freeHandles, or when the last manager sharing the lists goes.
//   3. The process's window station is switched back after each desktop is made, also when
//      making it failed half-way.
#include <corvak/SGUID.h>
#include <corvak/SStringHelper.h>
#include <corvak/STrace.h>
#include <corvak/SystemErrors.h>
#include <corvak/WinDesktopHeapMgr.h>

#include <mutex>
#include <string>

namespace CORVAK_NAMESPACE {
namespace {

// A slot goes from free to reserved in tryReserve and from reserved to in use in
// updateAvailableWinDesktop. An in-use slot whose child has gone is reserved again directly,
// without passing through free.
constexpr unsigned char kFree = 0, kReserved = 1, kInUse = 2;

SLibString ascii(const std::string& text) {
    SLibString s;
    s.concatFromAscii(text.c_str(), static_cast<unsigned>(text.size()));
    return s;
}

// Level 0 marks progress in this code and level 2 a system call that failed.
void trace(int level, int line, const char* text, const STraceParameter& p1 = STraceParameter(),
           const STraceParameter& p2 = STraceParameter()) {
    STraceObj(level, "swindesktopheapmgr", line, 0)(text, p1, p2);
}

// Each call makes a new GUID, in the unit width of the build, so that station names built from it
// do not collide with those of other managers or processes.
SLibString newGuidText() {
    SGUID guid;
    guid.Create();
#if defined(CORVAK_WIDE_UNITS)
    return guid.ToString();
#else
    return guid.ToAnsiString();
#endif
}

// The ten functions a supported manager needs.
bool allBound(const CWinDesktopHeapMgr::Functions& f) {
    // GetLastError and GetUserObjectInformationW are left out on purpose of this test: the first
    // is checked wherever it is called, and the second is needed by getCurrentProcessDesktopName
    // alone, which checks for it itself.
    return f.CreateWindowStationW && f.SetProcessWindowStation && f.CreateDesktopW && f.SetThreadDesktop &&
           f.OpenWindowStationW && f.OpenDesktopW && f.GetProcessWindowStation && f.GetThreadDesktop &&
           f.CloseWindowStation && f.CloseDesktop;
}

} // namespace

// Copies of a manager share these objects, so a slot reserved through one copy is taken for the
// others too. The name is set once by the constructor and may be read without the lock; the
// process slots may not.
struct CWinDesktopHeapMgr::DesktopSlot {
    struct ProcessSlot {
        CSIProcess::Child child;
        unsigned char state = kFree;
    };
    DesktopSlot(const SLibString& desktopName, unsigned slots) : name(desktopName), processSlots(slots) {}

    SLibString name;
    std::vector<ProcessSlot> processSlots;
    std::mutex lock;
};

// Owns the station and desktop handles on behalf of the managers that share it. Whoever obtains a
// handle must push it here at once, because nothing else closes it.
struct CWinDesktopHeapMgr::HandleLists {
    explicit HandleLists(const Functions& f) : functions(f) {}
    ~HandleLists() { closeAll(); }
    // Desktops are closed before the stations that contain them. Results are ignored, so one
    // failing close does not keep the rest from being tried.
    void closeAll() {
        for (Handle desktop : desktops)
            (void)functions.CloseDesktop(desktop);
        for (Handle station : stations)
            (void)functions.CloseWindowStation(station);
        // Emptying both lists is what lets freeHandles be followed by the destructor: the second
        // pass finds nothing and closes no handle twice.
        desktops.clear();
        stations.clear();
    }

    // A copy of the table, not a reference to the manager's, because these lists can outlive the
    // manager that made them.
    Functions functions;
    std::vector<Handle> stations;
    std::vector<Handle> desktops;
};

CWinDesktopHeapMgr::Functions CWinDesktopHeapMgr::systemFunctions() {
    // This platform has no window stations or desktops: nothing is bound.
    return Functions();
}

// With nothing bound by systemFunctions, allBound fails, so a manager made this way is unsupported
// and getNextAvailableWinDesktop returns false.
CWinDesktopHeapMgr::CWinDesktopHeapMgr(uint16_t maxDesktops, uint16_t maxProcessesPerDesktop)
    : CWinDesktopHeapMgr(systemFunctions(), maxDesktops, maxProcessesPerDesktop) {}

// Sets the support flag first, since it decides whether desktops are made at all, and then derives
// the initialized flag from what createDesktops managed to make.
CWinDesktopHeapMgr::CWinDesktopHeapMgr(const Functions& functions, uint16_t maxDesktops,
                                       uint16_t maxProcessesPerDesktop)
    : m_functions(functions), m_maxProcessesPerDesktop(maxProcessesPerDesktop),
      m_handles(std::make_shared<HandleLists>(functions)) {
    trace(0, __LINE__, "CWinDesktopHeapMgr::CWinDesktopHeapMgr() i_maxDesktops[%1], i_maxProcessesPerDesktop[%2]",
          STraceParameter(static_cast<unsigned long>(maxDesktops)),
          STraceParameter(static_cast<unsigned long>(maxProcessesPerDesktop)));
    m_bIsSupported = maxDesktops > 0 && maxProcessesPerDesktop > 0 && allBound(m_functions);
    if (m_bIsSupported)
        createDesktops(maxDesktops);
    // One finished desktop is enough. createDesktops stops at its first failure but keeps the
    // desktops made before it, so the manager can work with fewer than were asked for.
    m_bIsInitialized = !m_desktops.empty();
    // Without a finished desktop, any station or desktop handles left from a broken attempt are of
    // no use and are closed now, not at destruction.
    if (!m_bIsInitialized)
        freeHandles();
    // With 3 desktops asked for and the second one failing, the log message carries 3 and 1. An
    // unsupported manager logs nothing here.
    if (m_bIsSupported && m_desktops.size() < maxDesktops) {
        const SLibString requested = ascii(std::to_string(maxDesktops));
        const SLibString created = ascii(std::to_string(m_desktops.size()));
        (void)SLog(0, 1, kFewerDesktopsMessageId, requested, created);
    }
    trace(0, __LINE__, "CWinDesktopHeapMgr::CWinDesktopHeapMgr(): m_bIsSupported[%1], m_bIsInitialized[%2]",
          STraceParameter(static_cast<unsigned long>(m_bIsSupported)),
          STraceParameter(static_cast<unsigned long>(m_bIsInitialized)));
}

// The copy shares the desktops and handle lists but takes the counters by value, as atomics cannot
// be copied. From then on each copy advances its own counters. Two copies may aim at the same
// slot, and the desktop's lock in tryReserve settles who gets it.
CWinDesktopHeapMgr::CWinDesktopHeapMgr(const CWinDesktopHeapMgr& other)
    : m_functions(other.m_functions), m_bIsSupported(other.m_bIsSupported), m_bIsInitialized(other.m_bIsInitialized),
      m_maxProcessesPerDesktop(other.m_maxProcessesPerDesktop), m_desktops(other.m_desktops),
      m_desktopCounter(other.m_desktopCounter.load()), m_processCounter(other.m_processCounter.load()),
      m_handles(other.m_handles) {}

CWinDesktopHeapMgr::~CWinDesktopHeapMgr() {
    trace(0, __LINE__, "Calling CWinDesktopHeapMgr::~CWinDesktopHeapMgr()");
    // The handle lists close their handles when the last manager sharing them goes.
}

// Closes the handles for each manager sharing the lists. The constructor calls it while no copy
// can exist yet, so no other manager loses its desktops.
void CWinDesktopHeapMgr::freeHandles() { m_handles->closeAll(); }

// Each round makes one station with one desktop in it and adds a DesktopSlot only when both were
// created and opened. The first failure ends the whole run, and handles obtained so far stay in
// the lists for closing.
void CWinDesktopHeapMgr::createDesktops(uint16_t maxDesktops) {
    const Functions& f = m_functions;
    // Reads the error before doing anything else, so a later system call cannot replace it. That
    // is also why a failed desktop is reported before the station is switched back. Without a
    // GetLastError function the error is taken as 0.
    auto failed = [&](int line, const char* text) {
        uint32_t error = f.GetLastError ? f.GetLastError() : 0;
        trace(2, line, text, STraceParameter(GetWin32Error(error)));
    };
    for (unsigned n = 0; n < maxDesktops; ++n) {
        // The GUID makes the station name unique. The desktop name can be as plain as "dk#0"
        // because it needs to be unique only inside its own new station.
        const SLibString stationName = newGuidText() + ascii("ws#" + std::to_string(n));
        const SLibString desktopName = ascii("dk#" + std::to_string(n));

        Handle station = f.CreateWindowStationW(stationName, kWindowStationAccess);
        if (station == nullptr) {
            failed(__LINE__, "CWinDesktopHeapMgr::CWinDesktopHeapMgr(): Cannot create window station. Error: [%1]");
            return;
        }
        // Stored before the next call can fail, so an early return leaves no handle unowned. The
        // created and the opened handle are two handles and each gets its own close.
        m_handles->stations.push_back(station);
        Handle openedStation = f.OpenWindowStationW(stationName, kWindowStationAccess);
        if (openedStation == nullptr) {
            failed(__LINE__, "CWinDesktopHeapMgr::CWinDesktopHeapMgr(): Cannot open window station. Error: [%1]");
            return;
        }
        m_handles->stations.push_back(openedStation);

        // CreateDesktopW makes its desktop in the process's current window station, so the process
        // has to move to the new station first and the old one has to be remembered.
        Handle previousStation = f.GetProcessWindowStation();
        if (!f.SetProcessWindowStation(openedStation)) {
            failed(__LINE__, "CWinDesktopHeapMgr::CWinDesktopHeapMgr(): Cannot set window station.  Error: [%1]");
            return;
        }
        // Failures below set no early return but leave this flag false, so that control still
        // reaches the call that restores the previous station.
        bool made = false;
        if (Handle desktop = f.CreateDesktopW(desktopName, kDesktopAccess); desktop == nullptr) {
            failed(__LINE__, "CWinDesktopHeapMgr::CWinDesktopHeapMgr(): Cannot create desktop. Error: [%1]");
        } else {
            m_handles->desktops.push_back(desktop);
            if (Handle opened = f.OpenDesktopW(desktopName, kDesktopAccess); opened == nullptr) {
                failed(__LINE__, "CWinDesktopHeapMgr::CWinDesktopHeapMgr(): Cannot create open desktop. Error: [%1]");
            } else {
                m_handles->desktops.push_back(opened);
                made = true;
            }
        }
        (void)f.SetProcessWindowStation(previousStation);
        if (!made)
            return;

        const SLibString name = makeDesktopName(stationName, desktopName);
        trace(0, __LINE__, "CWinDesktopHeapMgr::CWinDesktopHeapMgr(): Adding new desktop [%1]", STraceParameter(name));
        m_desktops.push_back(std::make_shared<DesktopSlot>(name, m_maxProcessesPerDesktop));
    }
}

// Takes the slot if it is free or if its child has ended; this check is where slots of finished
// processes are won back. Test and change happen under one lock, so two threads cannot both
// reserve it. The old child stays stored until updateAvailableWinDesktop replaces it.
bool CWinDesktopHeapMgr::tryReserve(DesktopSlot& desktop, unsigned slot) {
    std::lock_guard<std::mutex> guard(desktop.lock);
    auto& s = desktop.processSlots[slot];
    if (s.state == kFree || (s.state == kInUse && !s.child.exists())) {
        s.state = kReserved;
        return true;
    }
    return false;
}

// Finds and reserves a slot in two stages: a round-robin walk that spreads processes over the
// desktops, then a full scan. On success the caller holds a reservation and must pass the same two
// numbers to updateAvailableWinDesktop once the child runs. On failure the three outputs are not
// changed.
bool CWinDesktopHeapMgr::getNextAvailableWinDesktop(SLibString& desktopName, unsigned long& desktopId,
                                                    unsigned long& processSlot) {
    if (!isSupported())
        return false;
    const unsigned desktops = static_cast<unsigned>(m_desktops.size());
    const unsigned slots = m_maxProcessesPerDesktop;
    // Gives the value after the increment: fetch_add returns the old one, so a counter at 0 yields
    // 1. The sum is done unsigned because signed overflow would be undefined.
    auto next = [](std::atomic<int32_t>& counter) {
        // The counter wraps like the system's interlocked increment; a negative value is
        // brought back into range.
        int64_t value = static_cast<int32_t>(static_cast<uint32_t>(counter.fetch_add(1)) + 1u);
        if (value < 0)
            value += 0x7FFFFFFF;
        return static_cast<uint32_t>(value);
    };

    bool found = false;
    unsigned desktop = 0, slot = 0;
    // As many tries as there are slots. If either count were zero the loop would not run, so the
    // modulo below never divides by zero.
    for (unsigned tries = 0; !found && tries < desktops * slots; ++tries) {
        desktop = next(m_desktopCounter) % desktops;
        // The slot number moves on only when the walk comes round to desktop 0. With 3 desktops, 2
        // slots and both counters at 0, the tries (desktop, slot) are (1,0), (2,0), (0,1), (1,1),
        // (2,1), (0,0): all six, once each.
        const int32_t processValue = desktop == 0 ? static_cast<int32_t>(next(m_processCounter)) : m_processCounter.load();
        slot = static_cast<uint32_t>(processValue < 0 ? int64_t(processValue) + 0x7FFFFFFF : processValue) % slots;
        found = tryReserve(*m_desktops[desktop], slot);
    }
    trace(0, __LINE__, "Finished CWinDesktopHeapMgr::getNextAvailableWinDesktop(): Finished stage 1 of the search: "
                       "bFoundSlot[%1]", STraceParameter(static_cast<unsigned long>(found)));
    // Other threads move the same counters between tries, so the first stage can miss a free slot.
    // This scan visits each pair by index, taking slot 0 on all desktops before slot 1, which
    // still spreads the load.
    for (unsigned s = 0; !found && s < slots; ++s) {
        for (unsigned d = 0; !found && d < desktops; ++d) {
            if (tryReserve(*m_desktops[d], s)) {
                found = true;
                desktop = d;
                slot = s;
            }
        }
    }
    if (found) {
        desktopName = m_desktops[desktop]->name;
        desktopId = desktop;
        processSlot = slot;
    }
    trace(0, __LINE__, "Finished CWinDesktopHeapMgr::getNextAvailableWinDesktop(): bFoundSlot[%1], o_winDesktop[%2]",
          STraceParameter(static_cast<unsigned long>(found)), STraceParameter(found ? desktopName : SLibString()));
    return found;
}

// Completes a reservation. It returns false and stores nothing if an index is out of range or the
// slot is not reserved, so a second call for the same reservation fails because the slot is
// already in use.
bool CWinDesktopHeapMgr::updateAvailableWinDesktop(unsigned long desktopId, unsigned long processSlot,
                                                   const CSIProcess::Child& child) {
    bool rc = false;
    if (isSupported() && desktopId < m_desktops.size() && processSlot < m_maxProcessesPerDesktop) {
        DesktopSlot& desktop = *m_desktops[desktopId];
        std::lock_guard<std::mutex> guard(desktop.lock);
        auto& s = desktop.processSlots[processSlot];
        if (s.state == kReserved) {
            s.child = child;
            s.state = kInUse;
            rc = true;
        }
    }
    trace(0, __LINE__, "Finished CWinDesktopHeapMgr::updateAvailableWinDesktop(): rc[%1], i_desktopId[%2]",
          STraceParameter(static_cast<unsigned long>(rc)), STraceParameter(desktopId));
    return rc;
}

SLibString CWinDesktopHeapMgr::makeDesktopName(const SLibString& station, const SLibString& desktop) {
    return station + ascii("\\") + desktop;
}

// Splits what makeDesktopName joins: "ws\dk" gives "ws" and "dk". Any word count other than two
// returns false and leaves both outputs as they were.
bool CWinDesktopHeapMgr::parseDesktopName(const SLibString& name, SLibString& station, SLibString& desktop) {
    SIArray<SLibString> words;
    SStringHelper::makeWords(name, words, ascii("\\"), false, false);
    if (words.GetSize() != 2)
        return false;
    station = words.GetAt(0);
    desktop = words.GetAt(1);
    return true;
}

bool CWinDesktopHeapMgr::getCurrentProcessDesktopName(SLibString& name) {
    return getCurrentProcessDesktopName(systemFunctions(), name);
}

// Returns false only when a needed function is absent. A failed query is traced and the other half
// is still asked for, so a true result does not promise that both parts of the name were found.
bool CWinDesktopHeapMgr::getCurrentProcessDesktopName(const Functions& f, SLibString& name) {
    if (!f.CloseWindowStation || !f.CloseDesktop || !f.GetProcessWindowStation || !f.GetThreadDesktop ||
        !f.GetUserObjectInformationW)
        return false;
    auto failed = [&](int line, const char* text) {
        trace(2, line, text, STraceParameter(GetWin32Error(f.GetLastError ? f.GetLastError() : 0)));
    };
    SLibString stationName, desktopName;
    if (Handle station = f.GetProcessWindowStation(); station == nullptr)
        failed(__LINE__, "CWinDesktopHeapMgr::getCurrentProcessDesktopName(): Cannot get process window station. "
                         "Error: [%1]");
    else if (!f.GetUserObjectInformationW(station, stationName))
        failed(__LINE__, "CWinDesktopHeapMgr::getCurrentProcessDesktopName(): Cannot get user object info for "
                         "window station. Error: [%1]");
    if (Handle desktop = f.GetThreadDesktop(); desktop == nullptr)
        failed(__LINE__, "CWinDesktopHeapMgr::getCurrentProcessDesktopName(): Cannot get desktop. Error: [%1]");
    else if (!f.GetUserObjectInformationW(desktop, desktopName))
        failed(__LINE__, "CWinDesktopHeapMgr::getCurrentProcessDesktopName(): Cannot get user object info for "
                         "window station. Error: [%1]");
    name = makeDesktopName(stationName, desktopName);
    return true;
}

} // namespace CORVAK_NAMESPACE
