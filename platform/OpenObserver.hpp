#pragma once
// The path of a file the unit is about to open. The product observes nothing here; tests
// install an observer, as they do a waiter, to see which path a unit location resolved to.

namespace platform {

using OpenObserver = void (*)(const char* path);

// Hands the path to the observer, if one is installed.
void NoteOpen(const char* path);

// Replaces the observer (null removes it); returns the previous one.
OpenObserver SetOpenObserver(OpenObserver observer);

}  // namespace platform
