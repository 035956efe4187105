// Settings.h — the trace library's process-wide settings from "Qo_TRACE_" variables.
//
// Everything here is read once, on first use, and kept for the life of the process; later
// changes of the environment have no effect. Values taken from the environment are data: a
// print form escapes their control characters.
//
// The default log folder is the user log folder (USERPROFILE, ".vormil", "logging") unless
// Qo_TRACE_LOGDIR names another; the configuration folder follows the log folder. The working
// folder is used only when a variable names it ("."), so a file left there cannot reconfigure
// tracing. A log folder longer than 127 bytes does not fit a configuration record and is
// refused with a warning.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/simpletime/Duration.h>

#include <iosfwd>
#include <string>

namespace Tralvo400 {

/// The longest log folder, in bytes, that a configuration record holds.
inline constexpr std::size_t kMaxLogFolderBytes = 127;

/// The process environment record.
struct TRALVO_API Environment {
    int data_model = 32;
    std::string host_name = "localhost";
    std::string process_name = "Tralvo";
    int process_id = 0;
    bool pullable = true;
    SimpleTime400::Duration period = SimpleTime400::Duration::Second * 60;
    std::string configscript;
    /// USERPROFILE joined with ".vormil" and "logging".
    std::string user_log_folder;

    /// The brace-enclosed, tab-indented list of the fields (user_log_folder not included).
    void print(std::ostream& os) const;
};

/// The process-wide default strings, made in this order.
struct TRALVO_API Defaults {
    std::string device_name;
    std::string log_extension;
    std::string log_folder;
    std::string config_folder;
    std::string config_file;
};

/// The process's environment record.
TRALVO_API const Environment& environment();
/// The process's default strings.
TRALVO_API const Defaults& defaults();

/// The file-safe form of a name: NUL, '"', '*', '/', ':', '<', '>', '?', '\' and '|' become '_'.
TRALVO_API std::string file_safe(const std::string& name);

/// Qo_TRACE_PEMSA_LST_FILE (default "Pemsa.lst"), Qo_TRACE_PEMSA_LST_FILES and
/// Qo_TRACE_PEMSA_LST_BASEDIR (default empty), each read once; a set but empty variable
/// gives the empty text.
TRALVO_API const std::string& pemsa_lst_file();
TRALVO_API const std::string& pemsa_lst_files();
TRALVO_API const std::string& pemsa_lst_basedir();

}  // namespace Tralvo400
