// fmi_unload_check: loads the library, runs one unit through its life (instantiate, initialise,
// one step, terminate, free), unloads the library and exits, as a master that is done with
// the unit does. The library must leave nothing behind that runs after it is gone: a
// destructor still registered with the process's exit would crash the exit (signal instead of
// status 0).
//
//   usage: fmi_unload_check <library>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "fmi/Guid.hpp"
#include "tests/fmi/LibraryLoader.hpp"
#include "tests/fmi/TestMaster.hpp"

namespace {

template <typename Function>
Function* resolve(void* library, const char* name) {
  void* symbol = testmaster::findExport(library, name);
  if (symbol == nullptr) throw std::runtime_error(std::string("missing export ") + name);
  return reinterpret_cast<Function*>(symbol);
}

int run(const std::string& path) {
  void* library = testmaster::loadLibrary(path);
  auto* instantiate =
      resolve<fmiInstantiateSlaveFunction>(library, "Quillmere_fmiInstantiateSlave");
  auto* initialize = resolve<fmiInitializeSlaveFunction>(library, "Quillmere_fmiInitializeSlave");
  auto* doStep = resolve<fmiDoStepFunction>(library, "Quillmere_fmiDoStep");
  auto* terminate = resolve<fmiTerminateSlaveFunction>(library, "Quillmere_fmiTerminateSlave");
  auto* freeInstance =
      resolve<fmiFreeSlaveInstanceFunction>(library, "Quillmere_fmiFreeSlaveInstance");
  {
    testmaster::UnitFolder unit;
    testmaster::StdoutCapture quiet;
    fmiComponent c = instantiate("unit", kUnitGuid, unit.location().c_str(), "", 0.0, fmiFalse,
                                 fmiFalse, testmaster::callbacks(), fmiFalse);
    const bool ran = c != nullptr && initialize(c, 0.0, fmiFalse, 0.0) == fmiOK &&
                     doStep(c, 0.0, 60.0, fmiTrue) == fmiOK && terminate(c) == fmiOK;
    if (c != nullptr) freeInstance(c);
    quiet.finish();
    if (!ran) {
      std::fprintf(stderr, "the unit refused a call\n");
      return 1;
    }
  }
  if (!testmaster::unloadLibrary(library)) {
    std::fprintf(stderr, "the library could not be unloaded\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fmi_unload_check <library>\n");
    return 2;
  }
  try {
    return run(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
