// SqliteHandle.cpp — one SQLite connection of its own to a manifest file.
#include "SqliteHandle.h"

#include <zavrel/shared/InstallLog.h>

#include <platform/HostPath.h>

#include <sqlite3.h>

SqliteHandle::SqliteHandle(const std::wstring& path) {
    const std::string hostPath = platform::toHostPath(path).string();
    if (sqlite3_open_v2(hostPath.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);  // SQLite may hand out a handle even when the open failed
        handle = nullptr;
    }
}

SqliteHandle::~SqliteHandle() {
    if (handle != nullptr && sqlite3_close(handle) != SQLITE_OK) InstallLog::Error("Could not close sqlite handle.");
}
