// Sockets.h — the Windows socket interface's process-wide start-up count, its error numbers and
// address family numbers over the host's BSD sockets.
//
// The socket calls themselves are the host's; what differs from Windows lives here: the start-up
// count (startup adds one, cleanup removes one and fails with kWsaNotInitialised when none is
// left), the thread's last socket error (the thread's last error of LastError.h, as on Windows)
// in Windows numbers, the family numbers (IPv6 is 23) and the receive time-out unit.
#pragma once

#include <platform/PlatformExport.h>

namespace platform::sockets {

// Windows socket error numbers.
inline constexpr int kWsaEintr = 10004;
inline constexpr int kWsaEbadf = 10009;
inline constexpr int kWsaEacces = 10013;
inline constexpr int kWsaEinval = 10022;
inline constexpr int kWsaEmfile = 10024;
inline constexpr int kWsaEwouldblock = 10035;
inline constexpr int kWsaEinprogress = 10036;
inline constexpr int kWsaEalready = 10037;
inline constexpr int kWsaEnotsock = 10038;
inline constexpr int kWsaEsocktnosupport = 10044;
inline constexpr int kWsaEafnosupport = 10047;
inline constexpr int kWsaEaddrinuse = 10048;
inline constexpr int kWsaEaddrnotavail = 10049;
inline constexpr int kWsaEnetunreach = 10051;
inline constexpr int kWsaEconnaborted = 10053;
inline constexpr int kWsaEconnreset = 10054;
inline constexpr int kWsaEisconn = 10056;
inline constexpr int kWsaEnotconn = 10057;
inline constexpr int kWsaEtimedout = 10060;
inline constexpr int kWsaEconnrefused = 10061;
inline constexpr int kWsaEhostunreach = 10065;
inline constexpr int kWsaNotInitialised = 10093;
inline constexpr int kWsaTypeNotFound = 10109;
inline constexpr int kWsaHostNotFound = 11001;
inline constexpr int kWsaTryAgain = 11002;
inline constexpr int kWsaNoRecovery = 11003;
inline constexpr int kWsaNotEnoughMemory = 8;

// Windows address family numbers.
inline constexpr int kFamilyUnspecified = 0;
inline constexpr int kFamilyInet = 2;
inline constexpr int kFamilyInet6 = 23;

/// One start-up of the socket interface for this process; always 0 (the host needs none).
PLATFORM_API int startup() noexcept;
/// Ends one start-up: 0, or kWsaNotInitialised (also set as the last error) when none is left.
PLATFORM_API int cleanup() noexcept;
/// The process's current start-up count.
[[nodiscard]] PLATFORM_API int startupCount() noexcept;

/// The calling thread's last socket error (Windows number; 0 when none).
[[nodiscard]] PLATFORM_API int lastError() noexcept;
PLATFORM_API void setLastError(int code) noexcept;
/// The Windows number of a host errno value (unknown values keep their number).
[[nodiscard]] PLATFORM_API int fromErrno(int error) noexcept;
/// Sets the last socket error from errno and returns it.
PLATFORM_API int setLastErrorFromErrno() noexcept;
/// The Windows number of a host getaddrinfo/getnameinfo result (0 stays 0).
[[nodiscard]] PLATFORM_API int fromResolverError(int eaiCode) noexcept;

/// Host family of a Windows family number (0, 2, 23); -1 for any other number.
[[nodiscard]] PLATFORM_API int hostFamily(int windowsFamily) noexcept;
/// Windows family number of a host family; the host number itself when it has none.
[[nodiscard]] PLATFORM_API int windowsFamily(int hostFamily) noexcept;

/// Sets a socket's receive time-out. The unit is the millisecond, as the Windows interface
/// reads the first word of the time-out record; 0 or less means no time-out. 0 or -1 (errno).
PLATFORM_API int setReceiveTimeout(int fd, int milliseconds) noexcept;

}  // namespace platform::sockets
