// Siltor.java — the Java side of the Java action executor: the one method the library calls.
package com.quenex.setup.actionexecutor;

public final class Siltor {
    private Siltor() {
    }

    /**
     * Runs one action: `handle` names the running action context, `classPath` holds the
     * action's archives (host paths joined with File.pathSeparator), `entryPoint` is
     * "<class>.<method>". Answers what the action answers; what it throws passes through.
     */
    public static String executeAction(long handle, String classPath, String entryPoint) throws Exception {
        return ActionHelper.run(new ActionContextWrapper(handle), classPath, entryPoint);
    }
}
