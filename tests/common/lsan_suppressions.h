// Leak-checker suppressions of a Qt test executable: fontconfig keeps its parsed configuration
// for the life of the process, which LeakSanitizer reports at exit. Include this header in
// exactly one source file of a test executable.
#pragma once

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
