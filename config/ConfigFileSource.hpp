#pragma once
// What the configuration reader accepts as its file, and how it is opened. Config.csv must be
// a regular file: a device, a FIFO or a directory under that name would make the read block
// for ever (a FIFO with no writer), never end (/dev/zero) or fail half-way, so it counts as a
// file that could not be opened. Symbolic links are followed, so a link to a regular file is
// read.
//
// Open, then check: the file is opened without blocking and the type is asked of the opened
// file itself, never of the path. A check of the path before opening would answer for
// whatever stood there at that moment, and the open could meet something else put in its
// place meanwhile (a FIFO renamed over Config.csv), which would hold the master's thread in
// fmiInstantiateSlave for ever.

#include <cstddef>
#include <streambuf>
#include <string>

// The most bytes read from Config.csv. A unit's file holds a few kilobytes (the default unit's
// about 8 KB; even 200 modes stay below 500 KB), so 1 MiB leaves ample room while bounding the
// memory and time a wrong file can take. Reading stops there with its own message; the rows
// read before stay. A file of exactly 1 MiB is read whole.
inline constexpr std::size_t kMaxConfigFileBytes = 1024 * 1024;

// Config.csv open for reading, as the stream buffer the line loop reads. POSIX: open with
// O_NONBLOCK (a FIFO then opens at once instead of waiting for a writer), fstat on the
// descriptor, anything but a regular file closed again. Windows: CreateFile for reading with
// no sharing restriction, then GetFileType (a disk file, not a pipe or a character device)
// and the attributes of the opened handle (not a directory). A read error makes the buffer
// throw, which the line loop takes as a read error. The file is closed with the buffer.
class ConfigFileSource : public std::streambuf {
 public:
  explicit ConfigFileSource(const std::string& path);
  ~ConfigFileSource() override;
  ConfigFileSource(const ConfigFileSource&) = delete;
  ConfigFileSource& operator=(const ConfigFileSource&) = delete;

  // Whether a regular file was opened.
  bool IsOpen() const;

 protected:
  int_type underflow() override;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;  // the file's HANDLE, or null
#else
  int descriptor_ = -1;
#endif
  char buffer_[8192];
};
