// InitExit.cpp — library start-up and shutdown, the self-test of the call-context text, the
// statistics bridge's start-up object and Printf.
#include <tralvo/InitExit.h>

#include "CallText.h"
#include "Derod.h"
#include "Devices.h"
#include "Echo.h"
#include "PemsaManager.h"
#include "SettingsReader.h"

#include <tralvo/Logger.h>
#include <tralvo/Settings.h>
#include <tralvo/admin/Device.h>
#include <tralvo/context/ContextInfo.h>
#include <tralvo/log/LogFactory.h>
#include <tralvo/vevador/Process.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>

namespace Tralvo400 {

namespace {

/// Changed only by one thread at a time (static initialisation and unload).
int g_initExitCount = 0;

/// What init builds and exit destroys.
struct Singletons {
    // Built first in init and released last in exit, so the process set-up outlasts the rest of
    // what the library creates here.
    std::unique_ptr<VEVador400::Portable::ProcessInitExit> process;
    // Built with no parent. init expects it to be the registered main admin as soon as its
    // constructor has run, and exit drops it after the trace manager.
    std::unique_ptr<Derod> mainDerod;
};
/// Never destroyed itself: the last TralvoInitExit may go in any module's static destructor.
Singletons& singletons() {
    // Left on the heap on purpose: a plain static object could be destroyed before the last
    // TralvoInitExit runs exit, which still resets both pointers through this function.
    static auto* s = new Singletons;
    return *s;
}

// A function-local static, so the mutex is ready even when a static constructor in another module
// is the first to need it. It is not recursive and stays held during PemsaInitExit's init and
// exit, so code reached from there must not create or destroy a PemsaInitExit, or call count(), on
// the same thread.
std::mutex& pemsa_lock() {
    static std::mutex lock;
    return lock;
}
// Number of live PemsaInitExit objects, guarded by pemsa_lock(). The step from 0 to 1 loads the
// library and the step from 1 to 0 unloads it.
int g_pemsaInitExitCount = 0;

// Writes the text as it is, with no added line break, and flushes it so it keeps its place among
// output from other streams.
void plain(const char* text) {
    if (Echo::echo_flag()) std::cout << text << std::flush;
}

// Gives '@' followed by the pointer in the stream's own form, for the start-up lines that show
// where an object lives.
std::string address(const void* p) {
    std::ostringstream os;
    os << '@' << p;
    return os.str();
}

/// The self-test of the call-context text: a sample call written and read back.
void self_test() {
    plain("Test Tralvo {\n");
    Interceptors::Call call;
    call.tick = 23;
    call.depth = 45;
    call.root = {{"root_comp", "root_meth"}, {"local", 123, 234, 345, 456}};
    call.caller = {{"caller_comp", "caller_meth"}, {"yourmachine", 8123, 8234, 845, 856}};
    call.callee = {{"callee_comp", "callee_meth"}, {"hismachine", 9123, 9234, 945, 956}};
    // The quotes and blanks inside this value check that the writer escapes them and the reader
    // restores them.
    call.vars["USER"] = "Joe \"the tester\" Bloggs";
    call.vars["SESSION"] = "XYZ";
    call.settings["ADMINISTRATOR"] = "Mary Admin";
    {
        std::ostringstream os;
        os << "will serialize call = " << call << '\n';
        std::string text = CallText::write(call);
        os << "serialized_text = '" << text << "'\n";
        // Goes to std::cout whatever the echo flag says; only the two framing lines depend on it.
        std::cout << os.str() << std::flush;
    }
    // The two trailing blanks make the text longer than the call itself, so reading back also
    // covers input that goes on after the last field.
    std::string text = CallText::write(call) + "  ";
    Interceptors::Call parsed;
    std::ostringstream err;
    // The outcome is only printed to std::cerr. A failed read does not stop the start-up or reach
    // the caller of init.
    if (CallText::read_stream(text, parsed))
        err << "successfuly parsed serialized_text = '" << text << "'\ncall = " << parsed << '\n';
    else
        err << "could not parse serialized_text = '" << text << "'\n";
    std::cerr << err.str() << std::flush;
    plain("} Test Tralvo\n");
}

}  // namespace

// ---- TralvoInitExit ----

TralvoInitExit::TralvoInitExit() {
    TRALVO_ECHO("before TralvoInitExit (), init_exit_count=" << g_initExitCount);
    // The count goes up before init runs, so a TralvoInitExit created during init sees at least 1
    // and does not start a second one.
    if (g_initExitCount++ == 0) init();
    TRALVO_ECHO("after  TralvoInitExit (), init_exit_count=" << g_initExitCount);
}

// A copy must count too, because its destructor lowers the count like that of every other object.
// Without this delegation the library would shut down while the original is still alive.
TralvoInitExit::TralvoInitExit(const TralvoInitExit&) : TralvoInitExit() {}

TralvoInitExit::~TralvoInitExit() {
    TRALVO_ECHO("before ~TralvoInitExit (), init_exit_count=" << g_initExitCount);
    // The old value is tested: with two objects alive the first destructor sees 2 and only lowers
    // the count, the second sees 1 and runs exit. The catch is needed because an exception leaving
    // a destructor would end the process.
    if (g_initExitCount-- == 1) {
        try {
            exit();
        } catch (...) {
            // Shutdown reports nothing to its caller.
        }
    }
    TRALVO_ECHO("after  ~TralvoInitExit (), init_exit_count=" << g_initExitCount);
}

int TralvoInitExit::count() { return g_initExitCount; }

// Builds in an order that exit undoes backwards: process set-up, log devices, main Derod, trace
// manager. A new step belongs after the things it uses, with its counterpart at the mirrored place
// in exit.
void TralvoInitExit::init() {
    const Environment& env = environment();  // reads the switches and the environment once
    plain("Hello Tralvo {\n");
    TRALVO_ECHO("TralvoInitExit::init, before new Nat::InitExit");
    TRALVO_ECHO("TralvoInitExit::init, after  new Nat::InitExit");
    TRALVO_ECHO("TralvoInitExit::init, before new ProcessInitExit");
    singletons().process = std::make_unique<VEVador400::Portable::ProcessInitExit>();
    TRALVO_ECHO("TralvoInitExit::init, after  new ProcessInitExit");
    TRALVO_ECHO("TralvoInitExit::init, EventInfo constants");
    TRALVO_ECHO("TralvoInitExit::init, before the_log_factories");
    install_log_devices();
    TRALVO_ECHO("TralvoInitExit::init, the_log_factories is " << address(LogKinds::lookup(std::string()).get()));
    // The flag is tested first so that the environment is formatted only when somebody will see
    // it.
    if (Echo::info_flag()) {
        std::ostringstream os;
        os << "At init Environment  = ";
        env.print(os);
        Echo::info(os.str());
    }
    const Defaults& d = defaults();
    // Holds pointers to the strings inside defaults(), not copies, so the table is valid only as
    // long as that object is.
    const std::pair<const char*, const std::string*> values[] = {
        {"DeviceName   = '", &d.device_name}, {"LogExt       = '", &d.log_extension},
        {"LogDir       = '", &d.log_folder},  {"ConfigDir    = '", &d.config_folder},
        {"ConfigFile   = '", &d.config_file},
    };
    // Runs parallel to values: entry i here names the rule behind entry i there. Add, remove or
    // reorder in both arrays together, as the loop takes its bound from values alone.
    static const char* const algos[] = {"DeviceName::Algo", "LogExt::Algo", "LogDir::Algo", "ConfigDir::Algo",
                                        "ConfigFile::Algo"};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        TRALVO_ECHO("TralvoInitExit::init, before new " << algos[i]);
        Echo::info(std::string("At init ") + values[i].first + *values[i].second + "'");
    }
    // The registry, the main device handle, the context-id source, the thread-local slot and the
    // dummy context and scope are made on first use; their lines keep the start-up's order.
    TRALVO_ECHO("TralvoInitExit::init, before the_devices = new Devices");
    TRALVO_ECHO("TralvoInitExit::init, the_devices is " << address(&Admin::main_device()));
    TRALVO_ECHO("TralvoInitExit::init, before the_main_device = new Device");
    TRALVO_ECHO("TralvoInitExit::init, the_main_device = new Device");
    TRALVO_ECHO("TralvoInitExit::init, before the_data_id = new DataId");
    TRALVO_ECHO("TralvoInitExit::init, the_data_id = new DataId");
    TRALVO_ECHO("TralvoInitExit::init, before the_tls_data = new TlsData");
    TRALVO_ECHO("TralvoInitExit::init, the_tls_data = new TlsData");
    TRALVO_ECHO("TralvoInitExit::init, before the_dummy_context_props = new...");
    TRALVO_ECHO("TralvoInitExit::init, the_dummy_context_props = new ...");
    TRALVO_ECHO("TralvoInitExit::init, before the_dummy_scope_props = new ...");
    TRALVO_ECHO("TralvoInitExit::init, the_dummy_scope_props = new ...");
    TRALVO_ECHO("TralvoInitExit::init, before the_main_derod = new Derod");
    // A main admin that is registered already is reported, but start-up goes on.
    if (Admin::Devices::main_admin() != nullptr)
        Echo::error("TralvoInitExit::init, the_main_derod should be null");
    singletons().mainDerod = std::make_unique<Derod>(Admin::State(), nullptr);
    // Constructing the Derod should have registered it. If nothing is registered it is done by
    // hand here; if a different object is registered, that one stays and only the error is
    // reported.
    if (Admin::Devices::main_admin() != singletons().mainDerod.get()) {
        Echo::error("TralvoInitExit::init, incorrect main_derod");
        if (Admin::Devices::main_admin() == nullptr) Admin::Devices::register_main_derod(singletons().mainDerod.get());
    }
    TRALVO_ECHO("TralvoInitExit::init, the_main_derod =Derod" << address(singletons().mainDerod.get()));
    TRALVO_ECHO("TralvoInitExit::init, before the_pemsa_manager = new ...");
    // Comes after the main Derod and is undone before it, so the manager exists only while there
    // is a main Derod.
    Pemsa::create_the_pemsa_manager(env.process_name);
    TRALVO_ECHO("TralvoInitExit::init, the_pemsa_manager = new ...");
    plain("} Hello Tralvo\n");
    // Placed last so the sample call runs with the library fully started. It is off unless the
    // TEST setting is true.
    if (Tralvo_getenv_bool("TEST", false)) self_test();
}

