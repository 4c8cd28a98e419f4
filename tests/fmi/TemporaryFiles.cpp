/*
 * Makes uniquely named files and folders in the system's temporary directory and wraps the
 * descriptor calls used to swap standard output. Only one of two implementations is compiled: the
 * Windows one builds names itself and retries, the POSIX one leaves unique names to mkstemp and
 * mkdtemp. The caller owns what it gets: it closes the descriptor and removes the folder.
 */
#include "tests/fmi/TemporaryFiles.hpp"

#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

namespace testmaster {

#ifdef _WIN32

namespace {

// A name no other process or earlier call has: the process id and a counter.
std::string uniqueName(const std::string& prefix) {
  static unsigned counter = 0;
  return prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

}  // namespace

int openTemporaryFile() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path =
        (std::filesystem::temp_directory_path() / uniqueName("quillmere-stdout-")).string();
    // _O_EXCL makes an existing name fail, so the loop goes on to the next counter value.
    // _O_TEMPORARY deletes the file on closing, and _O_BINARY keeps line ends untranslated.
    const int descriptor =
        _open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY,
              _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) return descriptor;
  }
  throw std::runtime_error("cannot create a capture file");
}

std::string createTemporaryFolder(const std::string& prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / uniqueName(prefix);
    std::error_code error;
    // create_directory returns false for a folder that already exists, so only a folder made by
    // this call is handed out.
    if (std::filesystem::create_directory(path, error)) return path.string();
  }
  throw std::runtime_error("cannot create a unit folder");
}

int duplicateDescriptor(int descriptor) { return _dup(descriptor); }
void replaceDescriptor(int source, int target) { _dup2(source, target); }
void closeDescriptor(int descriptor) { _close(descriptor); }
void rewindDescriptor(int descriptor) { _lseek(descriptor, 0, SEEK_SET); }
long readDescriptor(int descriptor, char* buffer, std::size_t size) {
  return _read(descriptor, buffer, static_cast<unsigned>(size));
}

#else

int openTemporaryFile() {
  std::string name = (std::filesystem::temp_directory_path() / "quillmere-stdout-XXXXXX").string();
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) throw std::runtime_error("cannot create a capture file");
  // The unlinked file lives on until its last descriptor closes, so nothing is left behind even
  // after a crash.
  unlink(name.c_str());
  return descriptor;
}

std::string createTemporaryFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a unit folder");
  return pattern;
}

int duplicateDescriptor(int descriptor) { return dup(descriptor); }
void replaceDescriptor(int source, int target) { dup2(source, target); }
void closeDescriptor(int descriptor) { close(descriptor); }
void rewindDescriptor(int descriptor) { lseek(descriptor, 0, SEEK_SET); }
long readDescriptor(int descriptor, char* buffer, std::size_t size) {
  return static_cast<long>(read(descriptor, buffer, size));
}

#endif

}  // namespace testmaster
