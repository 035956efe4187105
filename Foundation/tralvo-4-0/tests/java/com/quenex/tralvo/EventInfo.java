package com.quenex.tralvo;

public class EventInfo {
    public final int importance, severity, line, activation, scopeKind, feature, traceSeverity;
    public final String file, text;
    EventInfo(int importance, int severity, String file, int line, String text, int activation, int scopeKind,
              int feature, int traceSeverity) {
        this.importance = importance; this.severity = severity; this.file = file; this.line = line; this.text = text;
        this.activation = activation; this.scopeKind = scopeKind; this.feature = feature;
        this.traceSeverity = traceSeverity;
    }
    public String toString() { return "EventInfo{" + importance + "," + severity + "," + activation + "}"; }
}
