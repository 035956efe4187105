// TraceBridge.cpp — trace decisions and records as trace-library events; the logger's
// options applied to the trace library's main device.
#include "TraceBridge.h"

#include <corvak/SEnv.h>
#include <corvak/SFileSys.h>
#include <registrykeys/CompanyRegistry.h>

#include "HostText.h"
#include "NativeText.h"
#include "WideText.h"

#include <tralvo/Config.h>
#include <tralvo/EventInfo.h>
#include <tralvo/Logger.h>
#include <tralvo/admin/ByFileLine.h>
#include <tralvo/admin/ByFileLinePredicate.h>
#include <tralvo/admin/DeviceAdmin.h>
#include <tralvo/admin/State.h>
#include <tralvo/context/ContextInfo.h>
#include <tralvo/context/StepName.h>
#include <tralvo/interceptors/Interceptors.h>
#include <tralvo/scope/Builder.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace CORVAK_NAMESPACE {

// A row has to stand at the index equal to its level, since eventOf picks it by index; Initialize
// reports rows that do not. The valid levels are 0 to 18. Row 19 is the one eventOf falls back to
// for anything else.
const TraceLevelRow kTraceLevelTable[20] = {
    {0, 2, -1, -1, false},  {1, 3, -1, -1, true},   {2, 2, 1, -1, false},   {3, 1, -1, -1, true},
    {4, 0, -1, -1, false},  {5, 1, -1, -1, false},  {6, 2, -1, -1, false},  {7, 3, -1, -1, false},
    {8, 4, -1, -1, false},  {9, 3, 2, -1, false},   {10, 4, 2, -1, false},  {11, -1, 2, -1, false},
    {12, 2, -1, -1, false}, {13, -1, -1, -1, false}, {14, 0, -1, -1, false}, {15, -1, -1, 0, false},
    {16, -1, -1, 1, false}, {17, -1, -1, 2, false}, {18, -1, -1, 3, false}, {19, -1, -1, -1, true},
};

namespace {

using namespace Tralvo400;

// The position under which the bridge writes its own records. The file filter in Initialize admits
// this same name, so both uses must stay equal.
const char kOwnFile[] = "TraceBridge.cpp";

SLibString lib(const wchar_t* text) { return detail::libFromWide(text); }
// UTF-8 of a text; 16-bit units are encoded directly (a lone surrogate becomes U+FFFD).
std::string utf8(const SLibString& text) {
#if defined(CORVAK_WIDE_UNITS)
    return utf8OfUnits(text, true);
#else
    const char* p = text;
    const char* q = p;
    // Pure ASCII is the same in UTF-8, so such a text is returned as it is; only a text with a
    // byte of 0x80 or more goes through the conversion.
    while (*q != 0 && static_cast<unsigned char>(*q) < 0x80)
        ++q;
    if (*q == 0)
        return std::string(p, static_cast<std::size_t>(q - p));
    return detail::utf8Text(text);
#endif
}

// The cast turns negative levels into huge numbers, so one comparison checks both ends: -1 becomes
// 4294967295 and fails.
bool validLevel(int level) { return static_cast<unsigned>(level) <= 18u; }

// The event of a level's row at a source position, on a device (null: the current one).
// Importance, severity and scope kind of each row's event, worked out once (a row with a
// trace severity takes them from the trace library's event of that trace severity).
struct RowEvent {
    Imp importance;
    Sev severity;
    ScopeTag scope;
};
// The rows are worked out on the first call and shared afterwards. Initialization of a local
// static is thread-safe, so the first trace calls may come from several threads at once.
const std::array<RowEvent, 20>& rowEvents() {
    static const std::array<RowEvent, 20> rows = [] {
        std::array<RowEvent, 20> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            const TraceLevelRow& row = kTraceLevelTable[i];
            // Such a row takes its importance, severity and scope from the event the library
            // builds for that trace severity. The other rows carry their own numbers and always
            // use ScopeBody.
            if (row.traceSeverity >= 0) {
                const EventInfo base =
                    EventInfo(Imp::None, Sev::None).traceSeverity(static_cast<QuenexTraceLevel>(row.traceSeverity));
                out[i] = RowEvent{base.importance(), base.severity(), base.scope_tag()};
            } else {
                out[i] = RowEvent{static_cast<Imp>(row.importance), static_cast<Sev>(row.severity), ScopeBody};
            }
        }
        return out;
    }();
    return rows;
}

