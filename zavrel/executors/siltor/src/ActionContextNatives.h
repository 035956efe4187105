// ActionContextNatives.h — the native methods of the Java class ActionContextWrapper, and the
// table of the contexts whose handles they accept.
//
// A context handle is the 64-bit address of the running action's context. The natives never
// take that address on trust: they look the handle up among the contexts of actions running
// now (LiveContextHandle) and hold the context for the call, so a handle kept from an earlier
// action or made up in Java raises IllegalStateException instead of touching freed memory.
//
// No C++ exception leaves a native: a failure of the context becomes a Java RuntimeException
// (IllegalStateException for a handle no action owns) that the action may catch; a pending
// Java exception (the virtual machine could not hand out a string) is left to propagate.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <jni.h>

#include <memory>

namespace siltor {

/// Makes a context's handle valid for the natives for the lifetime of the object; nested runs
/// with one context are counted.
class LiveContextHandle {
public:
    explicit LiveContextHandle(std::shared_ptr<IActionContext> context);
    ~LiveContextHandle();
    LiveContextHandle(const LiveContextHandle&) = delete;
    LiveContextHandle& operator=(const LiveContextHandle&) = delete;

    /// The handle passed to Java.
    jlong value() const { return handle_; }

private:
    jlong handle_;
};

/// The context a handle names while its action runs; null for any other handle.
std::shared_ptr<IActionContext> findLiveContext(jlong handle);

/// Binds the five natives to the wrapper class (RegisterNatives). False with a Java exception
/// pending when the class lacks one of them.
bool registerActionContextNatives(JNIEnv* env, jclass wrapperClass);

}  // namespace siltor

// The natives under their JNI names, exported as well as registered.
extern "C" {
JNIEXPORT void JNICALL Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativeLogMessage(
    JNIEnv* env, jclass, jlong handle, jstring severity, jstring text);
JNIEXPORT jstring JNICALL Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativeGetArgument(
    JNIEnv* env, jclass, jlong handle, jstring name);
JNIEXPORT void JNICALL Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativeSetProperty(
    JNIEnv* env, jclass, jlong handle, jstring name, jstring value);
JNIEXPORT void JNICALL Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativePercentComplete(
    JNIEnv* env, jclass, jlong handle, jint percent);
JNIEXPORT jboolean JNICALL Java_com_quenex_setup_actionexecutor_ActionContextWrapper_NativeIsCanceled(
    JNIEnv* env, jclass, jlong handle);
}
