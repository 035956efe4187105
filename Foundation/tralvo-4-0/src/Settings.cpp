// Settings.cpp — the "Qo_TRACE_" variables, the environment record and the default strings.
#include "SettingsReader.h"

#include "Echo.h"

#include <tralvo/Debug.h>
#include <tralvo/vevador/Pathname.h>
#include <tralvo/vevador/Portable.h>
#include <tralvo/vevador/Process.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ostream>
#include <sstream>

namespace Tralvo400 {
namespace {

// Prepended to each key read in this file, so callers pass "HOST" and not "Qo_TRACE_HOST".
const std::string kPrefix = "Qo_TRACE_";

// The sizes are compared first, so std::equal cannot run past the end of the shorter text. The
// casts keep std::tolower defined for characters with a negative char value.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    const std::string other = b;
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Gives ".vormil/logging" below the user's profile. Without USERPROFILE the path is relative and
// so depends on the working directory.
std::string userLogFolder() {
    const std::string profile = VEVador400::Portable::getenv("USERPROFILE", "");
    VEVador400::Portable::Pathname folder = profile.empty() ? VEVador400::Portable::Pathname(".vormil")
                                                            : VEVador400::Portable::Pathname(profile, ".vormil");
    folder /= "logging";
    return folder.as_file();
}

bool isConsoleFolder(const std::string& folder) { return folder == "-" || folder == "--"; }

// Marks the thread that is inside read_settings(). It is per thread because other threads should
// wait for the settings, while the reading thread must not come back for them.
thread_local bool readingSettings = false;

}  // namespace

// An empty variable counts as unset, so a user cannot override a non-empty default with an empty
// text.
std::string get_env(const std::string& key, const std::string& defaultValue) {
    std::string value;
    VEVador400::Portable::getenv(kPrefix + key, value);
    return value.empty() ? defaultValue : value;
}

// For CONFIGDIR this tries Qo_TRACE_CONFIGDIR_40 first, then Qo_TRACE_CONFIGDIR, then the default.
std::string get_env_40(const std::string& key, const std::string& defaultValue) {
    const std::string value = get_env(key + "_40", "");
    return value.empty() ? get_env(key, defaultValue) : value;
}

// The match is exact: "true" or " 1" falls back to the default just as an unset variable does.
bool Tralvo_getenv_bool(const std::string& key, bool defaultValue) {
    const std::string text = get_env(key, "");
    const bool value = text == "0" ? false : text == "1" ? true : defaultValue;
    TRALVO_ECHO("Tralvo_getenv_bool (" << key << ") = " << (value ? "true" : "false"));
    return value;
}

int Tralvo_getenv_int(const std::string& key, int defaultValue) {
    int value = defaultValue;
    std::istringstream in(get_env(key, ""));
    int read = 0;
    if (in >> read) {
        in >> std::ws;
        // The number counts only if nothing but white space follows it: " 12 " gives 12, while
        // "12ab" and "12.5" give the default. A number too large for int fails the extraction
        // above and gives the default too.
        if (in.eof()) value = read;
    }
    TRALVO_ECHO("Tralvo_getenv_int (" << key << ") = " << value);
    return value;
}

std::string Tralvo_getenv_dir(const std::string& key) {
    const std::string value = get_env(key, "");
    TRALVO_ECHO("Tralvo_getenv_dir (" << key << ") = '" << value << "'");
    return value;
}

// The comparison is case-sensitive, so "XML" gives "glf".
std::string known_log_extension(const std::string& text) {
    for (const char* known : {"glf", "xml", "log"})
        if (text == known) return text;
    return "glf";
}

std::string file_safe(const std::string& name) {
    std::string safe = name;
    // The null character has its own test because the string_view ends before its terminator and
    // cannot contain one. For example "a:b/c" becomes "a_b_c"; the length never changes.
    for (char& c : safe)
        if (c == '\0' || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
    return safe;
}

Settings read_settings() {
    // Echo levels: the highest one asked for is applied; its switch turns on the lower ones.
    if (Tralvo_getenv_bool("ECHO", false)) Debug::set_echo(true);
    else if (Tralvo_getenv_bool("INFO", false)) Debug::set_info(true);
    else if (Tralvo_getenv_bool("WARN", false)) Debug::set_warn(true);
    else if (Tralvo_getenv_bool("ERROR", false)) Debug::set_error(true);

    // ASSERT and TEST_FREEVARS can only turn their switch on; unset or "0" leaves the present
    // state alone. AT_FORMAT and TAG_FILES are applied either way, so a value that is not
    // recognised resets them.
    if (Tralvo_getenv_bool("ASSERT", false)) Debug::set_assert(true);
    const bool java = equalsIgnoringCase(get_env("AT_FORMAT", "Cxx"), "Java");
    Debug::set_java_at_format(java);
    const bool freevars = Tralvo_getenv_bool("TEST_FREEVARS", false);
    if (freevars) Debug::set_test_freevars(true);
    const std::string tagFiles = get_env("TAG_FILES", "");
    Debug::set_tag_files(equalsIgnoringCase(tagFiles, "cxx") || equalsIgnoringCase(tagFiles, "both"));

    // Comes after the switches are applied, so the line shows the flags in effect and not just the
    // variables found.
    if (Echo::info_flag()) {
        std::ostringstream line;
        line << "Tralvo_env_vars ()" << ", ECHO=" << Echo::echo_flag() << ", INFO=" << Echo::info_flag()
             << ", WARN=" << Echo::warn_flag() << ", ERROR=" << Echo::error_flag()
             << ", ASSERT=" << Echo::assert_flag() << ", AT_FORMAT=" << (java ? "Java" : "Cxx")
             << ", TEST_FREEVARS=" << freevars;
        Echo::info(line.str());
    }

    Settings s;
    Environment& env = s.environment;
    env.data_model = Tralvo_getenv_int("DATA_MODEL", 32);
    env.host_name = get_env("HOST", "localhost");
    {
        // The block ends the guard object's life right after the name is used; the name is copied
        // into process_name before that.
        VEVador400::Portable::ProcessInitExit process;
        const std::string& own = VEVador400::Portable::Process::name();
        env.process_name = get_env("PROCESS", own.empty() ? "Tralvo" : own);
    }
    env.process_id = Tralvo_getenv_int("PID", VEVador400::Portable::getpid());
    env.pullable = Tralvo_getenv_bool("PULLABLE", true);
    env.period = SimpleTime400::seconds(Tralvo_getenv_int("PERIOD_S", 60));
    env.configscript = get_env_40("CONFIGSCRIPT", "");
    env.user_log_folder = userLogFolder();

    // The defaults build on the environment record: the device name, the log folder and the
    // configuration file name fall back to values set above, so this part must stay second.
    Defaults& d = s.defaults;
    d.device_name = get_env("NAME", env.process_name);
    d.log_extension = known_log_extension(get_env("LOGEXT", ""));
    d.log_folder = Tralvo_getenv_dir("LOGDIR");
    // A folder that is too long is dropped whole, not cut, since a shortened path would name
    // another folder. Clearing it leads into the fallback below.
    if (d.log_folder.size() > kMaxLogFolderBytes) {
        Echo::warning("Qo_TRACE_LOGDIR is longer than 127 bytes and is not used; the log folder stays '" +
                      env.user_log_folder + "'");
        d.log_folder.clear();
    }
    if (d.log_folder.empty()) {
        d.log_folder = env.user_log_folder;
        // There is no further fallback, so a user folder that is too long is kept here in full and
        // only warned about.
        if (d.log_folder.size() > kMaxLogFolderBytes)
            Echo::warning("the user log folder '" + d.log_folder +
                          "' is longer than 127 bytes; configuration records hold it cut short");
    }
    d.config_folder = get_env_40("CONFIGDIR", "");
    // "-" and "--" stand for the console and cannot hold a configuration file, so the user log
    // folder takes their place. Any other log folder is used for the configuration as well.
    if (d.config_folder.empty())
        d.config_folder = isConsoleFolder(d.log_folder) ? env.user_log_folder : d.log_folder;
    d.config_file = get_env_40("CONFIGFILE", "");
    // The process name may hold characters that are not allowed in a file name: "a:b" leads to
    // "a_b_trace.ini" in the configuration folder.
    if (d.config_file.empty())
        d.config_file = VEVador400::Portable::Pathname(d.config_folder, file_safe(env.process_name) + "_trace.ini").as_file();
    return s;
}

// The static initialiser runs once; other threads arriving meanwhile wait for it. Later changes to
// the environment are therefore not seen here.
const Settings& the_settings() {
    static const Settings settings = [] {
        readingSettings = true;
        Settings s = read_settings();
        readingSettings = false;
        return s;
    }();
    // The release store pairs with the acquire load in ensure_started(), so a thread that sees
    // true also sees the switches that were set during the read.
    Echo::detail::settingsRead.store(true, std::memory_order_release);
    return settings;
}

namespace Echo::detail {
// Set once the settings are read: the flag reads on every trace decision then cost one load.
std::atomic<bool> settingsRead{false};
}  // namespace Echo::detail

void ensure_started() {
    if (Echo::detail::settingsRead.load(std::memory_order_acquire)) return;
    // Reading the settings echoes, and echoing may lead back here on the same thread. Entering the
    // static initialiser again would be undefined behaviour, so the nested call returns and works
    // with the switches set so far.
    if (!readingSettings) the_settings();
}

const Environment& environment() { return the_settings().environment; }
const Defaults& defaults() { return the_settings().defaults; }

// Text values are escaped before they are put between quotes; numbers and flags are written bare.
void Environment::print(std::ostream& os) const {
    os << "{\n"
       << "\tdata_model   = " << data_model << ";\n"
       << "\thost_name    = '" << Echo::escaped(host_name) << "';\n"
       << "\tprocess_name = '" << Echo::escaped(process_name) << "';\n"
       << "\tprocess_id   = " << process_id << ";\n"
       << "\tpullable     = " << (pullable ? "true" : "false") << ";\n"
       << "\tperiod       = " << period << ";\n"
       << "\tconfigscript = '" << Echo::escaped(configscript) << "';\n"
       << "}";
}

// The three Pemsa values are each read on their own first call and then kept. They do not pass
// through the_settings(), so asking for one does not trigger the full read.
const std::string& pemsa_lst_file() {
    static const std::string value = VEVador400::Portable::getenv(kPrefix + "PEMSA_LST_FILE", "Pemsa.lst");
    return value;
}

const std::string& pemsa_lst_files() {
    static const std::string value = VEVador400::Portable::getenv(kPrefix + "PEMSA_LST_FILES", "");
    return value;
}

const std::string& pemsa_lst_basedir() {
    static const std::string value = VEVador400::Portable::getenv(kPrefix + "PEMSA_LST_BASEDIR", "");
    return value;
}

}  // namespace Tralvo400
