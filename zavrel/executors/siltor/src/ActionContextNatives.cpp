// ActionContextNatives.cpp — the native methods of the Java class ActionContextWrapper.
#include "ActionContextNatives.h"

#include "JavaText.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <cwctype>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace siltor {

namespace {

// Contexts of the actions running now, with how many runs hold each: rarely more than one, so a
// short list, which a run's start and end change without allocating. An action may hand its
// wrapper to threads of its own, so the table is locked.
struct LiveContext {
    jlong handle;
    std::shared_ptr<IActionContext> context;
    // Starts at 1 and goes up for each nested run with the same context; the entry is dropped when
    // it reaches 0.
    int runs;
};
struct LiveContexts {
    std::mutex lock;
    std::vector<LiveContext> running;

    // The caller must hold the lock, and may use the pointer only until the list changes or the
    // lock is released.
    LiveContext* find(jlong handle) {
        for (auto& live : running)
            if (live.handle == handle) return &live;
        return nullptr;
    }
};

LiveContexts& liveContexts() {
    static LiveContexts table;
    return table;
}

// ThrowNew only marks the exception as pending, so the native must still return before Java sees
// it. If the class is not found, FindClass leaves its own exception pending instead.
void throwJava(JNIEnv* env, const char* className, const std::string& message) {
    if (env->ExceptionCheck()) return;  // the first failure is the one the action sees
    if (jclass type = env->FindClass(className)) env->ThrowNew(type, message.c_str());
}

// Runs one native's body with the context its handle names. C++ failures become Java
// exceptions here; nothing is thrown past this frame.
template <typename Result, typename Body>
Result withContext(JNIEnv* env, jlong handle, Result fallback, Body&& body) noexcept {
    try {
        // This copy of the shared pointer keeps the context alive for the whole body, even if its
        // run ends on another thread meanwhile. The table's lock is already released here, so a
        // slow callback does not hold up other natives.
        const auto context = findLiveContext(handle);
        if (!context) {
            throwJava(env, "java/lang/IllegalStateException",
                      "no running action has the context handle " + std::to_string(handle));
            return fallback;
        }
        return body(*context);
    } catch (const Poco::Exception& e) {
        throwJava(env, "java/lang/RuntimeException", e.displayText());
    } catch (const std::exception& e) {
        throwJava(env, "java/lang/RuntimeException", e.what());
    } catch (...) {
        throwJava(env, "java/lang/RuntimeException", "the action context failed");
    }
    // Reached only after a caught failure. Java ignores the returned value while an exception is
    // pending.
    return fallback;
}

// Both texts of a two-string native; empty (with a Java exception pending) when either cannot
// be read.
std::optional<std::pair<std::wstring, std::wstring>> readBoth(JNIEnv* env, jstring first, jstring second) {
    auto one = readJavaText(env, first);
    // The second text is not read after a failure, since most JNI calls are not allowed while an
    // exception is pending.
    if (!one) return std::nullopt;
    auto two = readJavaText(env, second);
    if (!two) return std::nullopt;
    return std::pair{std::move(*one), std::move(*two)};
}

// Case does not matter: "WARNING" and "Warning" both give Warning. Another word, or an empty one,
// gives Error with known set to false, so the caller can still log at a usable level.
Severity severityOf(const std::wstring& word, bool& known) {
    std::wstring lower;
    for (const wchar_t c : word) lower.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
    known = true;
    if (lower == L"info") return Severity::Info;
    if (lower == L"warning") return Severity::Warning;
    if (lower == L"error") return Severity::Error;
    known = false;
    return Severity::Error;
}

}  // namespace

LiveContextHandle::LiveContextHandle(std::shared_ptr<IActionContext> context)
    : handle_(static_cast<jlong>(reinterpret_cast<std::uintptr_t>(context.get()))) {
    auto& table = liveContexts();
    std::lock_guard guard(table.lock);
    // The handle was taken from the pointer before the move below empties it. A second run with
    // the same context finds the entry and raises its count to 2 instead of adding a duplicate, so
    // the handle stays valid until both runs end.
    if (LiveContext* live = table.find(handle_)) ++live->runs;
    else table.running.push_back({handle_, std::move(context), 1});
}

