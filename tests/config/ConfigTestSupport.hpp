#pragma once
// What the configuration tests share: the console and wait seams recorded instead of written
// and slept, a store read from text, and a temporary unit folder holding a Config.csv.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigFile.hpp"

// Records every console text and every requested wait while it lives, and puts the previous
// writer and waiter back afterwards.
class SeamRecorder {
 public:
  SeamRecorder();
  ~SeamRecorder();
  SeamRecorder(const SeamRecorder&) = delete;
  SeamRecorder& operator=(const SeamRecorder&) = delete;

  const std::string& Console() const;
  const std::vector<long long>& Waits() const;
  void Clear();
};

// Reads the text as the contents of a Config.csv into the store.
void ReadConfigText(ConfigFile& store, const std::string& text);

// Whether a file descriptor of this process refers to the file at path (read from /proc), so
// that a test can tell that the reader let go of the file it read.
bool ProcessHoldsOpen(const std::string& path);

// A unit folder <temp>/<name prefix>XXXXXX with resources/BrackwaterConfig/Config.csv,
// removed again with everything in it.
class TemporaryUnitFolder {
 public:
  TemporaryUnitFolder(const std::string& configText, const std::string& namePrefix = "quillmere-");
  ~TemporaryUnitFolder();
  TemporaryUnitFolder(const TemporaryUnitFolder&) = delete;
  TemporaryUnitFolder& operator=(const TemporaryUnitFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string ConfigPath() const;

 private:
  std::string path_;
};
