// Jni.cpp — the native half of the Java tracing interface (generated export names: see the
// comment at each group; the Java method names carry an 8-digit suffix that tells overloads
// apart).
//
// Every native runs inside guard(): an exception never reaches the Java runtime. A pending Java
// exception (from a callback) stays pending; a library exception becomes a
// com.quenex.tralvo.zadeza.CppException with its printed text; anything else the same class
// with "unknown C++ exception". Handles are native pointers Java holds as long; a zero handle
// where an object is needed is refused with an exception, a zero handle to a delete is ignored.
#include "Data.h"
#include "Echo.h"
#include "ScopeBaseImpl.h"

#include <tralvo/InitExit.h>
#include <tralvo/Logger.h>
#include <tralvo/admin/Device.h>
#include <tralvo/admin/DeviceAdmin.h>
#include <tralvo/interceptors/Interceptors.h>
#include <tralvo/scope/Scope.h>
#include <tralvo/vevador/Exception.h>

#include <jni.h>

#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace Zadeza400 {

/// Thrown when a Java exception is pending: the native returns and Java sees that exception.
struct JavaWillThrow {};

/// A zero handle where the native needs an object.
class NullHandle : public VEVador400::Exception {
public:
    // The text given to the base constructor is separate from what Java sees: guard() reports an
    // exception through print(), so the wording of the Java message is set there.
    NullHandle() : VEVador400::Exception("Zadeza::NullHandle") {}
    // Java gets exactly this text as the CppException message, because guard() prints the
    // exception into a string stream.
    void print(std::ostream& os) const override { os << "Zadeza::NullHandle: a zero handle was given"; }
};