LiveContextHandle::~LiveContextHandle() {
    auto& table = liveContexts();
    std::lock_guard guard(table.lock);
    LiveContext* live = table.find(handle_);
    // With a nested run, the inner end takes the count from 2 to 1 and the entry stays for the
    // outer run.
    if (live == nullptr || --live->runs > 0) return;
    // The last entry fills the gap, so nothing else shifts; the order of the list carries no
    // meaning. The test avoids moving an entry onto itself. The context may lose its last owner
    // here, under the lock, so its destructor must not come back to this table.
    if (live != &table.running.back()) *live = std::move(table.running.back());
    table.running.pop_back();
}

std::shared_ptr<IActionContext> findLiveContext(jlong handle) {
    auto& table = liveContexts();
    std::lock_guard guard(table.lock);
    const LiveContext* live = table.find(handle);
    // The shared pointer is copied before the guard releases the lock, so a run ending right
    // afterwards cannot free the context under the caller.
    return live != nullptr ? live->context : nullptr;
}

bool registerActionContextNatives(JNIEnv* env, jclass wrapperClass) {
    const JNINativeMethod methods[] = {
        {const_cast<char*>("NativeLogMessage"), const_cast<char*>("(JLjava/lang/String;Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativeLogMessage)},
        {const_cast<char*>("NativeGetArgument"), const_cast<char*>("(JLjava/lang/String;)Ljava/lang/String;"),
         reinterpret_cast<void*>(&Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativeGetArgument)},
        {const_cast<char*>("NativeSetProperty"), const_cast<char*>("(JLjava/lang/String;Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativeSetProperty)},
        {const_cast<char*>("NativePercentComplete"), const_cast<char*>("(JI)V"),
         reinterpret_cast<void*>(&Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativePercentComplete)},
        {const_cast<char*>("NativeIsCanceled"), const_cast<char*>("(J)Z"),
         reinterpret_cast<void*>(&Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativeIsCanceled)},
    };
    return env->RegisterNatives(wrapperClass, methods, static_cast<jint>(std::size(methods))) == JNI_OK;
}

}  // namespace siltor

using siltor::readJavaText;
using siltor::withContext;

void JNICALL Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativeLogMessage(
    JNIEnv* env, jclass, jlong handle, jstring severity, jstring text) {
    // The 0 is a dummy result: withContext needs a value type to return, and this native returns
    // nothing.
    withContext(env, handle, 0, [&](IActionContext& context) {
        const auto texts = siltor::readBoth(env, severity, text);
        if (!texts) return 0;
        const auto& [word, message] = *texts;
        bool known = false;
        const Severity level = siltor::severityOf(word, known);
        // An unknown word costs no message: "debug" logs an error naming the word, then the text
        // itself at Error level.
        if (!known) context.LogMessage(Severity::Error, L"Unknown severity identifier: " + word);
        context.LogMessage(level, message);
        return 0;
    });
}

jstring JNICALL Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativeGetArgument(
    JNIEnv* env, jclass, jlong handle, jstring name) {
    // The typed null makes the template's result a jstring, and the lambda names its return type
    // because its plain nullptr returns would not match it.
    return withContext(env, handle, jstring{}, [&](IActionContext& context) -> jstring {
        const auto argument = readJavaText(env, name);
        // Null here means a Java exception is pending, unlike the null below for an argument
        // without a value.
        if (!argument) return nullptr;
        const auto value = context.GetArgument(*argument);
        return value ? siltor::makeJavaText(env, *value) : nullptr;  // no value: Java null
    });
}

void JNICALL Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativeSetProperty(
    JNIEnv* env, jclass, jlong handle, jstring name, jstring value) {
    withContext(env, handle, 0, [&](IActionContext& context) {
        const auto texts = siltor::readBoth(env, name, value);
        if (!texts) return 0;
        context.SetProperty(texts->first, texts->second);
        return 0;
    });
}

void JNICALL Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativePercentComplete(
    JNIEnv* env, jclass, jlong handle, jint percent) {
    withContext(env, handle, 0, [&](IActionContext& context) {
        // The number is passed on as Java gave it, without limiting it to a range here.
        context.PercentComplete(percent);
        return 0;
    });
}

jboolean JNICALL Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativeIsCanceled(JNIEnv* env, jclass,
                                                                                         jlong handle) {
    // With an unknown handle the false never reaches the action, which gets the
    // IllegalStateException instead.
    return withContext(env, handle, jboolean{JNI_FALSE},
                       [&](IActionContext& context) { return context.IsCanceled() ? jboolean{JNI_TRUE} : jboolean{JNI_FALSE}; });
}
