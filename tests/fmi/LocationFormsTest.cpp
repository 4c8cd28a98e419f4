// The unit location in the forms masters pass it on this platform, through the built library:
// each must lead instantiation to the unit folder's Config.csv, so that a step runs the
// configured modes (a location that names nothing leaves the unit without modes: FMUmode -1).
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fmi/FmiTest.hpp"

namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A unit folder named "my unit" inside the fixture's folder, so that the forms carry a space.
std::string unitWithSpace(const testmaster::UnitFolder& outer) {
  const std::filesystem::path inner = std::filesystem::path(outer.location()) / "my unit";
  const std::filesystem::path config = inner / "resources" / "BrackwaterConfig";
  std::filesystem::create_directories(config);
  std::ofstream(config / "Config.csv", std::ios::binary) << testmaster::UnitFolder::defaultConfig();
  return inner.string();
}

struct LocationForm {
  const char* behaviour;
  std::string (*location)(const std::string& folder);  // folder: absolute, native, with a space
};

#ifdef _WIN32
// folder is like C:\users\me\Temp\quillmere-unit-1-1\my unit
std::string forwardSlashes(const std::string& f) { return replaceAll(f, "\\", "/"); }
const LocationForm kForms[] = {
    {"plain path", [](const std::string& f) { return f; }},
    {"plain path ending in a backslash", [](const std::string& f) { return f + "\\"; }},
    {"path with forward slashes", [](const std::string& f) { return forwardSlashes(f); }},
    {"file:/// URI with the drive letter and an escaped space",
     [](const std::string& f) { return "file:///" + replaceAll(forwardSlashes(f), " ", "%20"); }},
    {"file:/// URI ending in a slash, as FMPy passes it",
     [](const std::string& f) {
       return "file:///" + replaceAll(forwardSlashes(f), " ", "%20") + "/";
     }},
    {"file://localhost/ URI",
     [](const std::string& f) {
       return "file://localhost/" + replaceAll(forwardSlashes(f), " ", "%20");
     }},
    {"file:/ URI with a lower-case drive letter",
     [](const std::string& f) {
       std::string uri = "file:/" + replaceAll(forwardSlashes(f), " ", "%20");
       uri[6] = static_cast<char>(uri[6] - 'A' + 'a');
       return uri;
     }},
};
#else
// folder is like /tmp/quillmere-unit-XXXXXX/my unit
const LocationForm kForms[] = {
    {"plain path", [](const std::string& f) { return f; }},
    {"plain path ending in a slash", [](const std::string& f) { return f + "/"; }},
    {"file:/// URI with an escaped space",
     [](const std::string& f) { return "file://" + replaceAll(f, " ", "%20"); }},
    {"file:/// URI ending in a slash, as FMPy passes it",
     [](const std::string& f) { return "file://" + replaceAll(f, " ", "%20") + "/"; }},
    {"file://localhost/ URI",
     [](const std::string& f) { return "file://localhost" + replaceAll(f, " ", "%20"); }},
    {"file:/ URI", [](const std::string& f) { return "file:" + replaceAll(f, " ", "%20"); }},
};
#endif

class LocationFormsTest : public FmiTest {};

TEST_F(LocationFormsTest, EveryFormReachesTheConfiguration) {
  const std::string folder = unitWithSpace(unit);
  for (const LocationForm& form : kForms) {
    const std::string location = form.location(folder);
    SCOPED_TRACE(std::string(form.behaviour) + ": " + location);
    testmaster::StdoutCapture console;
    fmiComponent c = f.fmiInstantiateSlave("unit", kUnitGuid, location.c_str(), "", 0.0, fmiFalse,
                                           fmiFalse, testmaster::callbacks(), fmiFalse);
    const std::string text = console.finish();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(text.find("tried to open and failed"), std::string::npos) << text;
    {
      testmaster::StdoutCapture quiet;
      ASSERT_EQ(f.fmiInitializeSlave(c, 0.0, fmiFalse, 0.0), fmiOK);
      // The full model with a light cooling load: all three modes meet it, mode 0 (3000 W)
      // at the lowest power.
      const fmiValueReference vr[] = {3, 4, 5, 6, 7, 16, 17, 18, 19};
      const fmiReal value[] = {30.0, 24.0, 40.0, 50.0, -1000.0, 0.0, 10.0, 1.0, 0.1};
      ASSERT_EQ(f.fmiSetReal(c, vr, 9, value), fmiOK);
      ASSERT_EQ(f.fmiDoStep(c, 0.0, 60.0, fmiTrue), fmiOK);
    }
    EXPECT_EQ(getReal(c, 14), 0.0) << "FMUmode";
    release(c);
  }
}

}  // namespace
