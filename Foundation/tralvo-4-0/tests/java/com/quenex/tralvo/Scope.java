package com.quenex.tralvo;

public class Scope {
    /** Names a Java scope: ' ' its name, '{' its opening text, '}' its closing text. */
    public static class Policy {
        private final String name;
        public Policy(String name) { this.name = name; }
        public String format(char kind) { return kind == ' ' ? name : (kind == '{' ? "open " : "close ") + name; }
    }
}
