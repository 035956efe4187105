// PerlLeakSuppression.cpp — the one leak the sanitizer's check at exit may skip in this program.
//
// Perl keeps the locale objects it makes when it starts (newlocale inside libperl) for the life
// of the process, also after its last interpreter was freed. LeakSanitizer reads this hook of
// the program; only allocations whose stack passes through libperl are skipped.
extern "C" const char* __lsan_default_suppressions() { return "leak:libperl.so\n"; }