// Builds the event for a level at the caller's position. An invalid level uses row 19 instead of
// reading past the table; ShouldTrace and Trace reject such levels before they come here.
EventInfo eventOf(int level, const char* file, int line, Admin::Device* device = nullptr) {
    const RowEvent& row = rowEvents()[validLevel(level) ? static_cast<std::size_t>(level) : 19];
    return EventInfo(row.importance, row.severity, QuenexLogLevel::None, At(file, line), nullptr, true, false,
                     row.scope, FeatureRegular, device);
}

// One record of `event` at the bridge's own position.
void write(const EventInfo& event, int line, const std::string& text) {
    // Replaces the event's position by this source file and the given line. writeOn below leaves
    // the position alone, so that records made for a caller show the caller's file and line.
    Logger logger = EventInfo(event, At(kOwnFile, line)).logger();
    logger << text;
}
void writeOn(const EventInfo& event, const std::string& text) {
    Logger logger = event.logger();
    logger << text;
}

// Both severities set to one value for every feature, and the configuration script no longer
// allowed to assign them.
void setSeverities(Config& config, int trace, int log, bool lockAssign) {
    // Starting from a fresh object drops severities set for single features; the scope setting and
    // the feature mask are then copied over, since they would be lost with the old object.
    ActivationConfig fresh;
    fresh.scope_only(config.activation.scope_only());
    fresh.feature_mask(config.activation.feature_mask());
    fresh.trace_severity(trace);
    fresh.log_severity(log);
    config.activation = fresh;
    if (lockAssign)
        config.eval.assign_mask(config.eval.assign_mask() & ~3u);
}

// Accepts decimal digits only, with no sign or blanks. `out` is left alone on failure.
bool parseUnsigned32(const SLibString& text, std::uint32_t& out) {
    const std::string s = utf8(text);
    // Ten digits are enough for 4294967295, and with at most ten the 64-bit sum cannot overflow.
    // The range check after the loop then refuses values such as 4294967296.
    if (s.empty() || s.size() > 10)
        return false;
    unsigned long long v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 0xFFFFFFFFull)
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// Makes a log folder; false (after an assertion record) when that is refused.
bool makeLogFolder(const SLibString& path, int line) {
    // `line` is the caller's line, so the record shows which step asked for the folder. Only
    // SFileSysException is handled here; other exceptions pass through.
    try {
        SFileSys::makeDirectories(path);
        return true;
    } catch (const SFileSysException&) {
        write(Tralvo400::Assert, line,
              "The internal logger count not create the required directories\n"
              "The specified path is not accessible or does not exist: " +
                  utf8(path));
        return false;
    }
}

std::string printed(const auto& value) {
    std::ostringstream os;
    value.print(os);
    return os.str();
}

std::string decimal(long long value) {
    // The longest 64-bit value, -9223372036854775808, has 20 characters, so with the terminator it
    // fits.
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lld", value);
    return std::string(digits, static_cast<std::size_t>(n));
}

} // namespace

TraceBridge::TraceBridge() {
    Admin::DeviceAdmin& admin = Admin::main_device().device_admin();
    // A log folder the process did not set: take the logging path of the environment's
    // options, else of the logging key.
    if (!admin.has_default_logdir())
        return;
    const SWCharString env = SEnv::GetEnv(detail::wcharOfAscii("Brivo_LOGGER_ENVIRONMENT"));
    // The extra first word stands where a command line has its program name, so the options begin
    // with the second word.
    CParamLineArgs envArgs(lib(L"some_application ") + detail::libFromWide(detail::wideOf(env)));
    SLibString path;
    envArgs.Lookup(lib(L"loggingPath"), path);
    // The registry is consulted only when the environment gives no path, so the environment wins.
    if (path.isEmpty()) {
        const LoggingRegistry key;
        path = key.ReadValue(lib(L"loggingPath"));
    }
    // The folder is made before the device is pointed at it. If that fails, the device keeps its
    // default folder.
    if (!path.isEmpty() && makeLogFolder(path, __LINE__)) {
        admin.logdir(utf8(path));
        admin.update();
    }
}

