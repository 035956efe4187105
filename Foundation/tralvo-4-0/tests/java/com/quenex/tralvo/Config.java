package com.quenex.tralvo;

public class Config {
    public int size, keepNum, displayMask, featureMask, assignMask, traceSeverity, logSeverity;
    public boolean keep, append, scopeOnly;
    public String logext, logdir, administrator, console;
    public int[] widths;
    public String toString() {
        return "Config{size=" + size + ",keepNum=" + keepNum + ",append=" + append + ",logext=" + logext
            + ",trace=" + traceSeverity + ",log=" + logSeverity + ",features=" + featureMask + "}";
    }
}