namespace {

using namespace Tralvo400;
using Map = std::map<std::string, std::string>;

// ---- The virtual machine ----

JavaVM* g_vm = nullptr;
/// The library's start-up object while Java holds the library. Not a static object: at process
/// exit it stays, so no destructor order of this module's statics can run shutdown twice.
std::unique_ptr<TralvoInitExit>& library() {
    // The holder is allocated once and never deleted, so only its content changes: JNI_OnLoad
    // fills it and JNI_OnUnload empties it. An emptied holder can be filled again by a later load.
    static auto* holder = new std::unique_ptr<TralvoInitExit>;
    return *holder;
}

// Finds the JNI environment of the calling thread. A JNIEnv belongs to one thread, and GetEnv
// hands one out only if that thread is attached to the virtual machine. On failure the result is
// null, so callers have to test it: JNI_OnLoad then refuses the load, and JNI_OnUnload leaves g_vm
// as it is.
JNIEnv* env_of(JavaVM* vm) {
    // GetEnv rejects a version the virtual machine doesn't support, so the newest of the three is
    // tried first and older ones follow. A detached thread fails all three tries and falls through
    // to the message below.
    for (jint version : {JNI_VERSION_1_4, JNI_VERSION_1_2, JNI_VERSION_1_1}) {
        void* env = nullptr;
        if (vm->GetEnv(&env, version) == JNI_OK) return static_cast<JNIEnv*>(env);
    }
    std::cerr << "Zadeza::Jvm:: fatal error: can't retrieve env" << std::endl;
    return nullptr;
}

// ---- Strings ----

std::string str(JNIEnv* env, jstring s) {
    // A null Java string and an empty one both become an empty std::string. Natives that read
    // their texts through this helper therefore can't tell the two apart.
    if (s == nullptr) return {};
    const char* chars = env->GetStringUTFChars(s, nullptr);
    if (chars == nullptr) throw JavaWillThrow{};  // out of memory: Java has its exception
    // This counts bytes of Java's modified UTF-8, not characters: a text of one "é" has length 2.
    // The byte count is what the std::string constructor below needs.
    const jsize length = env->GetStringUTFLength(s);
    // The copy has to be made before the release below, since the characters belong to the Java
    // runtime. A negative length is raised to 0 because casting, say, -1 to size_t would ask for
    // an enormous string.
    std::string text(chars, static_cast<std::size_t>(length < 0 ? 0 : length));
    env->ReleaseStringUTFChars(s, chars);
    return text;
}

// Makes a Java string from native text. NewStringUTF reads up to the first zero byte, so anything
// after an embedded zero is lost. The result is a local reference, which the runtime drops when
// the native returns to Java. If creation fails with a Java exception pending, JavaWillThrow
// unwinds to guard(), which leaves that exception for Java.
jstring jstr(JNIEnv* env, const std::string& text) {
    jstring s = env->NewStringUTF(text.c_str());
    if (s == nullptr && env->ExceptionCheck()) throw JavaWillThrow{};
    return s;
}

/// Native strings live for the process (source locations and event texts point into them).
const char* keep_string(std::string text) {
    // One lock covers both the push and the reading of back(). Without it, a second thread could
    // push in between and the caller would get a pointer to the other thread's text.
    static std::mutex lock;
    // A deque is needed here: push_back on it never moves the elements already stored, so pointers
    // handed out earlier stay good. A vector would move its strings when it grows, and short
    // strings that keep their characters inside the object would leave dangling pointers. Equal
    // texts aren't merged; each call adds an entry.
    static std::deque<std::string> kept;
    std::lock_guard guard(lock);
    kept.push_back(std::move(text));
    return kept.back().c_str();
}

// Zero stands for "no text" and becomes a null pointer, without an exception. That is the
// difference from object(), which refuses zero. Code that turns such a text into a std::string
// must test for null first, as make_event does.
const char* text_of(jlong handle) { return handle == 0 ? nullptr : reinterpret_cast<const char*>(handle); }

// Turns a Java handle back into a reference. Nothing checks the type: T must be the type of the
// pointer that went into to_handle(), because the trip through an integer loses any adjustment
// between a class and its bases. Callers borrow the object; the handle stays valid and owned as
// before.
template <class T>
T& object(jlong handle) {
    if (handle == 0) throw NullHandle();
    return *reinterpret_cast<T*>(handle);
}

// Makes the number Java holds. It says nothing about ownership, which depends on the caller: a
// pointer from unique_ptr::release() passes to Java and needs the matching delete native, while
// the address of a referenced object is only lent.
template <class T>
jlong to_handle(T* p) {
    return reinterpret_cast<jlong>(p);
}

// ---- Exceptions ----

void throw_java(JNIEnv* env, const std::string& message) {
    // Looks the class up on each call instead of caching it, so this works even if the init native
    // has not run or did not find its own class.
    jclass c = env->FindClass("com/quenex/tralvo/zadeza/CppException");
    if (c == nullptr) return;  // FindClass left its own exception pending
    // ThrowNew only marks the exception as pending; C++ execution carries on after it. Java sees
    // the exception once the native returns.
    env->ThrowNew(c, message.c_str());
    // Deleting a local reference is one of the few JNI calls allowed while an exception is
    // pending, so it can follow ThrowNew.
    env->DeleteLocalRef(c);
}

// Runs the body of a native and turns each way it can fail into a Java exception. R is the JNI
// return type. After a failure the function returns R{}, that is 0, null or JNI_FALSE, but Java
// never uses that value because a pending exception takes over as soon as the native returns.
template <class R, class F>
R guard(JNIEnv* env, F&& body) {
    try {
        return body();
    } catch (const JavaWillThrow&) {
    } catch (const VEVador400::Exception& e) {
        // An exception that Java code raised earlier wins over the C++ one. It also has to be
        // tested first because FindClass and ThrowNew in throw_java() must not be called while
        // another exception is pending.
        if (!env->ExceptionCheck()) {
            std::ostringstream text;
            e.print(text);
            throw_java(env, text.str());
        }
    } catch (...) {
        // Here the same test keeps an earlier Java exception from being replaced by the general
        // message.
        if (!env->ExceptionCheck()) throw_java(env, "unknown C++ exception");
    }
    return R{};
}

// guard() needs a return type it can create with R{}, which void doesn't offer. This form runs the
// body inside a lambda that answers a dummy int and then drops it, so both kinds of natives share
// one set of catch clauses.
template <class F>
void guard_void(JNIEnv* env, F&& body) {
    (void)guard<int>(env, [&] {
        body();
        return 0;
    });
}

// ---- Callbacks ----

jclass g_methods = nullptr;  // global reference to Native$JavaMethods, set by init

// One static Java method of the helper class, with its id filled in on first use. A once_flag
// can't be copied or moved, so these objects stay where they are defined and are passed by
// reference.
struct Callback {
    const char* name;
    // JNI type descriptor of the method. The jvalue array passed with a call must match it in
    // order and in type, because the runtime reads each union member as the descriptor says and
    // checks nothing.
    const char* signature;
    std::once_flag once;
    // Stays null both before the first lookup and after a failed one; method() keeps the two apart
    // with the once flag.
    jmethodID id = nullptr;
};

// Six arguments, filled by make_device_info: int, two strings, boolean, double, string. The D is
// the period, which is why that slot is set through .d and not .j.
Callback cbDeviceInfo{"createDeviceInfo", "(ILjava/lang/String;Ljava/lang/String;ZDLjava/lang/String;)Lcom/quenex/tralvo/Admin$DeviceInfo;", {}, nullptr};
// Three strings followed by four ints, in the order make_step fills them.
Callback cbStep{"createStep", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IIII)Lcom/quenex/tralvo/Context$Step;", {}, nullptr};
Callback cbMap{"createMap", "()Ljava/util/Map;", {}, nullptr};
// Returns void, so make_map calls it directly instead of through call_object, which expects an
// object back.
Callback cbAddToMap{"addToMap", "(Ljava/util/Map;Ljava/lang/String;Ljava/lang/String;)V", {}, nullptr};
// Twelve arguments, filled by make_event. The J near the end is the device handle, the only 64-bit
// slot; writing it through .i would leave half of the value undefined.
Callback cbEventInfo{"createEventInfo", "(IILjava/lang/String;ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;IIIJI)Lcom/quenex/tralvo/EventInfo;", {}, nullptr};
// Nineteen arguments, filled by make_config. The config_create native takes its parameters in this
// same order, so a setting added to one side needs its place in both.
Callback cbConfig{"createConfig", "(IIZZLjava/lang/String;Ljava/lang/String;IIIIIILjava/lang/String;Ljava/lang/String;ZIIII)Lcom/quenex/tralvo/Config;", {}, nullptr};
Callback cbState{"createState", "(Lcom/quenex/tralvo/Admin$DeviceInfo;Lcom/quenex/tralvo/Config;)Lcom/quenex/tralvo/Admin$State;", {}, nullptr};
// The C is a Java char that tells the policy which text is wanted; NativePolicy passes ' ', '{' or
// '}'.
Callback cbFormatPolicy{"formatPolicy", "(Lcom/quenex/tralvo/Scope$Policy;C)Ljava/lang/String;", {}, nullptr};
Callback cbToString{"toString", "(Ljava/lang/Object;)Ljava/lang/String;", {}, nullptr};

/// The method id, looked up once; null when the class or the method is missing.
jmethodID method(JNIEnv* env, Callback& cb) {
    // This test has to stay outside call_once. A callback asked for before the init native has run
    // answers null without using up the flag, so the real lookup still takes place once g_methods
    // is set.
    if (g_methods == nullptr) return nullptr;
    // Several threads may ask for the same callback at once; one does the lookup and the others
    // wait for its result. The id can be cached because it stays valid while the class is loaded,
    // and the global reference in g_methods keeps it loaded.
    std::call_once(cb.once, [&] {
        cb.id = env->GetStaticMethodID(g_methods, cb.name, cb.signature);
        if (cb.id == nullptr) {
            // A failed lookup leaves a Java exception pending. It is cleared so that a missing
            // callback means "no result" and not an error in Java. The flag counts as used, so
            // there is no second lookup, and the message below is logged once per callback.
            env->ExceptionClear();
            Error.logger() << "failed to load method JavaMethods." << cb.name;
        }
    });
    return cb.id;
}

// Calls a static Java method that returns an object. Null has two meanings: the callback isn't
// available, or Java itself returned null. An exception thrown by the Java method leaves as
// JavaWillThrow instead. Callbacks without parameters may be given null for args, as make_map
// does.
jobject call_object(JNIEnv* env, Callback& cb, const jvalue* args) {
    jmethodID id = method(env, cb);
    if (id == nullptr) return nullptr;
    jobject result = env->CallStaticObjectMethodA(g_methods, id, args);
    // The test must come straight after the call, since most JNI functions may not be used while
    // an exception is pending.
    if (env->ExceptionCheck()) throw JavaWillThrow{};
    return result;
}

// Calls a callback that returns a string and copies the answer into native memory. A missing
// callback or a null answer gives an empty text.
std::string call_string(JNIEnv* env, Callback& cb, const jvalue* args) {
    auto s = static_cast<jstring>(call_object(env, cb, args));
    std::string text = str(env, s);
    // The native copy is complete by now. Dropping the reference at once keeps them from piling up
    // when one native asks for several texts.
    if (s != nullptr) env->DeleteLocalRef(s);
    return text;
}

// Builds a Java map by creating an empty one and adding the entries one at a time through a second
// callback. If either callback is missing, Java gets null and not a partly filled map. The result
// is a snapshot: later changes on the native side don't reach it.
jobject make_map(JNIEnv* env, const Map& map) {
    jobject result = call_object(env, cbMap, nullptr);
    if (result == nullptr) return nullptr;
    jmethodID add = method(env, cbAddToMap);
    if (add == nullptr) return nullptr;
    for (const auto& [key, value] : map) {
        // Each entry gets a local frame with room for its two strings. JNI promises only a small
        // number of local references per native call, so without the frame a map with hundreds of
        // entries could run past it. With it, no more than one key and one value are held at a
        // time.
        if (env->PushLocalFrame(2) != 0) throw JavaWillThrow{};
        jvalue args[3];
        // The map reference was created before the frame, so popping the frame leaves it alone.
        args[0].l = result;
        args[1].l = env->NewStringUTF(key.c_str());
        args[2].l = env->NewStringUTF(value.c_str());
        // If either string could not be created, an exception is pending and the Java method must
        // not be called.
        if (!env->ExceptionCheck()) env->CallStaticVoidMethodA(g_methods, add, args);
        // The frame is popped before the exception test below, so that frames stay balanced on the
        // failing path too. PopLocalFrame may be called with an exception pending.
        env->PopLocalFrame(nullptr);
        if (env->ExceptionCheck()) throw JavaWillThrow{};
    }
    return result;
}

// Copies a step into a new Java object. The index of each slot is its position in the descriptor
// of cbStep: component, method and host, then the four numbers.
jobject make_step(JNIEnv* env, const Context::Step& s) {
    jvalue a[7];
    a[0].l = jstr(env, s.name.component);
    a[1].l = jstr(env, s.name.method);
    a[2].l = jstr(env, s.id.host);
    a[3].i = s.id.pid;
    a[4].i = s.id.tid;
    a[5].i = s.id.data_id;
    a[6].i = s.id.step_id;
    return call_object(env, cbStep, a);
}

// Copies a device description into a new Java object; the slots follow the descriptor of
// cbDeviceInfo.
jobject make_device_info(JNIEnv* env, const Admin::DeviceInfo& d) {
    jvalue a[6];
    a[0].i = d.id().value();
    a[1].l = jstr(env, d.name());
    a[2].l = jstr(env, d.language());
    a[3].z = d.pullable() ? JNI_TRUE : JNI_FALSE;
    // Dividing by the length of one millisecond gives a plain count: a period of two seconds
    // arrives in Java as 2000.0.
    a[4].d = d.period() / SimpleTime400::Duration::Millisecond;
    a[5].l = jstr(env, d.configfile());
    return call_object(env, cbDeviceInfo, a);
}

// Copies a configuration into a new Java object. Several neighbouring slots have the same type,
// for example the five widths in 7 to 11, so swapping two of them would not be noticed by the
// compiler or by the runtime.
jobject make_config(JNIEnv* env, const Config& c) {
    jvalue a[19];
    a[0].i = static_cast<jint>(c.logfile.size());
    a[1].i = c.logfile.keep_num();
    a[2].z = c.logfile.keep() ? JNI_TRUE : JNI_FALSE;
    a[3].z = c.logfile.append() ? JNI_TRUE : JNI_FALSE;
    a[4].l = jstr(env, c.logfile.logext());
    a[5].l = jstr(env, c.logfile.logdir());
    a[6].i = static_cast<jint>(c.display.display_mask());
    a[7].i = c.display.major_steps_display_width();
    a[8].i = c.display.minor_steps_display_width();
    a[9].i = c.display.workflow_names_display_width();
    a[10].i = c.display.workflow_ids_display_width();
    a[11].i = c.display.actors_display_width();
    a[12].l = jstr(env, c.display.administrator());
    a[13].l = jstr(env, c.display.console());
    a[14].z = c.activation.scope_only() ? JNI_TRUE : JNI_FALSE;
    a[15].i = static_cast<jint>(c.activation.feature_mask());
    // Only the low five bits go to Java: flags of 0xE5 arrive as 0x05. Any higher bits are dropped
    // here.
    a[16].i = static_cast<jint>(c.eval.flags() & 0x1F);
    // This slot and the next carry just the default level of each severity setting.
    a[17].i = c.activation.trace_severity().default_level();
    a[18].i = c.activation.log_severity().default_level();
    return call_object(env, cbConfig, a);
}

// Copies an event into a new Java object; the slots follow the descriptor of cbEventInfo.
jobject make_event(JNIEnv* env, const EventInfo& e) {
    jvalue a[12];
    a[0].i = static_cast<jint>(e.importance());
    a[1].i = static_cast<jint>(e.severity());
    // The location and event texts may be null, for example when the event was made from zero
    // handles. jstr() takes a std::string, and building one from a null pointer is undefined, so
    // null is replaced by an empty text first.
    a[2].l = jstr(env, e.at().file != nullptr ? e.at().file : "");
    a[3].i = e.at().line;
    a[4].l = jstr(env, e.at().func != nullptr ? e.at().func : "");
    a[5].l = jstr(env, e.at().unit != nullptr ? e.at().unit : "");
    a[6].l = jstr(env, e.text() != nullptr ? e.text() : "");
    // The reverse of activation(): active gives 0, alert without active gives 2, and neither gives
    // 1. Code 3 is therefore not kept: an event created with 3 reads back as 1.
    a[7].i = e.active() ? 0 : (e.alert() ? 2 : 1);
    a[8].i = e.scope_tag();
    a[9].i = e.feature();
    // The device is lent as a bare handle, and zero means the event names none. Java must not
    // delete it on the strength of this event.
    a[10].j = to_handle(e.device());
    a[11].i = static_cast<jint>(e.traceSeverity());
    return call_object(env, cbEventInfo, a);
}

// ---- Events ----

/// The activation code's two flags: 0 filtered, 2 forced, 1 and 3 off.
void activation(int code, bool& active, bool& alert) {
    // At most one of the two flags comes out true: code 0 gives (true, false), code 2 gives
    // (false, true), and 1 and 3 give (false, false).
    active = code == 0;
    alert = code == 2;
}

// Unpacks one Java int into an event. From the low end: 3 bits importance, 3 severity, 2
// activation, 2 scope, 2 feature, 3 trace severity. For example, 0x913 has importance code 3,
// which the table turns into 2, severity code 2, which becomes 1, activation 0 (active), scope 1,
// feature code 2 (FeatureAdmin) and trace code 0 (no override). The text and location handles are
// used as bare pointers.
EventInfo event_of(jint flags, jlong file, jint line, jlong text3, jlong text4, jlong device, jlong text) {
    // The three tables map 3-bit codes to enumerator values. In the low range a code is its value
    // plus one, so code 0 gives -1 and code 1 gives 0; the leftover codes get a fixed fallback.
    // Each table has eight entries because the index is masked with 7, which keeps it in range
    // even for a negative flags value.
    static constexpr int kImp[8] = {-1, 0, 1, 2, 3, 4, 2, 2};
    static constexpr int kSev[8] = {-1, 0, 1, 2, 3, 0, 0, 0};
    static constexpr int kTrace[8] = {-1, 0, 1, 2, 3, -1, -1, -1};
    const int f = static_cast<int>(flags);
    bool active = true, alert = false;
    activation((f >> 6) & 3, active, alert);
    const int scope = (f >> 8) & 3;
    const int featureCode = (f >> 10) & 3;
    // Codes 1 and 2 pick the context and admin features; 0 and 3 both mean FeatureRegular.
    const int feature = featureCode == 1 ? FeatureContext : featureCode == 2 ? FeatureAdmin : FeatureRegular;
    const At at(text_of(file), line, text_of(text3), text_of(text4));
    EventInfo e(static_cast<Imp>(kImp[f & 7]), static_cast<Sev>(kSev[(f >> 3) & 7]), QuenexLogLevel::None, at,
                nullptr, active, alert, scope, feature, device == 0 ? nullptr : reinterpret_cast<Admin::Device*>(device));
    const int trace = kTrace[(f >> 12) & 7];
    // In kTrace, -1 means "no override", so the event keeps the trace severity it has by itself.
    // Otherwise the event is replaced by a copy with the new level, and only if the level differs.
    // Trace code 3, for example, asks for level 2.
    if (trace != -1 && trace != static_cast<int>(e.traceSeverity()))
        e = e.traceSeverity(static_cast<QuenexTraceLevel>(trace));
    // The text is attached last, by building the final event from the finished one. Until here the
    // text is null.
    return EventInfo(e, text_of(text));
}

// Writes one message for an event. The logger is asked for first because turning the message into
// text means a call into Java, which is wasted work if nothing would be written.
void trace(JNIEnv* env, const EventInfo& e, jobject message) {
    Logger logger = e.logger(FeatureRegular);
    // An empty logger means the event is not to be traced. The toString callback isn't run in that
    // case, so any side effects of the Java object's toString() don't happen either.
    if (!logger) return;
    jvalue a[1];
    a[0].l = message;
    // An exception from the Java toString() leaves here as JavaWillThrow and reaches Java through
    // guard().
    logger << call_string(env, cbToString, a);
}

// ---- Scopes ----

/// The policy of a Java scope: its texts come from the Java policy object.
struct NativePolicy {
    JNIEnv* env;
    jobject policy;
    // Asks the Java policy for one piece of text; kind selects which one. If the callback is
    // missing, the text is empty and the scope prints nothing of its own.
    std::string format(jchar kind) const {
        jvalue a[2];
        a[0].l = policy;
        a[1].c = kind;
        return call_string(env, cbFormatPolicy, a);
    }
    void print_open(std::ostream& os, const Scope::ScopeBase&) const { os << format(' '); }
    // The flag picks the character passed to Java: '{' while open is true, '}' otherwise. The
    // opening line uses a space, so the Java side can tell the three cases apart.
    void print_close(std::ostream& os, const Scope::ScopeBase&, bool open) const { os << format(open ? '{' : '}'); }
};

// Owns one global reference. A jobject parameter of a native is a local reference that dies when
// the native returns, so an object needed by later calls has to be held this way.
struct GlobalRef {
    GlobalRef(JNIEnv* e, jobject o) : env(e), ref(e->NewGlobalRef(o)) {}
    ~GlobalRef() {
        if (ref != nullptr) env->DeleteGlobalRef(ref);
    }
    // Copying is forbidden because both copies would delete the same reference.
    GlobalRef(const GlobalRef&) = delete;
    GlobalRef& operator=(const GlobalRef&) = delete;
    // Used by the destructor to give the reference back. Because an environment is tied to its
    // thread, scoper_delete replaces this value with its own before the object is destroyed.
    JNIEnv* env;
    jobject ref;
};

// What a scoper handle points to: the library's scoper together with the reference that keeps its
// Java policy alive.
struct NativeScoper {
    NativeScoper(JNIEnv* env, const Scope::Builder& builder, jobject policy)
        : ref(env, policy), scoper(builder, NativePolicy{env, ref.ref}) {}
    // Must be declared before scoper. Members are built in this order, and the constructor of
    // scoper already uses ref.ref; they are destroyed in reverse, so the policy object is still
    // held while the scoper closes.
    GlobalRef ref;
    Scope::Scoper<NativePolicy> scoper;
};

// ---- Context and scope handles ----

const Context::ContextInfo& context_info(const char* warning) {
    // Gives the current context record or, when there is none, prints the warning and gives the
    // shared dummy object. The result is always a real object, so handles made from it are never
    // zero and Java can query them without a special case.
    if (const Context::Data* data = Context::get_data()) return *data;
    Echo::warning(warning);
    return Context::DummyContextProps::instance();
}

/// The setters of a context handle act on a real context record only; the dummy takes them.
Context::Data* as_data(jlong handle) {
    // Handles are made from const references, so the const is taken off here for the setters. The
    // dynamic_cast answers null for an object that isn't a Context::Data, such as the dummy, and
    // the setters then do nothing. A zero handle is still refused by object().
    return dynamic_cast<Context::Data*>(const_cast<Context::ContextInfo*>(&object<const Context::ContextInfo>(handle)));
}

// The scope counterpart of as_data(): null for any object that isn't a ScopeBaseImpl, which the
// scope setters take as "nothing to change".
Scope::ScopeBaseImpl* as_scope(jlong handle) {
    return dynamic_cast<Scope::ScopeBaseImpl*>(const_cast<Context::ScopeInfo*>(&object<const Context::ScopeInfo>(handle)));
}

// Read access for the context natives. Both info and updater handles come through here, since both
// are made from the same ContextInfo reference.
const Context::ContextInfo& ctx(jlong h) { return object<const Context::ContextInfo>(h); }
const Context::ScopeInfo& scp(jlong h) { return object<const Context::ScopeInfo>(h); }

// Looks a key up without adding it. A missing key gives an empty text, so callers can't tell it
// from a key whose value is empty.
std::string value_in(const Map& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

// The way from a device handle to its administration object. Every deviceAdmin native goes through
// it, so a zero device ends in a NullHandle exception for all of them.
Admin::DeviceAdmin& admin(jlong device) { return object<Admin::Device>(device).device_admin(); }

}  // namespace
}  // namespace Zadeza400

