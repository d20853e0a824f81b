// Linked into the GL suites only. The Mesa driver keeps allocations that
// LeakSanitizer reports after the driver is unloaded; engine leaks in these
// suites are caught by ObjectMonitor instead.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
