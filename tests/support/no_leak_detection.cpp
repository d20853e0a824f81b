// Linked into the GL suites: the Mesa driver keeps allocations that
// LeakSanitizer reports once the driver is unloaded at eglTerminate. Engine
// leaks in these suites are caught by ObjectMonitor checks and valgrind.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