using namespace Zadeza400;
using namespace Tralvo400;

// ---- Library entry points ----

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    g_vm = vm;
    JNIEnv* env = env_of(vm);
    // Zero isn't a JNI version, so the virtual machine rejects the library and the load fails in
    // Java. This happens before the library is started, so nothing has to be undone.
    if (env == nullptr) return 0;
    // Only a warning: loading goes on. std::dec puts the number base back, because std::cerr is
    // shared by the whole process and would stay in hexadecimal.
    if (env->GetVersion() < JNI_VERSION_1_1)
        std::cerr << "Zadeza::Jvm::load JNI " << std::hex << JNI_VERSION_1_1 << std::dec << " probably not supported"
                  << std::endl;
    // Java loading the library starts it; unloading stops it.
    if (!library()) library() = std::make_unique<TralvoInitExit>();
    return JNI_VERSION_1_1;
}

extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void*) {
    if (env_of(vm) != nullptr) g_vm = nullptr;
    // Destroys the start-up object, if there is one, and leaves the holder empty.
    library().reset();
}

// ---- Natives ----

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_init_100000001(JNIEnv* env, jclass) {
    // Has to run before any callback is used; until then method() answers null for each of them.
    guard_void(env, [&] {
        jclass c = env->FindClass("com/quenex/tralvo/Native$JavaMethods");
        if (c == nullptr) {
            env->ExceptionClear();  // without the class every callback answers null
            return;
        }
        // FindClass returns a local reference that ends with this call, so a global one is kept
        // for later calls and other threads. A repeated init keeps the first reference, which
        // matters because the cached method ids belong to that class.
        if (g_methods == nullptr) g_methods = static_cast<jclass>(env->NewGlobalRef(c));
        env->DeleteLocalRef(c);
    });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_string_1create_194705800(JNIEnv* env, jclass, jstring s) {
    // The handle is never zero on success: a null Java string yields the handle of an empty text.
    // There is no matching delete, since keep_string holds the text for the rest of the process;
    // Java should create each constant text once and reuse the handle.
    return guard<jlong>(env, [&] { return reinterpret_cast<jlong>(keep_string(str(env, s))); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_trace_127973196(JNIEnv* env, jclass, jint flags, jlong file, jint line, jlong text3, jlong text4, jlong device, jlong text, jobject message) {
    // The event lives only for this call. Its texts are handles made by string_create, while the
    // message is an ordinary Java object that is turned into text only if needed.
    guard_void(env, [&] { trace(env, event_of(flags, file, line, text3, text4, device, text), message); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_traceWithEmptyAt_1EE7DC5E0(JNIEnv* env, jclass, jint flags, jlong device, jlong text, jobject message) {
    // The short form for events without a source location: zero handles become null texts and the
    // line is 0.
    guard_void(env, [&] { trace(env, event_of(flags, 0, 0, 0, 0, device, text), message); });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_wouldTrace_1913E4C5B(JNIEnv* env, jclass, jint flags, jlong file, jint line, jlong text3, jlong text4, jlong device, jlong text) {
    return guard<jboolean>(env, [&] {
        // Takes the same arguments as the trace native except the message, so Java can ask first
        // and avoid building a message that would be thrown away.
        return event_of(flags, file, line, text3, text4, device, text).would_trace() ? JNI_TRUE : JNI_FALSE;
    });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_wouldTraceWithEmptyAt_1B06F06D1(JNIEnv* env, jclass, jint flags, jlong device, jlong text) {
    return guard<jboolean>(env, [&] { return event_of(flags, 0, 0, 0, 0, device, text).would_trace() ? JNI_TRUE : JNI_FALSE; });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_device_1createMainDevice_100000001(JNIEnv* env, jclass) {
    // The device is lent, not given: it belongs to the library and its handle must not be passed
    // to device_delete.
    return guard<jlong>(env, [&] { return to_handle(&Admin::main_device()); });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_device_1getContextDevice_100000001(JNIEnv* env, jclass) {
    // Lent in the same way as the main device.
    return guard<jlong>(env, [&] { return to_handle(&Admin::get_device()); });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_device_1create_12D24C608(JNIEnv* env, jclass, jlong state) {
    // Java owns the new device and has to give it back through device_delete. A zero state is
    // refused before anything is allocated.
    return guard<jlong>(env, [&] { return to_handle(std::make_unique<Admin::Device>(object<Admin::State>(state)).release()); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_device_1delete_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    // Events keep a bare pointer to their device, so events and builders that name this one must
    // not be used after it is deleted.
    guard_void(env, [&] { std::unique_ptr<Admin::Device>(reinterpret_cast<Admin::Device*>(device)).reset(); });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceInfo_1create_1BB7C65F7(JNIEnv* env, jclass, jint id, jstring name, jstring language, jboolean pullable, jlong periodMs, jstring configfile) {
    return guard<jlong>(env, [&] {
        // The object stays in a unique_ptr until every field is set. If a string conversion throws
        // halfway, it is freed; only release() at the end passes it to Java. The other create
        // natives follow the same pattern.
        auto d = std::make_unique<Admin::DeviceInfo>();
        d->id(Admin::DeviceId(id));
        d->name(str(env, name));
        d->language(str(env, language));
        d->pullable(pullable == JNI_TRUE);
        // The reverse of the division in make_device_info: a periodMs of 1500 becomes one and a
        // half seconds.
        d->period(SimpleTime400::Duration::Millisecond * static_cast<double>(periodMs));
        d->configfile(str(env, configfile));
        return to_handle(d.release());
    });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_eventInfo_1create_1C62AD5BE(JNIEnv* env, jclass, jint importance, jint severity, jlong file, jint line, jlong text3, jlong text4, jlong text, jint activationCode, jint scopeKind, jint feature, jlong device, jint traceSeverity) {
    return guard<jlong>(env, [&] {
        // Unlike event_of(), the fields arrive separately and hold the enumerator values
        // themselves, so importance and severity are cast directly without going through the code
        // tables.
        bool active = true, alert = false;
        // Masking leaves 0 to 3, the range activation() is written for.
        activation(activationCode & 3, active, alert);
        EventInfo e(static_cast<Imp>(importance), static_cast<Sev>(severity), QuenexLogLevel::None,
                    At(text_of(file), line, text_of(text3), text_of(text4)), text_of(text), active, alert, scopeKind,
                    feature, device == 0 ? nullptr : reinterpret_cast<Admin::Device*>(device));
        // Only 0 to 3 can replace the event's own trace severity. Both -1 and values out of range,
        // such as 7, leave it as it is.
        if (traceSeverity >= -1 && traceSeverity <= 3 && traceSeverity != static_cast<jint>(e.traceSeverity()) && traceSeverity != -1)
            e = e.traceSeverity(static_cast<QuenexTraceLevel>(traceSeverity));
        // The heap copy still points to the text and location strings given by handle, and to the
        // device. Strings from string_create last as long as the process; the device has to
        // outlive the event.
        return to_handle(std::make_unique<EventInfo>(e).release());
    });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_config_1create_1BAB68345(JNIEnv* env, jclass, jint size, jint keepNum, jboolean keep, jboolean append, jstring logext, jstring logdir, jint displayMask, jint w1, jint w2, jint w3, jint w4, jint w5, jstring administrator, jstring console, jboolean scopeOnly, jint featureMask, jint assignMask, jint traceSeverity, jint logSeverity) {
    return guard<jlong>(env, [&] {
        // Builds a configuration from nineteen separate values, in the order createConfig receives
        // them in the other direction.
        auto c = std::make_unique<Config>();
        // A negative size counts as 0. Cast directly, -1 would turn into 4294967295.
        c->logfile.size(static_cast<std::uint32_t>(size < 0 ? 0 : size));
        c->logfile.keep_num(keepNum);
        // The boolean counts only when no number is given: with keepNum 5 the count stands and
        // keep is ignored, with keepNum 0 and keep true it is switched on. A false value changes
        // nothing.
        if (keep == JNI_TRUE && keepNum == 0) c->logfile.keep(true);
        c->logfile.append(append == JNI_TRUE);
        c->logfile.logext(str(env, logext));
        (void)c->logfile.logdir(str(env, logdir));
        c->display.display_mask(static_cast<FieldMask>(displayMask));
        c->display.major_steps_display_width(w1);
        c->display.minor_steps_display_width(w2);
        c->display.workflow_names_display_width(w3);
        c->display.workflow_ids_display_width(w4);
        c->display.actors_display_width(w5);
        c->display.administrator(str(env, administrator));
        c->display.console(str(env, console));
        c->activation.scope_only(scopeOnly == JNI_TRUE);
        c->activation.feature_mask(static_cast<FeatureMask>(featureMask));
        c->eval.assign_mask(static_cast<AssignMask>(assignMask));
        c->activation.trace_severity(traceSeverity);
        c->activation.log_severity(logSeverity);
        return to_handle(c.release());
    });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_state_1create_132B177A5(JNIEnv* env, jclass, jlong deviceInfo, jlong config) {
    return guard<jlong>(env, [&] {
        // Info and configuration are assigned into the new state, so Java still owns the two
        // source handles and deletes them itself.
        auto s = std::make_unique<Admin::State>();
        s->info = object<Admin::DeviceInfo>(deviceInfo);
        s->config = object<Config>(config);
        return to_handle(s.release());
    });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_step_1create_139EE7787(JNIEnv* env, jclass, jstring component, jstring method, jstring host, jint pid, jint tid, jint dataId, jint stepId) {
    return guard<jlong>(env, [&] {
        // Null strings become empty texts; the four numbers are stored as they come, with no range
        // check.
        auto s = std::make_unique<Context::Step>();
        s->name = {str(env, component), str(env, method)};
        s->id.host = str(env, host);
        s->id.pid = pid;
        s->id.tid = tid;
        s->id.data_id = dataId;
        s->id.step_id = stepId;
        return to_handle(s.release());
    });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_call_1create_1E7EBC082(JNIEnv* env, jclass, jint tick, jint depth, jlong root, jlong caller, jlong callee, jlong vars, jlong settings, jstring passport) {
    return guard<jlong>(env, [&] {
        auto c = std::make_unique<Interceptors::Call>();
        // Java has no unsigned int, so the bits are taken over unchanged: -1 from Java becomes
        // 4294967295 here. The same goes for depth.
        c->tick = static_cast<std::uint32_t>(tick);
        c->depth = static_cast<std::uint32_t>(depth);
        // The three steps and the two maps are all required, and a zero for any of them raises
        // NullHandle. That differs from builder_create, where a zero map means there are no
        // entries. The contents are assigned into the call, so the source handles stay with Java.
        c->root = object<Context::Step>(root);
        c->caller = object<Context::Step>(caller);
        c->callee = object<Context::Step>(callee);
        c->vars = object<Map>(vars);
        c->settings = object<Map>(settings);
        c->passport = str(env, passport);
        return to_handle(c.release());
    });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_map_1create_100000001(JNIEnv* env, jclass) {
    // Starts empty; entries are added one by one with map_add, and Java ends it with map_delete.
    return guard<jlong>(env, [&] { return to_handle(std::make_unique<Map>().release()); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_map_1add_1DD2DF819(JNIEnv* env, jclass, jlong map, jstring key, jstring value) {
    // Adding a key again replaces its value. The right side of the assignment is evaluated first,
    // so if the value can't be converted, no half-made entry is left in the map. A null key is
    // stored under the empty text.
    guard_void(env, [&] { object<Map>(map)[str(env, key)] = str(env, value); });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_builder_1create_1A6F43041(JNIEnv* env, jclass, jlong event, jstring title, jlong vars, jlong args, jstring result, jstring error, jstring stepComponent, jstring stepName, jlong settings, jstring architect, jstring developer) {
    return guard<jlong>(env, [&] {
        // The event is required, since the builder is constructed from it; the two maps below are
        // optional.
        const EventInfo& e = object<EventInfo>(event);
        auto b = std::make_unique<Scope::Builder>(e);
        b->name(str(env, title));
        // Zero means there are no variables. The test is needed because object() would raise an
        // exception for it.
        if (vars != 0)
            for (const auto& [k, v] : object<Map>(vars)) b->do_var(k, v);
        if (args != 0)
            for (const auto& [k, v] : object<Map>(args)) b->do_arg(k, v);
        // Null texts arrive as empty ones, so these setters are called whether or not Java gave a
        // value.
        b->do_result(str(env, result));
        b->do_error(str(env, error));
        b->step(str(env, stepComponent), str(env, stepName));
        (void)settings;  // a scope's settings are set on the open scope (scopeUpdater)
        b->do_architect(str(env, architect));
        b->do_developer(str(env, developer));
        // The device is set only if the event names one; otherwise the builder keeps what it had
        // after construction.
        if (e.device() != nullptr) b->device(e.device());
        return to_handle(b.release());
    });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scoper_1create_17ECC12B9(JNIEnv* env, jclass, jlong builder, jobject policy) {
    return guard<jlong>(env, [&] {
        // The scoper stays alive between native calls, so a scope can begin in this call and end
        // in scoper_delete. Java must call that delete when the scope ends, as nothing else here
        // closes it.
        return to_handle(std::make_unique<NativeScoper>(env, object<Scope::Builder>(builder), policy).release());
    });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scoper_1scopeUpdater_10C57DE3F(JNIEnv* env, jclass, jlong scoper) {
    // Lends a view into the scoper, for use with the scopeUpdater natives. It must not be used
    // once the scoper is deleted.
    return guard<jlong>(env, [&] { return to_handle(&object<NativeScoper>(scoper).scoper.info()); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scoper_1delete_10C57DE3F(JNIEnv* env, jclass, jlong scoper) {
    guard_void(env, [&] {
        auto* s = reinterpret_cast<NativeScoper*>(scoper);
        // The other deletes can leave a zero handle to unique_ptr, which ignores null. Here the
        // object is written to before it is destroyed, so the test has to be explicit.
        if (s == nullptr) return;
        s->ref.env = env;  // the closing texts are asked through this call's environment
        std::unique_ptr<NativeScoper>(s).reset();
    });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_getContextInfo_100000001(JNIEnv* env, jclass) {
    // The handle is lent and is never to be deleted. It refers to the record current at the time
    // of the call, so Java should ask again and not store it for later.
    return guard<jlong>(env, [&] { return to_handle(&context_info("Context::Info () returns dummy context info")); });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_getContextUpdater_100000001(JNIEnv* env, jclass) {
    // The same object as getContextInfo gives; only the warning text differs. What makes it an
    // updater is that the contextUpdater setters go through as_data().
    return guard<jlong>(env, [&] { return to_handle(&context_info("Context::Updater () returns dummy context updater")); });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_getScopeInfo_100000001(JNIEnv* env, jclass) {
    // Without a context the shared dummy scope is given, so the handle isn't zero. Unlike the
    // context natives, this one prints no warning.
    return guard<jlong>(env, [&] {
        const Context::Data* d = Context::get_data();
        return to_handle(d != nullptr ? &d->scope_info() : &Context::DummyScopeProps::instance());
    });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_getScopeUpdater_100000001(JNIEnv* env, jclass) {
    // Gives the same scope as getScopeInfo; the scopeUpdater setters find out through as_scope()
    // whether it can be changed.
    return guard<jlong>(env, [&] {
        const Context::Data* d = Context::get_data();
        return to_handle(d != nullptr ? &d->scope_info() : &Context::DummyScopeProps::instance());
    });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_pemsa_1init_100000001(JNIEnv* env, jclass) {
    // The object's lifetime marks the period of use: it is created here and pemsa_exit destroys
    // it, so Java has to keep the handle in between.
    return guard<jlong>(env, [&] { return to_handle(std::make_unique<PemsaInitExit>().release()); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_pemsa_1exit_1B9BA26DD(JNIEnv* env, jclass, jlong handle) {
    // A zero handle does nothing, so Java can call this even if pemsa_init failed and returned 0.
    guard_void(env, [&] { std::unique_ptr<PemsaInitExit>(reinterpret_cast<PemsaInitExit*>(handle)).reset(); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_beforeOutgoingCall_12F4E3B34(JNIEnv* env, jclass, jlong builder) {
    // The library writes its answer into the string passed first, which is then returned to Java.
    // The builder is only borrowed and stays with Java.
    return guard<jstring>(env, [&] {
        std::string text;
        Interceptors::before_outgoing_call(text, object<Scope::Builder>(builder));
        return jstr(env, text);
    });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_beforeOutgoingCallAsync_12F4E3B34(JNIEnv* env, jclass, jlong builder) {
    return guard<jstring>(env, [&] {
        std::string text;
        Interceptors::before_outgoing_call_async(text, object<Scope::Builder>(builder));
        return jstr(env, text);
    });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_beforeIncomingCall_14A870150(JNIEnv* env, jclass, jstring text, jstring component, jstring name, jlong builder) {
    // Here the text goes into the library, where the two outgoing natives hand one out. JNI_FALSE
    // is the library's own answer; a failure such as a zero builder appears in Java as an
    // exception instead.
    return guard<jboolean>(env, [&] {
        const bool ok = Interceptors::before_incoming_call(str(env, text), Context::StepName{str(env, component), str(env, name)},
                                                           object<Scope::Builder>(builder));
        return ok ? JNI_TRUE : JNI_FALSE;
    });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_afterIncomingCall_1437FFF12(JNIEnv* env, jclass, jstring error) {
    // A null error reaches the library as an empty text. The reply is filled in by the library and
    // returned.
    return guard<jstring>(env, [&] {
        std::string reply;
        Interceptors::after_incoming_call(reply, str(env, error));
        return jstr(env, reply);
    });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_afterOutgoingCall_11A543A84(JNIEnv* env, jclass, jstring reply, jstring error) {
    // Both texts may be null in Java and then count as empty. The result is the library's verdict
    // passed on unchanged.
    return guard<jboolean>(env, [&] {
        return Interceptors::after_outgoing_call(str(env, reply), str(env, error)) ? JNI_TRUE : JNI_FALSE;
    });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_afterOutgoingCallNoResponse_1437FFF12(JNIEnv* env, jclass, jstring error) {
    // The variant for a call that brought no reply, so only the error text is passed.
    guard_void(env, [&] { Interceptors::after_outgoing_call_no_response(str(env, error)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceInfo_1delete_1C009AEBD(JNIEnv* env, jclass, jlong handle) {
    // The cast decides which destructor runs, so each delete native must be given only handles
    // from its own create native, and each handle only once. This rule holds for the whole group
    // below.
    guard_void(env, [&] { std::unique_ptr<Admin::DeviceInfo>(reinterpret_cast<Admin::DeviceInfo*>(handle)).reset(); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_eventInfo_1delete_1B0A80EA5(JNIEnv* env, jclass, jlong handle) {
    // Frees the event only. Its texts belong to keep_string and its device to whoever created it.
    guard_void(env, [&] { std::unique_ptr<EventInfo>(reinterpret_cast<EventInfo*>(handle)).reset(); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_config_1delete_1D54E4C01(JNIEnv* env, jclass, jlong handle) {
    guard_void(env, [&] { std::unique_ptr<Config>(reinterpret_cast<Config*>(handle)).reset(); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_state_1delete_156C44893(JNIEnv* env, jclass, jlong handle) {
    // The state holds its own info and configuration, so the handles it was made from are not
    // affected.
    guard_void(env, [&] { std::unique_ptr<Admin::State>(reinterpret_cast<Admin::State*>(handle)).reset(); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_step_1delete_12C16F96D(JNIEnv* env, jclass, jlong handle) {
    guard_void(env, [&] { std::unique_ptr<Context::Step>(reinterpret_cast<Context::Step*>(handle)).reset(); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_call_1delete_12A42F6C9(JNIEnv* env, jclass, jlong handle) {
    guard_void(env, [&] { std::unique_ptr<Interceptors::Call>(reinterpret_cast<Interceptors::Call*>(handle)).reset(); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_map_1delete_18234251F(JNIEnv* env, jclass, jlong handle) {
    // A map given to call_create may be deleted right after that call, because its entries were
    // copied.
    guard_void(env, [&] { std::unique_ptr<Map>(reinterpret_cast<Map*>(handle)).reset(); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_builder_1delete_16F1746FF(JNIEnv* env, jclass, jlong handle) {
    guard_void(env, [&] { std::unique_ptr<Scope::Builder>(reinterpret_cast<Scope::Builder*>(handle)).reset(); });
}


// ---- Device administration ----

extern "C" JNIEXPORT jint JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1deviceid_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    // The lambdas in this section name their return type so that it is exactly the JNI type
    // guard() is instantiated with, whatever type the library's getter has.
    return guard<jint>(env, [&]() -> jint { return admin(device).device_id().value(); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1name_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    // The text is copied into a Java string, so a later change of the device doesn't alter what
    // Java already holds.
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, admin(device).name()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1language_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, admin(device).language()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1configfile_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, admin(device).configfile()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1logext_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, admin(device).logext()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1logdir_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, admin(device).logdir()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1deviceInfo_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    // Returns a new Java object and not a handle, so there is nothing to delete. It is null if the
    // Java helper method could not be found.
    return guard<jobject>(env, [&]() -> jobject { return make_device_info(env, admin(device).device_info()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1config_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    return guard<jobject>(env, [&]() -> jobject { return make_config(env, admin(device).config()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1state_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    // The state is fetched once and both parts are built from that one local value, so that they
    // belong together. Two separate queries could mix values from before and after an update.
    return guard<jobject>(env, [&]() -> jobject { const Admin::State s = admin(device).state(); jvalue a[2]; a[0].l = make_device_info(env, s.info); a[1].l = make_config(env, s.config); return call_object(env, cbState, a); });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1pullable_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    return guard<jboolean>(env, [&]() -> jboolean { return admin(device).pullable() ? JNI_TRUE : JNI_FALSE; });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1isValid_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    return guard<jboolean>(env, [&]() -> jboolean { return admin(device).is_valid() ? JNI_TRUE : JNI_FALSE; });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1hasDefaultLogdir_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    return guard<jboolean>(env, [&]() -> jboolean { return admin(device).has_default_logdir() ? JNI_TRUE : JNI_FALSE; });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1hasDefaultConfigfile_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    return guard<jboolean>(env, [&]() -> jboolean { return admin(device).has_default_configfile() ? JNI_TRUE : JNI_FALSE; });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1period_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    // The cast drops any fraction of a millisecond, whereas make_device_info hands the same
    // quantity over as a double.
    return guard<jlong>(env, [&]() -> jlong { return static_cast<jlong>(admin(device).period() / SimpleTime400::Duration::Millisecond); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1update_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    guard_void(env, [&] { admin(device).update(); });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1load_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    // False is the library's answer that nothing was loaded; C++ exceptions come through as Java
    // exceptions, so Java has to expect both.
    return guard<jboolean>(env, [&]() -> jboolean { return admin(device).load() ? JNI_TRUE : JNI_FALSE; });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1load_1CE3A0210(JNIEnv* env, jclass, jlong device, jstring file) {
    // A null file name is passed on as an empty text and not refused here.
    return guard<jboolean>(env, [&]() -> jboolean { return admin(device).load(str(env, file)) ? JNI_TRUE : JNI_FALSE; });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1eval_1CECAF2A4(JNIEnv* env, jclass, jlong device, jstring text) {
    return guard<jboolean>(env, [&]() -> jboolean { return admin(device).eval(str(env, text)) ? JNI_TRUE : JNI_FALSE; });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1configfile_1C86B5694(JNIEnv* env, jclass, jlong device, jstring text) {
    guard_void(env, [&] { admin(device).configfile(str(env, text)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1configdir_1C86B5694(JNIEnv* env, jclass, jlong device, jstring text) {
    guard_void(env, [&] { admin(device).configdir(str(env, text)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1logext_1C86B5694(JNIEnv* env, jclass, jlong device, jstring text) {
    guard_void(env, [&] { admin(device).logext(str(env, text)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1logdir_1C86B5694(JNIEnv* env, jclass, jlong device, jstring text) {
    guard_void(env, [&] { admin(device).logdir(str(env, text)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1state_19687FEFC(JNIEnv* env, jclass, jlong device, jlong state) {
    // The state handle is only read and stays with Java. Both handles must be non-zero.
    guard_void(env, [&] { admin(device).state(object<Admin::State>(state)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1deviceInfo_18C76B08F(JNIEnv* env, jclass, jlong device, jlong info) {
    guard_void(env, [&] { admin(device).device_info(object<Admin::DeviceInfo>(info)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1config_1C67D9EB1(JNIEnv* env, jclass, jlong device, jlong config) {
    guard_void(env, [&] { admin(device).config(object<Config>(config)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1pullable_1380C768B(JNIEnv* env, jclass, jlong device, jboolean on) {
    guard_void(env, [&] { admin(device).pullable(on == JNI_TRUE); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1keep_1380C768B(JNIEnv* env, jclass, jlong device, jboolean on) {
    guard_void(env, [&] { admin(device).keep(on == JNI_TRUE); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1validate_106F1D787(JNIEnv* env, jclass, jlong device, jboolean on) {
    guard_void(env, [&] { admin(device).validate(on == JNI_TRUE); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1validate_1D0229CA6(JNIEnv* env, jclass, jlong device) {
    // The form without a flag is the same as passing true to the native above.
    guard_void(env, [&] { admin(device).validate(true); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1period_1C14FBC17(JNIEnv* env, jclass, jlong device, jlong ms) {
    // Takes milliseconds, the unit the period getter returns.
    guard_void(env, [&] { admin(device).period(SimpleTime400::Duration::Millisecond * static_cast<double>(ms)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1size_13432A252(JNIEnv* env, jclass, jlong device, jint kB) {
    // A negative size is raised to 0 before the cast, as in config_create; otherwise it would
    // become a very large unsigned number.
    guard_void(env, [&] { admin(device).size(static_cast<unsigned>(kB < 0 ? 0 : kB)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1keepNum_13432A252(JNIEnv* env, jclass, jlong device, jint n) {
    // Passed on as it is, negative values included, unlike the size above.
    guard_void(env, [&] { admin(device).keep_num(n); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1traceSeverity_13E93BE39(JNIEnv* env, jclass, jlong device, jint level) {
    // The level is cast without a range check, so the Java side is responsible for sending a valid
    // enumerator value. The two natives below work the same way.
    guard_void(env, [&] { admin(device).traceSeverity(static_cast<QuenexTraceLevel>(level)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1logSeverity_17BD60AF8(JNIEnv* env, jclass, jlong device, jint level) {
    guard_void(env, [&] { admin(device).logSeverity(static_cast<QuenexLogLevel>(level)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1logLevel_1D3501C9E(JNIEnv* env, jclass, jlong device, jint level) {
    guard_void(env, [&] { admin(device).log_level(static_cast<LogLevel>(level)); });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_deviceAdmin_1wouldTrace_17323C195(JNIEnv* env, jclass, jlong device, jlong event) {
    // Asks the question for a given device, not for the one stored in the event. It therefore
    // builds a temporary event with that device and leaves the original unchanged. A zero device
    // raises an exception here, while in event_of() it simply means that none is named.
    return guard<jboolean>(env, [&]() -> jboolean { const EventInfo& e = object<EventInfo>(event); const EventInfo on(e.importance(), e.severity(), e.log_level(), e.at(), e.text(), e.active(), e.alert(), e.scope_tag(), e.feature(), &object<Admin::Device>(device)); return on.would_trace() ? JNI_TRUE : JNI_FALSE; });
}


// ---- Context information ----

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1isValid_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    // The natives of this section accept handles from getContextInfo. This one lets Java find out
    // what kind of record it was given, since a handle alone doesn't show it.
    return guard<jboolean>(env, [&]() -> jboolean { return ctx(h).is_valid() ? JNI_TRUE : JNI_FALSE; });
}

extern "C" JNIEXPORT jint JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1majorTick_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    // The cast goes to a signed 32-bit Java int, so a counter past 2147483647 would not keep its
    // value. The other tick and depth getters convert in the same way.
    return guard<jint>(env, [&]() -> jint { return static_cast<jint>(ctx(h).major_tick()); });
}

extern "C" JNIEXPORT jint JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1majorDepth_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    return guard<jint>(env, [&]() -> jint { return static_cast<jint>(ctx(h).major_depth()); });
}

extern "C" JNIEXPORT jint JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1minorTick_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    return guard<jint>(env, [&]() -> jint { return static_cast<jint>(ctx(h).minor_tick()); });
}

extern "C" JNIEXPORT jint JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1minorDepth_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    return guard<jint>(env, [&]() -> jint { return static_cast<jint>(ctx(h).minor_depth()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1root_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    // The step is copied into a Java object, which stays usable after the context has moved on.
    return guard<jobject>(env, [&]() -> jobject { return make_step(env, ctx(h).root()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1caller_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    return guard<jobject>(env, [&]() -> jobject { return make_step(env, ctx(h).caller()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1callee_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    return guard<jobject>(env, [&]() -> jobject { return make_step(env, ctx(h).callee()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1architect_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, ctx(h).architect()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1developer_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, ctx(h).developer()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1passport_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, ctx(h).passport()); });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1scopeInfo_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    // Lends the scope that belongs to this context; the handle goes to the scopeInfo natives and
    // must not be deleted.
    return guard<jlong>(env, [&]() -> jlong { return to_handle(&ctx(h).scope_info()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1contextVars_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    // Copies all variables on each call. To read a single value, contextVar is cheaper, as it
    // creates only one Java string.
    return guard<jobject>(env, [&]() -> jobject { return make_map(env, ctx(h).vars()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1contextSettings_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    return guard<jobject>(env, [&]() -> jobject { return make_map(env, ctx(h).settings()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1actionID_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    // The action ID is an ordinary context variable under a fixed key. contextUpdater_setActionID
    // writes the same key, so the two spellings must stay equal.
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, value_in(ctx(h).vars(), "ActionID")); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1user_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    // Also a context variable; its counterpart is contextUpdater_setUser.
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, value_in(ctx(h).vars(), "USER")); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1administrator_122B4BB0E(JNIEnv* env, jclass, jlong h) {
    // Read from the settings and not from the variables, so setting a context variable of this
    // name has no effect on the answer.
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, value_in(ctx(h).settings(), "ADMINISTRATOR")); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1contextVar_1CE58CD79(JNIEnv* env, jclass, jlong h, jstring name) {
    // An unknown name gives an empty string and not null.
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, value_in(ctx(h).vars(), str(env, name))); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1contextSetting_1CE58CD79(JNIEnv* env, jclass, jlong h, jstring name) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, value_in(ctx(h).settings(), str(env, name))); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1contextVar_1912A2E34(JNIEnv* env, jclass, jlong h, jstring name, jstring other) {
    // The text of the last argument has no influence on the answer, which is the same as from the
    // shorter form. The overloads with this extra argument in the rest of the code behave alike.
    return guard<jstring>(env, [&]() -> jstring { (void)str(env, other); return jstr(env, value_in(ctx(h).vars(), str(env, name))); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1contextSetting_1912A2E34(JNIEnv* env, jclass, jlong h, jstring name, jstring other) {
    return guard<jstring>(env, [&]() -> jstring { (void)str(env, other); return jstr(env, value_in(ctx(h).settings(), str(env, name))); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1user_1C84BF33F(JNIEnv* env, jclass, jlong h, jstring other) {
    return guard<jstring>(env, [&]() -> jstring { (void)str(env, other); return jstr(env, value_in(ctx(h).vars(), "USER")); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextInfo_1administrator_1C84BF33F(JNIEnv* env, jclass, jlong h, jstring other) {
    return guard<jstring>(env, [&]() -> jstring { (void)str(env, other); return jstr(env, value_in(ctx(h).settings(), "ADMINISTRATOR")); });
}


// ---- Scope information ----

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1isValid_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    // The natives of this section take scope handles: from getScopeInfo, from
    // contextInfo_scopeInfo or from scopeInfo_previousScopeInfo.
    return guard<jboolean>(env, [&]() -> jboolean { return scp(h).is_valid() ? JNI_TRUE : JNI_FALSE; });
}

extern "C" JNIEXPORT jint JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1depth_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    return guard<jint>(env, [&]() -> jint { return static_cast<jint>(scp(h).depth()); });
}

extern "C" JNIEXPORT jint JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1majorTick_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    return guard<jint>(env, [&]() -> jint { return static_cast<jint>(scp(h).major_tick()); });
}

extern "C" JNIEXPORT jint JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1majorDepth_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    return guard<jint>(env, [&]() -> jint { return static_cast<jint>(scp(h).major_depth()); });
}

extern "C" JNIEXPORT jint JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1minorTick_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    return guard<jint>(env, [&]() -> jint { return static_cast<jint>(scp(h).minor_tick()); });
}

extern "C" JNIEXPORT jint JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1minorDepth_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    return guard<jint>(env, [&]() -> jint { return static_cast<jint>(scp(h).minor_depth()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1eventInfo_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    // A scope may have no event. Java then gets null, the same result as when the createEventInfo
    // callback is missing.
    return guard<jobject>(env, [&]() -> jobject { const EventInfo* e = scp(h).event_info(); return e != nullptr ? make_event(env, *e) : nullptr; });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1previousScopeInfo_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    // Lets Java walk from a scope to the one before it. The handle is made from a reference, so
    // zero can't mark the end of the chain.
    return guard<jlong>(env, [&]() -> jlong { return to_handle(&scp(h).previous_scope_info()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1title_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, scp(h).title()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1scopeError_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, scp(h).scope_error()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1scopeResult_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, scp(h).scope_result()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1scopeArgs_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    // Arguments, variables and settings of a scope are three separate maps, so the same name may
    // appear in each with a different value.
    return guard<jobject>(env, [&]() -> jobject { return make_map(env, scp(h).scope_args()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1scopeVars_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    return guard<jobject>(env, [&]() -> jobject { return make_map(env, scp(h).scope_vars()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1scopeSettings_173DBCEC4(JNIEnv* env, jclass, jlong h) {
    return guard<jobject>(env, [&]() -> jobject { return make_map(env, scp(h).scope_settings()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1scopeError_19C075649(JNIEnv* env, jclass, jlong h, jstring other) {
    return guard<jstring>(env, [&]() -> jstring { (void)str(env, other); return jstr(env, scp(h).scope_error()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1scopeResult_19C075649(JNIEnv* env, jclass, jlong h, jstring other) {
    return guard<jstring>(env, [&]() -> jstring { (void)str(env, other); return jstr(env, scp(h).scope_result()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1scopeArg_1A2143083(JNIEnv* env, jclass, jlong h, jstring name) {
    // Looks in the arguments only; a name that exists just as a variable or a setting gives an
    // empty string.
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, value_in(scp(h).scope_args(), str(env, name))); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1scopeVar_1A2143083(JNIEnv* env, jclass, jlong h, jstring name) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, value_in(scp(h).scope_vars(), str(env, name))); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1scopeSetting_1A2143083(JNIEnv* env, jclass, jlong h, jstring name) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, value_in(scp(h).scope_settings(), str(env, name))); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1scopeArg_134DB2C6A(JNIEnv* env, jclass, jlong h, jstring name, jstring other) {
    return guard<jstring>(env, [&]() -> jstring { (void)str(env, other); return jstr(env, value_in(scp(h).scope_args(), str(env, name))); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1scopeVar_134DB2C6A(JNIEnv* env, jclass, jlong h, jstring name, jstring other) {
    return guard<jstring>(env, [&]() -> jstring { (void)str(env, other); return jstr(env, value_in(scp(h).scope_vars(), str(env, name))); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeInfo_1scopeSetting_134DB2C6A(JNIEnv* env, jclass, jlong h, jstring name, jstring other) {
    return guard<jstring>(env, [&]() -> jstring { (void)str(env, other); return jstr(env, value_in(scp(h).scope_settings(), str(env, name))); });
}


// ---- Context updater ----

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextUpdater_1isValid_14CAA451E(JNIEnv* env, jclass, jlong h) {
    // Gives the same answer as contextInfo_isValid. For an updater it is worth asking first,
    // because the setters below don't report that a change was dropped.
    return guard<jboolean>(env, [&]() -> jboolean { return ctx(h).is_valid() ? JNI_TRUE : JNI_FALSE; });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextUpdater_1scopeUpdater_14CAA451E(JNIEnv* env, jclass, jlong h) {
    // The same handle value as contextInfo_scopeInfo gives; used with the scopeUpdater natives it
    // allows changes.
    return guard<jlong>(env, [&]() -> jlong { return to_handle(&ctx(h).scope_info()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextUpdater_1contextSettings_14CAA451E(JNIEnv* env, jclass, jlong h) {
    return guard<jobject>(env, [&]() -> jobject { return make_map(env, ctx(h).settings()); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextUpdater_1administrator_14CAA451E(JNIEnv* env, jclass, jlong h) {
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, value_in(ctx(h).settings(), "ADMINISTRATOR")); });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextUpdater_1setPassport_1A523A4C2(JNIEnv* env, jclass, jlong h, jstring text) {
    // True means that no exception occurred, not that the text was stored: with the dummy context
    // as_data() gives null and the call does nothing. A zero handle still raises NullHandle. The
    // other setters of this section answer in the same way.
    return guard<jboolean>(env, [&]() -> jboolean { if (auto* d = as_data(h)) d->set_passport(str(env, text)); return JNI_TRUE; });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextUpdater_1setActionID_1E8AA16E3(JNIEnv* env, jclass, jlong h, jstring text) {
    // Stored as a plain variable, so it also shows up in contextInfo_contextVars.
    return guard<jboolean>(env, [&]() -> jboolean { if (auto* d = as_data(h)) d->set_var("ActionID", str(env, text)); return JNI_TRUE; });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextUpdater_1setUser_1ABBE4B43(JNIEnv* env, jclass, jlong h, jstring text) {
    return guard<jboolean>(env, [&]() -> jboolean { if (auto* d = as_data(h)) d->set_var("USER", str(env, text)); return JNI_TRUE; });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextUpdater_1setContextVar_1E29C1458(JNIEnv* env, jclass, jlong h, jstring name, jstring value) {
    // The general form of the two setters above: using the name "USER" here has the same effect as
    // calling setUser.
    return guard<jboolean>(env, [&]() -> jboolean { if (auto* d = as_data(h)) d->set_var(str(env, name), str(env, value)); return JNI_TRUE; });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextUpdater_1contextSetting_1E3148569(JNIEnv* env, jclass, jlong h, jstring name) {
    // Settings can only be read through a context updater; the setters of this section change
    // variables and the passport.
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, value_in(ctx(h).settings(), str(env, name))); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextUpdater_1contextSetting_113E57444(JNIEnv* env, jclass, jlong h, jstring name, jstring other) {
    return guard<jstring>(env, [&]() -> jstring { (void)str(env, other); return jstr(env, value_in(ctx(h).settings(), str(env, name))); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_contextUpdater_1administrator_1DD07AB2F(JNIEnv* env, jclass, jlong h, jstring other) {
    return guard<jstring>(env, [&]() -> jstring { (void)str(env, other); return jstr(env, value_in(ctx(h).settings(), "ADMINISTRATOR")); });
}


// ---- Scope updater ----

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeUpdater_1isValid_11F190DA8(JNIEnv* env, jclass, jlong h) {
    return guard<jboolean>(env, [&]() -> jboolean { return scp(h).is_valid() ? JNI_TRUE : JNI_FALSE; });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeUpdater_1previousScopeUpdater_11F190DA8(JNIEnv* env, jclass, jlong h) {
    // Leads to the previous scope, so that Java can change an outer scope as well as the current
    // one, provided as_scope() accepts it.
    return guard<jlong>(env, [&]() -> jlong { return to_handle(&scp(h).previous_scope_info()); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeUpdater_1scopeSettings_11F190DA8(JNIEnv* env, jclass, jlong h) {
    return guard<jobject>(env, [&]() -> jobject { return make_map(env, scp(h).scope_settings()); });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeUpdater_1setScopeError_1272893F9(JNIEnv* env, jclass, jlong h, jstring text) {
    // As with the context setters, JNI_TRUE is also returned when the handle refers to a scope
    // that can't be changed and the text was dropped. The text is not even converted in that case.
    return guard<jboolean>(env, [&]() -> jboolean { if (auto* s = as_scope(h)) s->set_error(str(env, text)); return JNI_TRUE; });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeUpdater_1setScopeResult_1272893F9(JNIEnv* env, jclass, jlong h, jstring text) {
    return guard<jboolean>(env, [&]() -> jboolean { if (auto* s = as_scope(h)) s->set_result(str(env, text)); return JNI_TRUE; });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeUpdater_1setScopeArg_1D47AE262(JNIEnv* env, jclass, jlong h, jstring name, jstring value) {
    // Name and value are both converted before the scope is touched, so a failed conversion leaves
    // its arguments unchanged.
    return guard<jboolean>(env, [&]() -> jboolean { if (auto* s = as_scope(h)) s->set_arg(str(env, name), str(env, value)); return JNI_TRUE; });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeUpdater_1setScopeVar_1D47AE262(JNIEnv* env, jclass, jlong h, jstring name, jstring value) {
    // Changes a variable of this scope, not of the context; contextUpdater_setContextVar is the
    // one for the context.
    return guard<jboolean>(env, [&]() -> jboolean { if (auto* s = as_scope(h)) s->set_var(str(env, name), str(env, value)); return JNI_TRUE; });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeUpdater_1scopeSetting_15E7ECE1F(JNIEnv* env, jclass, jlong h, jstring name) {
    // Reads from the same settings map as scopeInfo_scopeSetting, with an empty string for an
    // unknown name.
    return guard<jstring>(env, [&]() -> jstring { return jstr(env, value_in(scp(h).scope_settings(), str(env, name))); });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_quenex_tralvo_NativeMethods_00024Version_14_10_scopeUpdater_1scopeSetting_105C4424E(JNIEnv* env, jclass, jlong h, jstring name, jstring other) {
    return guard<jstring>(env, [&]() -> jstring { (void)str(env, other); return jstr(env, value_in(scp(h).scope_settings(), str(env, name))); });
}

