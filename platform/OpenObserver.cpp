/*
 * Passes paths to one process-wide callback; null means none, so NoteOpen checks first.
 */
#include "platform/OpenObserver.hpp"

namespace platform {
namespace {

OpenObserver currentObserver = nullptr;

}  // namespace

void NoteOpen(const char* path) {
  if (currentObserver != nullptr) currentObserver(path);
}

OpenObserver SetOpenObserver(OpenObserver observer) {
  // Saved before the overwrite so a caller can reinstall it.
  OpenObserver previous = currentObserver;
  currentObserver = observer;
  return previous;
}

}  // namespace platform
