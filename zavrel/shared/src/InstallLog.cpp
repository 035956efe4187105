// InstallLog.cpp — first cut of the process-wide installer log: console and file targets,
// per-thread context. Channels, the consolidated error log and the exact POCO chain follow.
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/StringConversion.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <vector>

class InstallLog::Impl {
public:
    struct Target {
        int level;
        bool console;
        std::string path;
    };
    std::mutex mutex;
    std::vector<Target> targets;
};

namespace {
thread_local std::vector<std::string> tContext;

std::string timeText() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buffer;
}

void emit(int level, std::string text) {
    if (!tContext.empty()) {
        std::string ctx;
        for (std::size_t i = 0; i < tContext.size(); ++i) {
            if (i) ctx += ':';
            ctx += tContext[i];
        }
        text = "[" + ctx + "] " + text;
    }
    auto& impl = InstallLog::Instance();
    std::lock_guard lock(impl.mutex);
    for (const auto& target : impl.targets) {
        if (level > target.level) continue;
        if (target.console) {
            std::cout << text << std::endl;
        } else {
            std::ofstream out(target.path, std::ios::app | std::ios::binary);
            out << timeText() << ' ' << text << "\r\n";
        }
    }
}
}  // namespace

InstallLog::Impl& InstallLog::Instance() {
    static Impl impl;
    return impl;
}

void InstallLog::Error(const std::string& m) { emit(0, "Error: " + m); }
void InstallLog::Error(const std::wstring& m) { Error(PocoWrapper::toNarrow(m)); }
void InstallLog::Warn(const std::string& m) { emit(1, m); }
void InstallLog::Warn(const std::wstring& m) { Warn(PocoWrapper::toNarrow(m)); }
void InstallLog::Info(const std::string& m) { emit(2, m); }
void InstallLog::Info(const std::wstring& m) { Info(PocoWrapper::toNarrow(m)); }
void InstallLog::Debug(const std::string& m) { emit(3, m); }
void InstallLog::Debug(const std::wstring& m) { Debug(PocoWrapper::toNarrow(m)); }
void InstallLog::Trace(const std::string& m) { emit(4, m); }
void InstallLog::Trace(const std::wstring& m) { Trace(PocoWrapper::toNarrow(m)); }
void InstallLog::Exception(const InstallException&) { emit(0, "InstallException caught"); }

void InstallLog::PushContext(const std::string& name, int, const char*) { tContext.push_back(name); }
void InstallLog::PopContext() {
    if (!tContext.empty()) tContext.pop_back();
}
void InstallLog::DumpContext(LogLevel level) {
    emit(static_cast<int>(level), "Context Dump: ");
}

void InstallLog::AddConsoleLogTarget(LogLevel level) {
    auto& impl = Instance();
    std::lock_guard lock(impl.mutex);
    impl.targets.push_back({static_cast<int>(level), true, {}});
}

void InstallLog::AddFileLogTarget(const std::wstring& path, bool, const std::wstring&, LogLevel level) {
    {
        auto& impl = Instance();
        std::lock_guard lock(impl.mutex);
        impl.targets.push_back({static_cast<int>(level), false, PocoWrapper::toNarrow(path)});
    }
    Info("Log opened on");
}

void InstallLog::close() {
    auto& impl = Instance();
    std::lock_guard lock(impl.mutex);
    impl.targets.clear();
}


InstallLog::AutoContext::AutoContext(const std::string& name, int line, const char* file) {
    PushContext(name, line, file);
}
InstallLog::AutoContext::AutoContext(const std::wstring& name, int line, const wchar_t* file)
    : wideSourceFile_(PocoWrapper::toNarrow(file)) {
    PushContext(PocoWrapper::toNarrow(name), line, wideSourceFile_.c_str());
}
InstallLog::AutoContext::~AutoContext() { PopContext(); }
