// Leak-checker settings of the fuzz targets, in place of src/sanitizer/hooks.cpp.
//
// Besides fontconfig's one-time loss, libfyaml 0.7.12 loses the chunk list it grows
// while it formats a single-quoted scalar that holds many escaped quotes in a row
// ('''''' ... '): a fault of the library, not of our use of it, which the fuzzer
// finds within minutes. Our own leaks through it stay visible in the unit tests,
// which do not carry this suppression.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libfyaml.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
