// Leak-checker settings of sanitizer builds, compiled into every program (not into
// the core library, where an unreferenced archive member would never be linked).
//
// Fontconfig loses a few bytes once while it parses its configuration files; every
// program that draws text has that leak, and the leak checker would otherwise fail
// each such process at exit (and drop its unflushed output).
//
// libfyaml 0.7.12 loses the buffer it grows while it reads a single-quoted scalar
// holding a long run of escaped quotes: a fault inside the library (the lost block's
// only frames are its own). The reader owns each parser, diagnostic and event
// through a unique_ptr, so this does not hide a leak of ours in the same calls.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libfyaml.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

// Qt WebEngine's Chromium (not built with the sanitizer) deletes some of its own
// objects through a base of another size when a page goes; that is its code, not
// ours, and would abort the tray program when it quits with the settings page up.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
