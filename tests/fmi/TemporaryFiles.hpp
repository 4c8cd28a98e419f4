#pragma once
// Temporary files and folders for the test master, and the descriptor calls that the capture
// of standard output needs, on POSIX and on Windows.

#include <cstddef>
#include <string>

namespace testmaster {

// A new, empty file in the temporary folder, open for reading and writing; its name is gone
// (POSIX) or it goes when closed (Windows). Returns the descriptor. Throws on failure.
int openTemporaryFile();

// Creates a new folder in the temporary folder whose name starts with the prefix; returns its
// path. Throws on failure.
std::string createTemporaryFolder(const std::string& prefix);

// The C runtime's descriptor calls under one name on both platforms.
int duplicateDescriptor(int descriptor);
void replaceDescriptor(int source, int target);
void closeDescriptor(int descriptor);
void rewindDescriptor(int descriptor);
long readDescriptor(int descriptor, char* buffer, std::size_t size);

inline constexpr int kStandardOutput = 1;

}  // namespace testmaster