// Works on a copy of the main device's configuration: the options change the copy in a fixed
// order, then it is handed over in one step. Where two options set the same thing, the later step
// wins. The request and SDK devices are set up after that, because they take their settings from
// the main device. Bad arguments are reported as records and do not end the start; the result is
// true.
bool TraceBridge::Initialize(CParamLineTracker& options) {
    Admin::DeviceAdmin& admin = Admin::main_device().device_admin();
    SLibString value;

    // 1. Component name.
    m_component = options.Lookup(lib(L"tracecmpname"), value) && !value.isEmpty() ? utf8(value) : admin.name();

    // 2. The level table.
    for (int i = 0; i < 20; ++i)
        if (kTraceLevelTable[i].level != i)
            write(Tralvo400::Assert, __LINE__,
                  "ValidateMapping: Tralvo mapping is out of sync index " + decimal(i) + " had trace_level " +
                      decimal(kTraceLevelTable[i].level));
    if (kTraceLevelTable[19].level != 19)
        write(Tralvo400::Assert, __LINE__,
              "ValidateMapping: Tralvo mapping was incorrectly terminated - found level " +
                  decimal(kTraceLevelTable[19].level));

    // 3.
    options.Lookup(lib(L"notracethread"), value);
    g_traceIsOff = false;
    m_verbose = options.Lookup(lib(L"verbose"), value);

    // 4.
    Config config = admin.config();
    // Read once, before setSeverities can clear these bits. With both -trace and -noassert given,
    // -noassert is therefore still honoured, and its -1 replaces the 3.
    const bool mayAssign = (config.eval.assign_mask() & 3u) == 3u;
    if (m_verbose) {
        std::cout << "Admin before TraceBridge::Initialize: " << std::endl;
        admin.print(std::cout);
    }

    // 6.
    SLibString loggingPath;
    options.Lookup(lib(L"loggingPath"), loggingPath);
    if (!loggingPath.isEmpty())
        makeLogFolder(loggingPath, __LINE__);

    // 7.
    if (mayAssign && options.Lookup(lib(L"trace"), value)) {
        // The keep count set along with this is only a starting value; -keep off in the next step
        // sets it back to 0.
        setSeverities(config, 3, 3, true);
        config.logfile.keep_num(-1);
    }
    // 8.
    bool pullable = true;
    if (options.Lookup(lib(L"keep"), value)) {
        const std::string keep = utf8(value);
        std::string lower;
        // Lowers ASCII letters only, which is all that comparing with "on" and "off" needs.
        for (const char c : keep)
            lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        // The option without an argument means "on". Only this case clears `pullable`; an unknown
        // word is reported and changes neither setting.
        if (lower.empty() || lower == "on") {
            config.logfile.keep_num(-1);
            pullable = false;
        } else if (lower == "off") {
            config.logfile.keep_num(0);
        } else {
            write(Tralvo400::Assert, __LINE__,
                  "TraceBridge::Initialize: Invalid argument " + keep + " provided to keep - must be 'on' or 'off'");
        }
    }
    // 9.
    if (options.Lookup(lib(L"maxLogFileSize"), value)) {
        std::uint32_t size = 0;
        // An argument that is not a number is reported, and the size stays as it was in the copied
        // configuration.
        if (parseUnsigned32(value, size))
            config.logfile.size(size);
        else
            write(Tralvo400::Assert, __LINE__,
                  "TraceBridge::Initialize: Invalid argument " + utf8(value) +
                      " provided to maxLogFileSize - must be an integer");
    }
    // 10.
    if (mayAssign && options.Lookup(lib(L"warningTrace"), value)) {
        write(Tralvo400::Warning, __LINE__,
              "TraceBridge::Initialize: Deprecated option -warningTrace used: use -trace w instead");
        setSeverities(config, 3, 3, true);
    }
    // 11.
    if (mayAssign && options.Lookup(lib(L"noassert"), value))
        setSeverities(config, -1, -1, true);
    // 12.
    if (options.Lookup(lib(L"alwaysclose"), value))
        config.logfile.always_close(true);
    if (options.Lookup(lib(L"notraceini"), value))
        pullable = false;

    // 13.
    admin.config(config);
    admin.pullable(pullable);
    if (!loggingPath.isEmpty())
        admin.logdir(utf8(loggingPath));
    if (options.Lookup(lib(L"traceinipath"), value))
        admin.configfile(utf8(value));
    admin.update();

    // 14.
    write(Tralvo400::M, __LINE__,
          std::string("TraceBridge::Initialize: pullable set to ") + (pullable ? "true" : "false"));
    // 15.
    if (options.Lookup(lib(L"logFile"), value))
        write(Tralvo400::Assert, __LINE__, "The logFile argument is no longer accepted.");

    // 16. The request and SDK devices, made once and set again on every start.
    Admin::State state = admin.state();
    m_reqTrace = options.Lookup(lib(L"reqTrace"), value);
    state.info.name("request");
    // On a repeated start the existing device gets the new state instead of being replaced, so a
    // pointer that Trace has already loaded from m_request stays valid. m_requestOwner owns the
    // device and m_request only refers to it.
    if (m_requestOwner) {
        m_requestOwner->device_admin().state(state);
    } else {
        m_requestOwner = std::make_unique<Admin::Device>(state);
        // Stored after the device is complete, so Trace sees either null or a finished device.
        m_request.store(m_requestOwner.get());
    }
    m_sdkTrace = options.Lookup(lib(L"sdkTrace"), value);
    {
        // The SDK device differs from the request device in its trace severity, which is fixed at
        // 1; the log severity keeps its default level. The request device has already received its
        // state, so this change does not reach it.
        ActivationConfig fresh;
        fresh.scope_only(state.config.activation.scope_only());
        fresh.feature_mask(state.config.activation.feature_mask());
        fresh.trace_severity(1);
        fresh.log_severity(state.config.activation.log_severity().default_level());
        state.config.activation = fresh;
    }
    state.info.name("sdk");
    if (m_sdkOwner) {
        m_sdkOwner->device_admin().state(state);
    } else {
        m_sdkOwner = std::make_unique<Admin::Device>(state);
        m_sdk.store(m_sdkOwner.get());
    }

    // 17. File filter.
    if (options.Lookup(lib(L"fileLogFilter"), value)) {
        if (value.isEmpty()) {
            write(Tralvo400::Assert, __LINE__,
                  "Empty argument passed to fileLogFilter - comma delimited list of filenames required");
        } else {
            std::vector<std::string> words;
            std::string word;
            // The added comma makes the last word end like the others. Empty words are skipped:
            // "a.cpp,,b.cpp" gives two words.
            for (const char c : utf8(value) + ",") {
                if (c == ',') {
                    if (!word.empty())
                        words.push_back(word);
                    word.clear();
                } else {
                    word.push_back(c);
                }
            }
            // A leading "^" reverses the list. "a.cpp,b.cpp" makes a filter starting at false with
            // both files set to true; "^,a.cpp" makes one starting at true with a.cpp set to
            // false.
            const bool switchOff = !words.empty() && words.front() == "^";
            Admin::ByFileLine filter(switchOff);
            // A list that names files would otherwise leave out the bridge's own records, which
            // carry this file name. With "^" no entry is needed, because unlisted files keep the
            // starting value true.
            if (!switchOff)
                filter.set(kOwnFile, Admin::ByFileLine::Bounds::all(), true);
            // Starts at 1 in the reversed form, so that "^" itself is not taken for a file name.
            for (std::size_t i = switchOff ? 1 : 0; i < words.size(); ++i)
                filter.set(words[i], Admin::ByFileLine::Bounds::all(), !switchOff);
            Admin::predicate(filter, admin);
            write(Tralvo400::M, __LINE__, "Using ByFileLine predicate:\n" + printed(filter));
        }
    }

    // 18.
    write(Tralvo400::M, __LINE__, "Tralvo state:\n" + printed(admin.state()));
    // 19.
    if (options.Lookup(lib(L"nevertrace"), value))
        g_traceIsOff = true;
    return true;
}

