package com.quenex.tralvo.zadeza;

public class CppException extends RuntimeException {
    public CppException(String message) { super(message); }
}
