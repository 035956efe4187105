// TestLibrary.cpp — a small shared library that the tests load by its Windows name.
extern "C" __attribute__((visibility("default"))) int ZavrelTestAnswer() { return 42; }

extern "C" __attribute__((visibility("default"))) int ZavrelTestCounter() {
    static int counter = 0;
    return ++counter;
}
