package com.quenex.tralvo;

public class Context {
    public static class Step {
        public final String component, method, host; public final int pid, tid, dataId, stepId;
        Step(String component, String method, String host, int pid, int tid, int dataId, int stepId) {
            this.component = component; this.method = method; this.host = host; this.pid = pid; this.tid = tid;
            this.dataId = dataId; this.stepId = stepId;
        }
        public String toString() { return component + "." + method; }
    }
}
