// ActionContextWrapper.java — what a Java action sees of its action context.
//
// Every call crosses into the executor's library with the handle of the context that runs the
// action. The library accepts the handle only while that action runs; any other handle (one
// kept from an earlier action, or made up) raises IllegalStateException instead of reaching a
// context.
package com.quenex.setup.actionexecutor;

public final class ActionContextWrapper {
    private final long handle;

    /** Wraps the context handle that executeAction received. */
    public ActionContextWrapper(long handle) {
        this.handle = handle;
    }

    /** The handle this wrapper passes to the library. */
    public long getHandle() {
        return handle;
    }

    /** Logs a text at "info", "warning" or "error" (any letter case); other words log at error. */
    public void logMessage(String severity, String text) {
        NativeLogMessage(handle, severity, text);
    }

    /** The argument's or property's value; null when the context has none. */
    public String getArgument(String name) {
        return NativeGetArgument(handle, name);
    }

    /** Sets a property in the action's scope. */
    public void setProperty(String name, String value) {
        NativeSetProperty(handle, name, value);
    }

    /** Reports progress in percent; the value is passed on unchanged. */
    public void percentComplete(int percent) {
        NativePercentComplete(handle, percent);
    }

    /** True once the user asked to cancel. */
    public boolean isCanceled() {
        return NativeIsCanceled(handle);
    }

    // Bound by the executor's library when it sets up the virtual machine.
    private static native void NativeLogMessage(long handle, String severity, String text);
    private static native String NativeGetArgument(long handle, String name);
    private static native void NativeSetProperty(long handle, String name, String value);
    private static native void NativePercentComplete(long handle, int percent);
    private static native boolean NativeIsCanceled(long handle);
}
