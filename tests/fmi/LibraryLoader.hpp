#pragma once
// Loading the unit's library the way a master on each platform does: dlopen and dlsym on
// POSIX, LoadLibrary and GetProcAddress on Windows.

#include <string>

namespace testmaster {

// Loads the library at the path and keeps it loaded for the life of the process. Throws
// std::runtime_error with the system's reason when it cannot be loaded.
void* loadLibrary(const std::string& path);

// The address of an exported name, or null when the library has no such export.
void* findExport(void* library, const char* name);

// Unloads the library (dlclose, FreeLibrary), as a master does when it is done with a unit.
// False when the system refuses.
bool unloadLibrary(void* library);

}  // namespace testmaster
