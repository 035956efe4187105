// PemsaStandIn.h — the tests' view of the statistics library stand-ins built beside them.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include <dlfcn.h>

namespace tralvotest {

/// The tests, the trace library and the stand-ins are built into one folder.
inline std::filesystem::path bin_folder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

inline std::string stand_in_library(const char* variant) {
    return (bin_folder() / (std::string("libTralvoTestPemsa") + variant + ".so")).string();
}

/// The stand-in's call log and answers. Holding the library keeps the one instance the
/// bridge binds.
class PemsaStandIn {
public:
    explicit PemsaStandIn(const char* variant = "Full")
        : handle_(::dlopen(stand_in_library(variant).c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) throw std::runtime_error(::dlerror());
        calls_ = reinterpret_cast<const char* (*)()>(::dlsym(handle_, "TestPemsa_calls"));
        reset_ = reinterpret_cast<void (*)(int, int)>(::dlsym(handle_, "TestPemsa_reset"));
        passport_ = reinterpret_cast<void (*)(int)>(::dlsym(handle_, "TestPemsa_passport_answer"));
        reset_(0, 0);
    }
    ~PemsaStandIn() { ::dlclose(handle_); }
    PemsaStandIn(const PemsaStandIn&) = delete;
    PemsaStandIn& operator=(const PemsaStandIn&) = delete;

    std::string calls() const { return calls_(); }
    void answers(int procInit, int traceLevel) { reset_(procInit, traceLevel); }
    void forget() { reset_(0, 0); }
    void passport_size(int size) { passport_(size); }

private:
    void* handle_;
    const char* (*calls_)();
    void (*reset_)(int, int);
    void (*passport_)(int);
};

}  // namespace tralvotest
