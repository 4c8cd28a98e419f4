#pragma once
// What the configuration reader accepts as its file. Config.csv must be a regular file: a
// device, a FIFO or a directory under that name would make the read block for ever (a FIFO
// with no writer), never end (/dev/zero) or fail half-way, so it counts as a file that could
// not be opened. The check follows symbolic links, so a link to a regular file is read.

#include <cstddef>
#include <string>

// The most bytes read from Config.csv. A unit's file holds a few kilobytes (the default unit's
// about 8 KB; even 200 modes stay below 500 KB), so 1 MiB leaves ample room while bounding the
// memory and time a wrong file can take. Reading stops there with the read-error message; the
// rows read before stay.
inline constexpr std::size_t kMaxConfigFileBytes = 1024 * 1024;

// Whether the path names a regular file (after following symbolic links).
bool IsRegularFile(const std::string& path);
