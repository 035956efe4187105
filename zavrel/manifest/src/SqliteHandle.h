// SqliteHandle.h — owns one SQLite connection of its own to a manifest file.
#pragma once

#include <string>

struct sqlite3;

/// Opens the file read-write (created when missing) at the host mapping of a Windows path;
/// holds no handle when SQLite cannot open it. Closes the connection when it goes; a close that
/// SQLite refuses is logged ("Could not close sqlite handle.") and nothing is thrown.
class SqliteHandle {
public:
    explicit SqliteHandle(const std::wstring& path);
    ~SqliteHandle();
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;

    /// The connection, or null when the open failed.
    sqlite3* get() const { return handle; }

private:
    sqlite3* handle = nullptr;
};