// Runs from the destructor that brings the count to 0, in the reverse order of init.
void TralvoInitExit::exit() {
    plain("Goodbye Tralvo {\n");
    TRALVO_ECHO("TralvoInitExit::exit, before delete the_pemsa_manager");
    Pemsa::destroy_the_pemsa_manager();
    TRALVO_ECHO("TralvoInitExit::exit, before delete the_main_derod");
    singletons().mainDerod.reset();
    TRALVO_ECHO("TralvoInitExit::exit, before delete the_dummy_scope_props");
    TRALVO_ECHO("TralvoInitExit::exit, before delete the_dummy_context_props");
    TRALVO_ECHO("TralvoInitExit::exit, before delete the_tls_data");
    TRALVO_ECHO("TralvoInitExit::exit, before delete the_data_id");
    TRALVO_ECHO("TralvoInitExit::exit, before delete the_main_device");
    TRALVO_ECHO("TralvoInitExit::exit, before delete the_devices");
    // Stands for all the lines above it that announce a delete: the registry is reset through this
    // one call, not through a pointer held here.
    Admin::Devices::restart();
    TRALVO_ECHO("TralvoInitExit::exit, before delete the_log_factories");
    TRALVO_ECHO("TralvoInitExit::exit, before delete the_DeviceName and co.");
    TRALVO_ECHO("TralvoInitExit::exit, before delete the_ProcessInitExit");
    singletons().process.reset();
    TRALVO_ECHO("TralvoInitExit::exit, after  delete the_ProcessInitExit");
    TRALVO_ECHO("TralvoInitExit::exit, before delete the_NatInitExit");
    TRALVO_ECHO("TralvoInitExit::exit, after  delete the_NatInitExit");
    plain("} Goodbye Tralvo\n");
}