// Tells a caller whether a record is worth building. An invalid level is reported and answered
// with false, as in Trace, and a null file name is replaced for the message because std::string
// cannot be built from null.
bool TraceBridge::ShouldTrace(int level, const char* file, int line) const {
    if (!validLevel(level)) {
        write(Tralvo400::Assert, __LINE__,
              "TraceBridge::ShouldTrace: Invalid trace level specified at " + std::string(file ? file : "[NULL]") +
                  "(" + decimal(line) + ")");
        return false;
    }
    // Level 1 records also go to the request device, and level 3 records to the SDK device. With
    // the matching option on, the answer has to be true even when the main device would drop the
    // record, or the caller would not call Trace.
    if (level == 1 && m_reqTrace)
        return true;
    if (level == 3 && m_sdkTrace)
        return true;
    return eventOf(level, file, line).would_trace();
}

// Writes one record and picks the devices by level: 1 and 3 go to the current device and to one of
// their own, the others only to the current one. The result says that the level was valid, not
// that a device wrote the record.
bool TraceBridge::Trace(int level, const SLibString& text, const char* file, int line, unsigned flags) {
    if (m_verbose)
        std::cout << "TraceBridge::Trace called with [" << level << "] " << utf8(text) << std::endl;
    if (!validLevel(level)) {
        write(Tralvo400::Assert, __LINE__,
              "Invalid or unimplemented tracing level at " + std::string(file ? file : "[NULL]") + "(" +
                  decimal(line) + ")");
        return false;
    }
    std::string message;
    // Bit 2 of the flags asks for the position in the text: "(a.cpp:12) message". Without a file
    // name the prefix is left out, since append cannot take null.
    if ((flags & 2u) != 0 && file != nullptr) {
        message.append("(").append(file).append(":").append(decimal(line)).append(") ");
        message.append(utf8(text));
    } else {
        message = utf8(text);
    }
    const At at(file, line);
    if (level == 1) {
        // Milliseconds since 2008-01-01 00:00:00 UTC.
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count() -
            1199145600000LL;
        // A request made exactly one day after the start of 2008 is written as "REQUEST", 86400000
        // and the message, separated by tabs. The request device gets the same without the tag, as
        // it receives nothing else from here.
        writeOn(EventInfo(Tralvo400::L, at), "REQUEST\t" + decimal(ms) + "\t" + message);
        // Null until Initialize has made the device; until then only the record above is written.
        if (Admin::Device* device = m_request.load())
            writeOn(EventInfo(Imp::XL, Sev::None, QuenexLogLevel::None, at, nullptr, true, false, ScopeBody,
                              FeatureRegular, device),
                    decimal(ms) + "\t" + message);
        return true;
    }
    if (level == 3) {
        // Same split as for requests, but without a time: the SDK device gets the bare message,
        // the current device the one tagged "SDKREQ".
        if (Admin::Device* device = m_sdk.load())
            writeOn(EventInfo(Imp::XL, Sev::None, QuenexLogLevel::None, at, nullptr, true, false, ScopeBody,
                              FeatureRegular, device),
                    message);
        writeOn(EventInfo(Tralvo400::S, at), "SDKREQ\t" + message);
        return true;
    }
    writeOn(eventOf(level, file, line), message);
    return true;
}

