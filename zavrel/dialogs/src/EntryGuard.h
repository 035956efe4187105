// EntryGuard.h — how the library's exported entries keep exceptions inside: a failure while an
// entry makes its result is logged once, with the entry and what was asked for, and the entry
// answers an empty result, which its caller reports as the failure.
#pragma once

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <exception>
#include <string>

namespace frollin {

/// Runs `make` and returns its result; an exception of any type is logged at Error as
/// "<entry> failed for <subject>: <reason>" and gives an empty result.
template <typename Make>
auto GuardedEntry(const wchar_t* entry, const std::wstring& subject, Make&& make) noexcept -> decltype(make()) {
    std::wstring reason;
    try {
        return make();
    } catch (const InstallException& e) {
        reason = L"InstallException " + std::to_wstring(e.code());
    } catch (const std::exception& e) {
        reason = std::wstring(L"exception: ");
        for (const char* c = e.what(); *c != '\0'; ++c) reason += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    } catch (...) {
        reason = L"unknown exception";
    }
    try {
        InstallLog::Error(std::wstring(entry) + L" failed for " + subject + L": " + reason);
    } catch (...) {
        // Out of memory while logging: the empty result still tells the caller.
    }
    return {};
}

}  // namespace frollin
