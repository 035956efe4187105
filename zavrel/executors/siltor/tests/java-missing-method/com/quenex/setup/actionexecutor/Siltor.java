// Siltor.java — a class of the executor's name without executeAction, for the set-up tests.
package com.quenex.setup.actionexecutor;

public final class Siltor {
    public static String run(long handle, String classPath, String entryPoint) {
        return "Success";
    }
}
