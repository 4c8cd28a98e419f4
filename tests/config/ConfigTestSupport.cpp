/*
 * Captures what the configuration code prints and waits for by installing two plain functions as
 * the platform's console writer and waiter. They append to file-level buffers, which the recorder
 * hands back by reference. The functions they displace are kept at file level too and put back by
 * the destructor, so one recorder must end before the next begins. The other helpers feed a store
 * from text, search this process's open descriptors and keep a folder on disk for a test's
 * lifetime.
 */
#include "tests/config/ConfigTestSupport.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/ConfigReader.hpp"
#include "platform/BlockingWait.hpp"
#include "platform/Console.hpp"

namespace {

std::string recordedConsole;
std::vector<long long> recordedWaits;
platform::ConsoleWriter previousWriter = nullptr;
platform::Waiter previousWaiter = nullptr;

void recordConsole(const char* text) { recordedConsole += text; }
void recordWait(long long milliseconds) { recordedWaits.push_back(milliseconds); }

}  // namespace

SeamRecorder::SeamRecorder() {
  Clear();
  previousWriter = platform::SetConsoleWriter(&recordConsole);
  previousWaiter = platform::SetWaiter(&recordWait);
}

SeamRecorder::~SeamRecorder() {
  platform::SetConsoleWriter(previousWriter);
  platform::SetWaiter(previousWaiter);
}

const std::string& SeamRecorder::Console() const { return recordedConsole; }
const std::vector<long long>& SeamRecorder::Waits() const { return recordedWaits; }

void SeamRecorder::Clear() {
  recordedConsole.clear();
  recordedWaits.clear();
}

void ReadConfigText(ConfigFile& store, const std::string& text) {
  std::istringstream input(text);
  store.ReadConfigStream(input);
}

bool ProcessHoldsOpen(const std::string& path) {
  std::error_code error;
  // The links in /proc/self/fd name resolved paths, so path is resolved as well; the weak form
  // also accepts a file that does not exist.
  const std::filesystem::path file = std::filesystem::weakly_canonical(path, error);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code ignored;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ignored);
    if (!ignored && target == file) return true;
  }
  return false;
}

TemporaryUnitFolder::TemporaryUnitFolder(const std::string& configText,
                                         const std::string& namePrefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (namePrefix + "XXXXXX")).string();
  // mkdtemp overwrites the six X in place, so pattern then holds the real name. On failure path_
  // stays empty, which tells the destructor to remove nothing.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
    return;
  }
  path_ = pattern;
  std::filesystem::create_directories(path_ + "/resources/BrackwaterConfig");
  std::ofstream(ConfigPath(), std::ios::binary) << configText;
}

TemporaryUnitFolder::~TemporaryUnitFolder() {
  if (path_.empty()) return;
  // Tests may have taken write permission away; give it back so that the folder can go.
  std::error_code ignored;
  // The iterator enters a subfolder only when it advances, after the loop body has given back the
  // rights needed to list it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryUnitFolder::ConfigPath() const {
  return path_ + "/resources/BrackwaterConfig/Config.csv";
}
