// TestActions.java — Java actions the executor tests and benchmarks run.
package com.quenex.siltortest;

import com.quenex.setup.actionexecutor.ActionContextWrapper;

public final class TestActions {
    private static ActionContextWrapper earlier;

    private TestActions() {
    }

    /** Answers nothing but success; touches no context. */
    public static String noop(ActionContextWrapper context) {
        return "Success";
    }

    /** Answers the word in the argument "answer" exactly as given. */
    public static String answer(ActionContextWrapper context) {
        return context.getArgument("answer");
    }

    /** Answers no text at all. */
    public static String nothing(ActionContextWrapper context) {
        return null;
    }

    /** Throws; the executor fails the action. */
    public static String fail(ActionContextWrapper context) {
        throw new IllegalStateException("the test action fails on purpose");
    }

    /** Logs the argument "text" at the severity in the argument "severity". */
    public static String log(ActionContextWrapper context) {
        context.logMessage(context.getArgument("severity"), context.getArgument("text"));
        return "Success";
    }

    /** Passes the argument "percent" on as progress. */
    public static String percent(ActionContextWrapper context) {
        context.percentComplete(Integer.parseInt(context.getArgument("percent")));
        return "Success";
    }

    /**
     * Every operation once: reads "text" and writes it back as "echo" and into the log, writes
     * "missing" as the text "null" when the context has no value for "no.such.argument",
     * writes null texts, and answers Rollback when canceled.
     */
    public static String roundTrip(ActionContextWrapper context) {
        String text = context.getArgument("text");
        context.setProperty("echo", text);
        context.logMessage("Info", "echo: " + text);
        context.setProperty("missing", String.valueOf(context.getArgument("no.such.argument")));
        context.setProperty("nullValue", null);
        context.logMessage("warning", null);
        context.percentComplete(42);
        context.setProperty("fromJava", "\u00e4\u00f6\u00fc \ud83d\ude00");
        return context.isCanceled() ? "Rollback" : "Success";
    }

    /**
     * Keeps this run's context for the next run, then tries the one kept from the run before
     * and a made-up handle; writes the outcome of each try as "earlier" and "madeUp".
     */
    public static String otherHandles(ActionContextWrapper context) {
        context.setProperty("earlier", tryLog(earlier));
        context.setProperty("madeUp", tryLog(new ActionContextWrapper(context.getHandle() ^ 0x5a5a0000L)));
        earlier = context;
        return "Success";
    }

    private static String tryLog(ActionContextWrapper other) {
        if (other == null) {
            return "none";
        }
        try {
            other.logMessage("info", "reached through another handle");
            return "reached";
        } catch (IllegalStateException e) {
            return "refused: " + e.getMessage();
        }
    }

    /** Logs from a thread of its own while the action runs, then answers what that thread read. */
    public static String fromThread(ActionContextWrapper context) throws InterruptedException {
        final String[] seen = new String[1];
        Thread worker = new Thread(() -> {
            context.logMessage("info", "from a Java thread");
            seen[0] = context.getArgument("answer");
        });
        worker.start();
        worker.join();
        return seen[0];
    }

    /** Sets the property "thrown" from a C++ failure that crossed as a Java exception. */
    public static String contextThrows(ActionContextWrapper context) {
        try {
            context.getArgument("throw");
            return "Success";
        } catch (RuntimeException e) {
            context.setProperty("thrown", e.getClass().getName() + ": " + e.getMessage());
            return "Failed";
        }
    }
}
