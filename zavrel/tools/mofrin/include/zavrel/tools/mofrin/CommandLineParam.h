// CommandLineParam.h — the OEM tool's command line: name=value arguments checked against the
// option table, the checks of the paths before any work starts, the usage text, and the check
// of the description's product id against the package.
//
// Error contract: nothing throws; every failure prints its error line and answers false.
#pragma once

#include <zavrel/tools/oemparser/OemDelta.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

enum OEMOptionID {
    OEM_ACTION = 0,
    OEM_XML = 1,
    OEM_PACKAGE_DIR = 2,
    OEM_OUTPUT_DIR = 3,
    OEM_BASELINE_PATH = 4,
    OEM_LOG_DETAIL = 5,
    OEM_DEBUG = 6,
};

struct OEMOption {
    std::int32_t id;
    std::wstring name;
    std::wstring description;
    std::wstring allowedValues;  ///< "" for free text, else the values joined by "|"
    std::wstring defaultValue;   ///< "" for none
};
using OEMOptionPtr = std::shared_ptr<OEMOption>;
using OEMOptionMap = std::map<std::int32_t, std::wstring>;

class CommandLineParam {
public:
    /// The seven options in table order, no values.
    CommandLineParam();

    /// The option whose name equals `name` without regard to case; null when none.
    OEMOptionPtr FindOption(const std::wstring& name) const;
    /// The stored value; "" when none.
    std::wstring GetParamValue(std::int32_t id) const;
    /// The option's name; "" for an unknown id.
    std::wstring GetParamName(std::int32_t id) const;
    /// Replaces a stored value; false, after an error line, when the id has none.
    bool SetParamValue(std::int32_t id, const std::wstring& value);
    std::vector<OEMOptionPtr> GetOptions() const { return options_; }
    /// Trims the values, checks the paths (stored back absolute), the empty output folder and
    /// the baseline folders. Stops at the first failure.
    bool Validate();

    /// Stores (or overwrites) a value; used by the parser.
    void storeValue(std::int32_t id, const std::wstring& value) { values_[id] = value; }
    const OEMOptionMap& values() const { return values_; }

private:
    std::vector<OEMOptionPtr> options_;
    OEMOptionMap values_;
};

/// Parses the arguments (element 0, the program, skipped) into the parameter set and applies
/// the defaults. A lone program name prints the usage text and answers false.
bool parseCommandLine(const std::vector<std::wstring>& arguments, CommandLineParam& params, int count);
/// The same for the arguments as the process receives them (UTF-8), converted once.
bool parseCommandLine(const char* const* argv, CommandLineParam& params, int argc);

/// The path check of one option: present, stored back absolute, then (unless it may be missing
/// and is) a folder or a file as wanted, readable and, when asked, writeable.
bool checkPathParam(CommandLineParam& params, std::int32_t id, bool folderWanted, bool mustExist, bool mustBeWriteable);

/// Prints the 19 lines of the usage text.
void printUsage();

/// True when the package's setup.ini names the delta's source product (exact text) and the
/// product's seed lies in the package.
bool validateProductId(const OemParser::OemDeltaPtr& delta, const std::wstring& packageDir);
