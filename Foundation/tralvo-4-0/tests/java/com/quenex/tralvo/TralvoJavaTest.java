// A Java program of the tests: loads the trace library and uses it through its natives,
// printing one line per result for the test to compare.
package com.quenex.tralvo;

import com.quenex.tralvo.NativeMethods.Version_4_0;
import com.quenex.tralvo.zadeza.CppException;
import java.util.Map;

public class TralvoJavaTest {
    static void out(String line) { System.out.println(line); }

    static int flags(int imp, int sev, int activation) { return imp | (sev << 3) | (activation << 6); }

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        String logdir = args[1];
        Version_4_0.init_00000001();

        // A device of our own, configured from the main device's configuration as Java sees it.
        long main = Version_4_0.device_createMainDevice_00000001();
        Config c = Version_4_0.deviceAdmin_config_D0229CA6(main);
        out("main config " + (c != null));
        long info = Version_4_0.deviceInfo_create_BB7C65F7(0, "java", "", false, 60000, "");
        long config = Version_4_0.config_create_BAB68345(c.size, c.keepNum, c.keep, true, "log", logdir, c.displayMask,
            c.widths[0], c.widths[1], c.widths[2], c.widths[3], c.widths[4], c.administrator, c.console, c.scopeOnly,
            c.featureMask, c.assignMask, 0, c.logSeverity);
        long state = Version_4_0.state_create_32B177A5(info, config);
        long device = Version_4_0.device_create_2D24C608(state);
        Version_4_0.state_delete_56C44893(state);
        Version_4_0.config_delete_D54E4C01(config);
        Version_4_0.deviceInfo_delete_C009AEBD(info);
        out("device " + Version_4_0.deviceAdmin_name_D0229CA6(device) + " " + Version_4_0.deviceAdmin_logext_D0229CA6(device));

        // Traces: errors only on this device, so the activation code decides for the others.
        long text = Version_4_0.string_create_94705800("label");
        long file = Version_4_0.string_create_94705800("Test.java");
        Version_4_0.traceWithEmptyAt_EE7DC5E0(flags(5, 3, 0), device, text, "error through the filter");
        Version_4_0.traceWithEmptyAt_EE7DC5E0(flags(1, 0, 0), device, text, "debug refused by the filter");
        Version_4_0.traceWithEmptyAt_EE7DC5E0(flags(6, 0, 2), device, text, "forced, importance code 6");
        Version_4_0.traceWithEmptyAt_EE7DC5E0(flags(5, 3, 1), device, text, "never (code 1)");
        Version_4_0.trace_27973196(flags(5, 3, 3), file, 7, 0, 0, device, text, "never (code 3)");
        Version_4_0.trace_27973196(flags(5, 1, 2), file, 42, 0, 0, device, text, new StringBuilder("severity code 1"));
        out("wouldTrace " + Version_4_0.wouldTraceWithEmptyAt_B06F06D1(flags(1, 0, 0), device, text) + " "
            + Version_4_0.wouldTraceWithEmptyAt_B06F06D1(flags(1, 0, 2), device, text));

        // Administration.
        Version_4_0.deviceAdmin_period_C14FBC17(device, 1500);
        out("period " + Version_4_0.deviceAdmin_period_D0229CA6(device));
        Version_4_0.deviceAdmin_traceSeverity_3E93BE39(device, 3);
        out("state " + Version_4_0.deviceAdmin_state_D0229CA6(device));
        out("eval " + Version_4_0.deviceAdmin_eval_CECAF2A4(device, "size = 77;") + " "
            + Version_4_0.deviceAdmin_config_D0229CA6(device).size);

        // A scope, with the thread's context.
        long event = Version_4_0.eventInfo_create_C62AD5BE(2, -1, 0, 0, 0, 0, 0, 0, 0, 0, device, -1);
        long vars = Version_4_0.map_create_00000001();
        Version_4_0.map_add_DD2DF819(vars, "rows", "3");
        long builder = Version_4_0.builder_create_A6F43041(event, "", vars, 0, "", "", "", "", 0, "", "");
        long scoper = Version_4_0.scoper_create_7ECC12B9(builder, new Scope.Policy("javaScope"));
        long updater = Version_4_0.scoper_scopeUpdater_0C57DE3F(scoper);
        Version_4_0.scopeUpdater_setScopeResult_272893F9(updater, "done");
        long scopeInfo = Version_4_0.getScopeInfo_00000001();
        out("scope " + Version_4_0.scopeInfo_title_73DBCEC4(scopeInfo) + " " + Version_4_0.scopeInfo_depth_73DBCEC4(scopeInfo)
            + " " + Version_4_0.scopeInfo_scopeVars_73DBCEC4(scopeInfo) + " " + Version_4_0.scopeInfo_eventInfo_73DBCEC4(scopeInfo));
        long ctxUpdater = Version_4_0.getContextUpdater_00000001();
        Version_4_0.contextUpdater_setUser_ABBE4B43(ctxUpdater, "ann");
        long ctxInfo = Version_4_0.getContextInfo_00000001();
        out("user " + Version_4_0.contextInfo_user_22B4BB0E(ctxInfo) + " " + Version_4_0.contextInfo_contextVars_22B4BB0E(ctxInfo));
        Version_4_0.scoper_delete_0C57DE3F(scoper);

        // A call carried to another thread and back.
        long callBuilder = Version_4_0.builder_create_A6F43041(event, "svc.op", 0, 0, "", "", "", "", 0, "", "");
        String request = Version_4_0.beforeOutgoingCall_2F4E3B34(callBuilder);
        final String[] reply = new String[1];
        Thread server = new Thread(() -> {
            boolean ok = Version_4_0.beforeIncomingCall_4A870150(request, "srv", "serve", callBuilder);
            reply[0] = Version_4_0.afterIncomingCall_437FFF12("");
            out("served " + ok);
        });
        server.start();
        server.join();
        out("call " + Version_4_0.afterOutgoingCall_1A543A84(reply[0], ""));
        out("bad call " + Version_4_0.beforeIncomingCall_4A870150("not a call", "a", "b", callBuilder));

        // Failures reach Java as exceptions.
        try {
            Version_4_0.map_add_DD2DF819(0, "k", "v");
            out("no exception");
        } catch (CppException e) {
            out("CppException " + e.getMessage());
        }
        try {
            Version_4_0.traceWithEmptyAt_EE7DC5E0(flags(5, 3, 2), device, text, new Object() {
                public String toString() { throw new IllegalStateException("from toString"); }
            });
            out("no exception");
        } catch (IllegalStateException e) {
            out("Java exception " + e.getMessage());
        }
        Version_4_0.builder_delete_6F1746FF(callBuilder);
        Version_4_0.builder_delete_6F1746FF(builder);
        Version_4_0.map_delete_8234251F(vars);
        Version_4_0.eventInfo_delete_B0A80EA5(event);
        Version_4_0.builder_delete_6F1746FF(0);
        Version_4_0.device_delete_D0229CA6(device);
        out("end");
    }
}
