// The library's static objects register their destructors with __cxa_atexit under the
// library's own __dso_handle. The C runtime start files of GCC run them when the library is
// unloaded (dlclose, FMPy's freeLibrary), but zig's start files do not: the destructors would
// stay registered and the process's exit would then call into the unmapped library and crash.
// So the library runs them itself as it is unloaded. A second run (GCC's start files after
// this one) finds nothing left to do.
#ifndef _WIN32

extern "C" {
extern void* __dso_handle;
void __cxa_finalize(void* dso);
}

namespace {

__attribute__((destructor)) void finalizeStaticObjectsOnUnload() { __cxa_finalize(&__dso_handle); }

}  // namespace

#endif
