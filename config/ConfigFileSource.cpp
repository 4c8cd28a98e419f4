/*
 * Opens a regular file and hands its bytes to an istream in blocks of at most 8192, with one
 * implementation for Windows and one for POSIX. The constructor stores the handle or descriptor
 * only after the type check passes; until then the member keeps its empty value, on which IsOpen,
 * underflow and the destructor all rely.
 */
#include "config/ConfigFileSource.hpp"

#include <stdexcept>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#ifdef _WIN32

ConfigFileSource::ConfigFileSource(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null, so storing it would make
  // IsOpen answer true.
  if (file == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION information;
  const bool regular = GetFileType(file) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(file, &information) != 0 &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (!regular) {
    CloseHandle(file);
    return;
  }
  handle_ = file;
}

ConfigFileSource::~ConfigFileSource() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

bool ConfigFileSource::IsOpen() const { return handle_ != nullptr; }

ConfigFileSource::int_type ConfigFileSource::underflow() {
  if (handle_ == nullptr) return traits_type::eof();
  DWORD count = 0;
  if (!ReadFile(static_cast<HANDLE>(handle_), buffer_, sizeof buffer_, &count, nullptr)) {
    // Returning eof here would pass a failed read off as the end of the file; an istream turns the
    // exception into badbit.
    throw std::runtime_error("reading the configuration file failed");
  }
  if (count == 0) return traits_type::eof();
  setg(buffer_, buffer_, buffer_ + count);
  // to_int_type keeps a byte 0xFF apart from eof where char is signed.
  return traits_type::to_int_type(buffer_[0]);
}

#else

ConfigFileSource::ConfigFileSource(const std::string& path) {
  int descriptor;
  do {
    descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return;
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    // descriptor_ is still -1, so the destructor would not close this one.
    close(descriptor);
    return;
  }
  // A regular file reads the same with or without the flag; it was only there for the open.
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  descriptor_ = descriptor;
}

ConfigFileSource::~ConfigFileSource() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool ConfigFileSource::IsOpen() const { return descriptor_ >= 0; }

ConfigFileSource::int_type ConfigFileSource::underflow() {
  if (descriptor_ < 0) return traits_type::eof();
  ssize_t count;
  // A signal can interrupt the read before any byte arrives; that is retried, not reported as an
  // error.
  do {
    count = read(descriptor_, buffer_, sizeof buffer_);
  } while (count < 0 && errno == EINTR);
  if (count < 0) throw std::runtime_error("reading the configuration file failed");
  if (count == 0) return traits_type::eof();
  // Only count bytes are offered, since a short read leaves older bytes behind them in the buffer.
  setg(buffer_, buffer_, buffer_ + count);
  return traits_type::to_int_type(buffer_[0]);
}

#endif
