// Mesa's llvmpipe keeps a few compiler allocations until the process ends; LeakSanitizer reports them as
// leaks of libLLVM. Only those are suppressed, and only in this test program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libLLVM\n"; }
