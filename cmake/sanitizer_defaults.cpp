// Runtime options of the sanitizers, read by their runtimes before main().
// An option set in the environment (ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS)
// still wins over these.

extern "C" {

__attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    // Leaks are checked at exit; the first error ends the process with a
    // non-zero status so the test fails.
    return "detect_leaks=1:halt_on_error=1:abort_on_error=0:exitcode=23:"
           "check_initialization_order=1:print_summary=1:symbolize=1";
}

__attribute__((visibility("default"), used)) const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1:exitcode=24";
}

// Libraries stay loaded until the process ends. Mesa unloads its driver with
// the last GL context, and a leak inside a library unloaded before the check
// shows as "<unknown module>", which no line of the suppression file can
// name. Only the sanitized build keeps them.
__attribute__((visibility("default"), used)) int dlclose(void*)
{
    return 0;
}

__attribute__((visibility("default"), used)) const char* __lsan_default_options()
{
    // Only leaks inside system libraries (font, bus, GL and desktop
    // libraries) are listed there; never the project's own code.
    return "suppressions=" CASORU_LSAN_SUPPRESSIONS ":print_suppressions=0:report_objects=0";
}
}
