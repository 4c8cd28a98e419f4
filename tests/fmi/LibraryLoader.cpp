/*
 * Wraps the platform's dynamic loader behind an untyped handle, with one of two sets of
 * definitions compiled in. The pointer that loading returns is the one lookup and unloading take
 * back, so loading comes first. Only loading throws; the other two report failure through their
 * return value.
 */
#include "tests/fmi/LibraryLoader.hpp"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace testmaster {

#ifdef _WIN32

void* loadLibrary(const std::string& path) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) {
    throw std::runtime_error("LoadLibrary failed on " + path + ": error " +
                             std::to_string(GetLastError()));
  }
  return reinterpret_cast<void*>(library);
}

void* findExport(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool unloadLibrary(void* library) { return FreeLibrary(static_cast<HMODULE>(library)) != 0; }

#else

void* loadLibrary(const std::string& path) {
  // RTLD_NOW resolves the library's undefined symbols here, so a missing one fails the load
  // instead of a later call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
  return library;
}

void* findExport(void* library, const char* name) { return dlsym(library, name); }

bool unloadLibrary(void* library) { return dlclose(library) == 0; }

#endif

}  // namespace testmaster
