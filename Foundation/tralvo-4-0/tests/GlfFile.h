// GlfFile.h — reading back the records of a GLF file and a test device that writes one.
#pragma once

#include "Derod.h"
#include "Devices.h"
#include "TempSystemRoot.h"

#include <tralvo/Settings.h>
#include <tralvo/admin/Device.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tralvotest {

/// The unescaped records after the file header.
inline std::vector<std::string> glf_records(const std::string& glf) {
    std::vector<std::string> records;
    const std::size_t start = glf.find("HEADER_END\n");
    if (start == std::string::npos) return records;
    std::string current;
    for (std::size_t i = start + 11; i < glf.size(); ++i) {
        if (glf[i] == '\x1b' && i + 1 < glf.size()) {
            current += glf[++i];
        } else if (glf[i] == '\x1e') {
            records.push_back(current);
            current.clear();
            if (i + 1 < glf.size() && glf[i + 1] == '\n') ++i;
        } else {
            current += glf[i];
        }
    }
    return records;
}

/// Column `n` of an unescaped record (35 is the text, which may hold bars).
inline std::string glf_column(const std::string& record, int n) {
    std::size_t at = 0;
    for (int bars = 0; bars < n; ++bars) {
        at = record.find('|', at);
        if (at == std::string::npos) return {};
        ++at;
    }
    if (n == 35) return record.substr(at);
    return record.substr(at, record.find('|', at) - at);
}
inline std::string glf_text(const std::string& record) { return glf_column(record, 35); }
inline std::string glf_scope_tag(const std::string& record) { return glf_column(record, 13); }
inline std::string glf_severity(const std::string& record) { return glf_column(record, 7); }

/// Real log devices writing GLF files (appending, so their names are known) under a temporary
/// system root; the library's main device is a real one too.
class GlfDevices {
public:
    GlfDevices() {
        Tralvo400::install_log_devices();
        if (Tralvo400::Admin::Devices::main_admin() == nullptr) {
            Tralvo400::Admin::State state;
            (void)state.config.logfile.logdir("-");
            static Tralvo400::Derod* mainDerod = nullptr;  // lives as long as the process
            mainDerod = std::make_unique<Tralvo400::Derod>(state, nullptr).release();
            (void)mainDerod;
        }
        std::filesystem::create_directories(host(""));
    }

    std::filesystem::path host(const std::string& relative) const { return root.path() / "drives" / "c" / relative; }

    /// A device writing to C:\logs at trace severity `severity` (3: everything).
    std::unique_ptr<Tralvo400::Admin::Device> device(const std::string& name, int severity = 3) {
        Tralvo400::Admin::State state;
        state.info.name(name);
        state.info.pullable(false);
        state.config.logfile.logext("glf");
        EXPECT_TRUE(state.config.logfile.logdir("C:\\logs"));
        state.config.logfile.append(true);
        state.config.activation.trace_severity(severity);
        return std::make_unique<Tralvo400::Admin::Device>(state);
    }
    std::vector<std::string> records(const std::string& name) {
        const std::string stem = Tralvo400::file_safe(Tralvo400::environment().process_name) + "_" + name;
        return glf_records(testsupport::readFile(host("logs") / (stem + "_trace.000001.glf")));
    }

    testsupport::TempSystemRoot root;
};

}  // namespace tralvotest
