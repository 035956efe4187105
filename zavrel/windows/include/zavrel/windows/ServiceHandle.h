// ServiceHandle.h — the scoped holder of a service-manager handle.
#pragma once

#include <utility>

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;

/// Holds one service handle (null allowed) and closes it with its closer (the service
/// manager's CloseServiceHandle) when the holder ends; a new handle first closes the old one.
class CServiceHandle {
public:
    using Closer = bool (*)(SC_HANDLE);

    explicit CServiceHandle(Closer close, SC_HANDLE handle = nullptr) : close_(close), handle_(handle) {}
    CServiceHandle(const CServiceHandle&) = delete;
    CServiceHandle& operator=(const CServiceHandle&) = delete;
    ~CServiceHandle() { release(); }

    CServiceHandle& operator=(SC_HANDLE handle) {
        if (handle != handle_) {
            release();
            handle_ = handle;
        }
        return *this;
    }
    SC_HANDLE get() const { return handle_; }

private:
    void release() {
        if (handle_ != nullptr) (void)close_(handle_);
        handle_ = nullptr;
    }

    Closer close_;
    SC_HANDLE handle_;
};
