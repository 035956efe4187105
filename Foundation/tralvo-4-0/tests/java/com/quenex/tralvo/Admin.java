package com.quenex.tralvo;

public class Admin {
    public static class DeviceInfo {
        public final int id; public final String name; public final String language; public final boolean pullable;
        public final double periodMs; public final String configfile;
        DeviceInfo(int id, String name, String language, boolean pullable, double periodMs, String configfile) {
            this.id = id; this.name = name; this.language = language; this.pullable = pullable;
            this.periodMs = periodMs; this.configfile = configfile;
        }
        public String toString() { return "DeviceInfo{" + id + "," + name + "," + pullable + "," + (long) periodMs + "}"; }
    }
    public static class State {
        public final DeviceInfo info; public final Config config;
        State(DeviceInfo info, Config config) { this.info = info; this.config = config; }
        public String toString() { return "State{" + info + "," + config + "}"; }
    }
}