// ---- PemsaInitExit ----

PemsaInitExit::PemsaInitExit(const std::string& libraryPath) {
    // Taken before the count is read, so that two threads creating the first object cannot both
    // see 0. The second thread also waits until the load has finished.
    std::lock_guard guard(pemsa_lock());
    TRALVO_ECHO("before PemsaInitExit (), pemsa_init_exit_count=" << g_pemsaInitExitCount);
    if (g_pemsaInitExitCount++ == 0) init(libraryPath);
    TRALVO_ECHO("after  PemsaInitExit (), pemsa_init_exit_count=" << g_pemsaInitExitCount);
}

PemsaInitExit::~PemsaInitExit() {
    std::lock_guard guard(pemsa_lock());
    TRALVO_ECHO("before ~PemsaInitExit (), pemsa_init_exit_count=" << g_pemsaInitExitCount);
    // The unload happens under the lock, so a new object on another thread cannot load until it is
    // over.
    if (g_pemsaInitExitCount-- == 1) exit();
    TRALVO_ECHO("after  ~PemsaInitExit (), pemsa_init_exit_count=" << g_pemsaInitExitCount);
}

int PemsaInitExit::count() {
    std::lock_guard guard(pemsa_lock());
    return g_pemsaInitExitCount;
}

void PemsaInitExit::init(const std::string& libraryPath) {
    // The load result is dropped, so a constructed PemsaInitExit does not prove that the library
    // is loaded. The count has been raised either way, and later objects do not try again until it
    // is back at 0.
    if (Pemsa::PemsaManager* manager = Pemsa::the_pemsa_manager()) {
        (void)manager->load(libraryPath);
        return;
    }
    Echo::error("PemsaInitExit::init: the trace library is not started (no TralvoInitExit)");
}

void PemsaInitExit::exit() {
    // The manager may be gone already when the last TralvoInitExit went first; then there is
    // nothing left to unload.
    if (Pemsa::PemsaManager* manager = Pemsa::the_pemsa_manager()) manager->unload();
}

// ---- Printf ----

void Printf::operator()(const char* format, ...) const {
    // Asked for before formatting, so a disabled event costs no vsnprintf. A null format is
    // ignored in the same way.
    Logger logger = event.logger(FeatureRegular);
    if (!logger || format == nullptr) return;
    char buffer[kBufferSize];
    va_list args;
    va_start(args, format);
    // Returns the length the full text would need, which can exceed the buffer, or a negative
    // value on a formatting error, in which case nothing is logged.
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    // Cuts n to what was really stored, leaving out the closing null. With a 100-byte buffer and a
    // 250-character text, n is 250 and 99 characters are logged.
    logger << std::string_view(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

}  // namespace Tralvo400
