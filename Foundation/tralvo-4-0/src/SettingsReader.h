// SettingsReader.h — reading the "Qo_TRACE_" variables (internal).
//
// read_settings() reads the environment as it is now and applies the echo switches it finds;
// the process keeps the first result (the_settings()), made on first use. Tests call
// read_settings() directly to see what a given environment yields.
#pragma once

#include <tralvo/Settings.h>

#include <string>

namespace Tralvo400 {

namespace Debug {
bool set_assert(bool v);
bool set_test_freevars(bool v);
bool set_java_at_format(bool v);
bool set_tag_files(bool v);
}  // namespace Debug

struct Settings {
    Environment environment;
    Defaults defaults;
};

/// "Qo_TRACE_" + key; an unset or empty variable gives `defaultValue`.
std::string get_env(const std::string& key, const std::string& defaultValue);
/// "Qo_TRACE_" + key + "_40" when it is not empty, else get_env(key, defaultValue).
std::string get_env_40(const std::string& key, const std::string& defaultValue);
/// "0" false, "1" true, anything else `defaultValue`.
bool Tralvo_getenv_bool(const std::string& key, bool defaultValue);
/// A decimal integer taking the whole text (white space around allowed), else `defaultValue`.
int Tralvo_getenv_int(const std::string& key, int defaultValue);
/// The folder named by the variable, or empty when it names none.
std::string Tralvo_getenv_dir(const std::string& key);

/// The registered log extension for a text: "glf", "xml" or "log"; anything else "glf".
std::string known_log_extension(const std::string& text);

/// Reads every setting from the environment now.
Settings read_settings();
/// The settings of the process, read on first use.
const Settings& the_settings();
/// Makes sure the process has read its settings; does nothing while they are being read.
void ensure_started();

}  // namespace Tralvo400
