// Leak checker suppressions of the sanitizer build: fontconfig, which the offscreen platform's
// font database uses, keeps its caches until the process ends and never frees them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