// Fills `context`, which the caller sends along with the call and the receiving side hands to
// BeforeIncomingCall. The reply travels the other way, from AfterIncomingCall to
// AfterOutgoingCall.
void TraceBridge::BeforeOutgoingCall(const std::string& callName, std::string& context) {
    Scope::Builder builder(Tralvo400::M);
    builder.name("Outgoing:" + callName);
    Interceptors::before_outgoing_call(context, builder);
}

bool TraceBridge::BeforeIncomingCall(const std::string& callName, const std::string& context) {
    Scope::Builder builder(Tralvo400::M);
    builder.name("Incoming:" + callName);
    // Names the serving side by the component name that Initialize settled, so Initialize should
    // have run before calls are served.
    Context::StepName served{m_component, callName};
    return Interceptors::before_incoming_call(context, served, builder);
}

void TraceBridge::AfterIncomingCall(std::string& reply) { Interceptors::after_incoming_call(reply, std::string()); }

bool TraceBridge::AfterOutgoingCall(const std::string& reply) {
    return Interceptors::after_outgoing_call(reply, std::string());
}

// Takes the place of AfterOutgoingCall when no reply text came back, so an outgoing call is closed
// by one of the two.
void TraceBridge::AfterOutgoingCallNoResponse() { Interceptors::after_outgoing_call_no_response(std::string()); }

bool TraceBridge::HasLogContext() const { return Context::Updater()->is_valid(); }
bool TraceBridge::HasPassport() const { return !Context::Info()->passport().empty(); }

// Asks the current device's admin, while the constructor and Initialize work on that of the main
// device. The library returns UTF-8, hence the conversion by way of wide text.
SLibString TraceBridge::LogDir() const {
    return detail::libFromWide(platform::fromUtf8(Admin::get_device_admin().logdir()));
}

SLibString TraceBridge::DeviceName() const {
    return detail::libFromWide(platform::fromUtf8(Admin::get_device_admin().name()));
}

} // namespace CORVAK_NAMESPACE
