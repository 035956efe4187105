// NTServices.h — services through the service control manager (the platform's service stand-in):
// configuration, state texts, check/create/disable/delete, start and stop with their waits.
//
// The waits pause on the service wait clock (platform/Services.h). A wait succeeds only when the
// service reaches the wanted state; another steady state, or a pending state whose check point
// stalls for twice the wait hint, fails it. A binary path with blanks that is not quoted is
// quoted (up to its ".exe", or whole) before it is stored.
#pragma once

#include <zavrel/windows/CString.h>
#include <zavrel/windows/ServiceHandle.h>
#include <zavrel/windows/TivoltExport.h>

#include <zavrel/shared/ILogger.h>

#include <cstdint>
#include <memory>

inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
inline constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
inline constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_STOP = 0x0020;
inline constexpr DWORD SERVICE_DELETE = 0x10000;

struct QUERY_SERVICE_CONFIGW {
    DWORD dwServiceType;
    DWORD dwStartType;
    DWORD dwErrorControl;
    wchar_t* lpBinaryPathName;
    wchar_t* lpLoadOrderGroup;
    DWORD dwTagId;
    wchar_t* lpDependencies;  // NUL-terminated names, then an extra NUL
    wchar_t* lpServiceStartName;
    wchar_t* lpDisplayName;
};

/// Handles of the manager and of a service. The service handle's rights are checked by the
/// operations: a call without the right fails with 5.
TIVOLT_API SC_HANDLE OpenSCManagerW(const wchar_t* machine, const wchar_t* database, DWORD access);
/// Null with last error 1060 for a service that does not exist.
TIVOLT_API SC_HANDLE OpenServiceW(SC_HANDLE manager, const wchar_t* name, DWORD access);
TIVOLT_API bool CloseServiceHandle(SC_HANDLE handle);

/// One block from malloc (the caller frees it); 1, or 0 with the pointer null and last error set.
TIVOLT_API int queryServiceConfig(SC_HANDLE service, QUERY_SERVICE_CONFIGW** config, unsigned long* needed);
/// 0 or a system error; the length is the path's (without NUL), the buffer left empty when small.
TIVOLT_API unsigned long GetServiceBinaryPath(const wchar_t* name, wchar_t* buffer, unsigned int* length);
/// 0 or a system error; 1160 for a null argument; a listed dependency (any case) changes nothing.
TIVOLT_API unsigned long AddServiceDependency(const wchar_t* name, const wchar_t* dependency);
TIVOLT_API int changeServiceConfigBinaryPath(const wchar_t* name, const wchar_t* binaryPath);
TIVOLT_API CString ServiceStateToString(unsigned long state);

TIVOLT_API bool CheckNTService(std::shared_ptr<ILogger> logger, const wchar_t* name);
TIVOLT_API bool CreateNTService(std::shared_ptr<ILogger> logger, const wchar_t* name, const wchar_t* displayName,
                                const wchar_t* binaryPath, const wchar_t* dependencies, const wchar_t* description);
TIVOLT_API bool DisableNTService(std::shared_ptr<ILogger> logger, const wchar_t* name);
TIVOLT_API bool DeleteNTService(std::shared_ptr<ILogger> logger, const wchar_t* name);
/// 1 when the service reached the wanted state (or was in it already), 0 otherwise.
TIVOLT_API int ControlNTService(const wchar_t* name, bool start, std::shared_ptr<ILogger> logger);
/// 0 when the service can be opened, otherwise the failing step's error (1060: no such service).
TIVOLT_API std::int32_t ServiceExists(std::shared_ptr<ILogger> logger, CString name);

/// The binary path as it is stored: quoted when it holds a blank and is not quoted already.
TIVOLT_API CString QuotedServiceBinaryPath(const CString& binaryPath);

/// Keeps one service open with the rights gathered so far.
class TIVOLT_API CServiceControl {
public:
    CServiceControl();
    CServiceControl(const CString& name, std::shared_ptr<ILogger> logger);
    CServiceControl(const CServiceControl&) = delete;
    CServiceControl& operator=(const CServiceControl&) = delete;
    ~CServiceControl();

    bool Start();
    bool Stop();
    bool Delete();
    bool Disable();
    void SetDisplayName(const CString& text);
    bool SetDescription(const CString& text);
    bool AddDependency(const CString& service);
    DWORD GetState();
    /// The block (free it with free) or null.
    QUERY_SERVICE_CONFIGW* QueryConfig(unsigned long* size = nullptr);
    bool GetDisplayName(CString& text);
    void CloseService();
    void SetServiceName(const CString& name);
    DWORD GetLastErrorCode() const { return m_lastError; }

private:
    TIVOLT_NO_EXPORT bool ready(DWORD rights);
    TIVOLT_NO_EXPORT bool waitFor(DWORD wanted);
    TIVOLT_NO_EXPORT void log(const CString& text);

    SC_HANDLE m_hManager = nullptr;
    SC_HANDLE m_hService = nullptr;
    CString m_name;
    DWORD m_lastError = 0;
    DWORD m_access = 0;
    std::shared_ptr<ILogger> m_logger;
};
