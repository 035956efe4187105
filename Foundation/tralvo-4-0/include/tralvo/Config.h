// Config.h — a device's whole configuration, a plain value of four records.
#pragma once

#include <tralvo/ActivationConfig.h>
#include <tralvo/DisplayConfig.h>
#include <tralvo/EvalConfig.h>
#include <tralvo/LogFileConfig.h>
#include <tralvo/TralvoExport.h>

#include <iosfwd>

namespace Tralvo400 {

class TRALVO_API Config {
public:
    Config();

    ActivationConfig activation;
    LogFileConfig logfile;
    DisplayConfig display;
    EvalConfig eval;

    /// "// config", "// ______", then a configuration-language line for each setting that
    /// differs from a default Config (administrator and console whenever they are set).
    void print(std::ostream& os) const;
    bool operator==(const Config& other) const = default;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const Config& c);

}  // namespace Tralvo400
