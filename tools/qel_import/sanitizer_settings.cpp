// Read by LeakSanitizer in the sanitizer build only. Debian's assimp 5.2
// leaks inside some of its importers (the sample package's LWO, IRR, RAW,
// AMF and OpenGEX files show it, on success and on failure); those reports
// are assimp's own and are left out. Leaks of the converter's own code have
// no assimp frame and are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }
// Nor does it list the suppressions it used: the program's failures stay
// one line.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
