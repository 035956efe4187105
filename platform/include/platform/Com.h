// Com.h — the COM apartment of a thread (CoInitializeEx / CoUninitialize), counted per thread.
//
// A thread enters an apartment with its first successful initialisation (S_OK); each further
// one of the same kind answers S_FALSE and counts too; one of the other kind is refused with
// RPC_E_CHANGED_MODE and does not count. Every counted initialisation is balanced by one
// uninitialisation; the thread leaves its apartment when the count reaches 0. Objects of the
// machine's COM classes (platform/Metabase.h) can only be made on an initialised thread.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>

namespace platform::com {

using HResult = std::int32_t;

inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;
inline constexpr HResult kChangedMode = static_cast<HResult>(0x80010106);     // RPC_E_CHANGED_MODE
inline constexpr HResult kNotInitialized = static_cast<HResult>(0x800401F0);  // CO_E_NOTINITIALIZED
inline constexpr HResult kClassNotRegistered = static_cast<HResult>(0x80040154);  // REGDB_E_CLASSNOTREG

/// True for the success codes (S_OK, S_FALSE and other non-negative answers).
constexpr bool succeeded(HResult result) { return result >= 0; }

enum class Apartment { SingleThreaded, MultiThreaded };

/// CoInitializeEx; CoInitialize is the single-threaded form.
[[nodiscard]] PLATFORM_API HResult initialize(Apartment apartment = Apartment::SingleThreaded);
/// CoUninitialize: takes back one counted initialisation of this thread (nothing when none).
PLATFORM_API void uninitialize();
/// The counted initialisations of the calling thread (0: not in an apartment).
PLATFORM_API std::uint32_t initializationCount();

}  // namespace platform::com
