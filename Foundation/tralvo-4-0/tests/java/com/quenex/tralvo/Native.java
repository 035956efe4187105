// The static callbacks the trace library calls to build Java values.
package com.quenex.tralvo;

import java.util.Map;
import java.util.TreeMap;

public class Native {
    public static class JavaMethods {
        public static Admin.DeviceInfo createDeviceInfo(int id, String name, String language, boolean pullable,
                                                        double periodMs, String configfile) {
            return new Admin.DeviceInfo(id, name, language, pullable, periodMs, configfile);
        }
        public static Context.Step createStep(String component, String method, String host, int pid, int tid,
                                              int dataId, int stepId) {
            return new Context.Step(component, method, host, pid, tid, dataId, stepId);
        }
        public static Map<String, String> createMap() { return new TreeMap<>(); }
        public static void addToMap(Map<String, String> map, String key, String value) { map.put(key, value); }
        public static EventInfo createEventInfo(int importance, int severity, String file, int line, String text3,
                                                String text4, String text, int activation, int scopeKind, int feature,
                                                long device, int traceSeverity) {
            return new EventInfo(importance, severity, file, line, text, activation, scopeKind, feature, traceSeverity);
        }
        public static Config createConfig(int size, int keepNum, boolean keep, boolean append, String logext,
                                          String logdir, int displayMask, int w1, int w2, int w3, int w4, int w5,
                                          String administrator, String console, boolean scopeOnly, int featureMask,
                                          int assignMask, int traceSeverity, int logSeverity) {
            Config c = new Config();
            c.size = size; c.keepNum = keepNum; c.keep = keep; c.append = append; c.logext = logext;
            c.logdir = logdir; c.displayMask = displayMask; c.widths = new int[] {w1, w2, w3, w4, w5};
            c.administrator = administrator; c.console = console; c.scopeOnly = scopeOnly;
            c.featureMask = featureMask; c.assignMask = assignMask; c.traceSeverity = traceSeverity;
            c.logSeverity = logSeverity;
            return c;
        }
        public static Admin.State createState(Admin.DeviceInfo info, Config config) { return new Admin.State(info, config); }
        public static String formatPolicy(Scope.Policy policy, char kind) { return policy.format(kind); }
        public static String toString(Object o) { return String.valueOf(o); }
    }
}
