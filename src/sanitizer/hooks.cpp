// Leak-checker settings of sanitizer builds, compiled into every program (not into
// the core library, where an unreferenced archive member would never be linked).
//
// Fontconfig loses a few bytes once while it parses its configuration files; every
// program that draws text has that leak, and the leak checker would otherwise fail
// each such process at exit (and drop its unflushed output).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
