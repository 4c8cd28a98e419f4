/* A small co-simulation master for timing, in C: it loads a built Quillmere.so with dlopen and
   reads the GUID and the value references from the unit's modelDescription.xml, as any FMI 1.0
   master does, then runs a year at 1-minute steps (525 600 steps) of the full model with a
   synthetic weather and load, timed as a whole from instantiation to the freed instance. With
   no library named it runs the product library (fast selection) and the benchmark's
   plain-selection library one after the other, and checks that every output of every step had
   the same bits in both (a hash over them).

     quillmere_year_master [--steps N] [library.so ...]

   With --replay it runs recorded inputs instead (bench/year_speed.py records those of a
   quillmere-run year): INPUTS holds, per step, the nine inputs as doubles in the order of
   kReplayInputs below; each step sets all nine, steps by --step-size seconds (default 300) and
   gets the eight outputs, which --outputs OUT writes as doubles in the order of kOutputs, so
   that they can be compared bit for bit with the run's.

     quillmere_year_master --replay INPUTS [--step-size S] [--outputs OUT] [library.so]

   The unit's console text goes to standard output (send it to /dev/null); the figures go to
   standard error. Exit code 0 when the runs agree, 1 when they differ, 2 on bad input. */

#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "fmi/fmiFunctions.h"

static const double kPi = 3.14159265358979323846;
static const double kStepSeconds = 60.0;
#define STEPS_PER_YEAR (365L * 24 * 60)

/* The model description: its text, the GUID, value references by name. */
static char* readFile(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  fseek(file, 0, SEEK_END);
  const long size = ftell(file);
  fseek(file, 0, SEEK_SET);
  char* text = size >= 0 ? malloc((size_t)size + 1) : NULL;
  if (text != NULL) {
    const size_t got = fread(text, 1, (size_t)size, file);
    text[got] = '\0';
  }
  fclose(file);
  return text;
}

/* Copies the value of attribute name="..." that follows from into out; 0 if there is none. */
static int attributeAfter(const char* from, const char* name, char* out, size_t outSize) {
  char key[64];
  snprintf(key, sizeof key, " %s=\"", name);
  const char* start = strstr(from, key);
  if (start == NULL) return 0;
  start += strlen(key);
  const char* end = strchr(start, '"');
  if (end == NULL || (size_t)(end - start) >= outSize) return 0;
  memcpy(out, start, (size_t)(end - start));
  out[end - start] = '\0';
  return 1;
}

static int valueReference(const char* description, const char* variable, fmiValueReference* vr) {
  char key[96];
  snprintf(key, sizeof key, "<ScalarVariable name=\"%s\"", variable);
  const char* element = strstr(description, key);
  char number[32];
  if (element == NULL || !attributeAfter(element, "valueReference", number, sizeof number)) {
    fprintf(stderr, "%s: no variable %s\n", QUILLMERE_MODEL_DESCRIPTION, variable);
    return 0;
  }
  *vr = (fmiValueReference)strtoul(number, NULL, 10);
  return 1;
}

typedef struct {
  char guid[128];
  fmiValueReference
      sizing[4]; /* SimplifiedModelSwitch, SizingMethod, SystemSize, MinVentilationAir */
  fmiValueReference inputs[5]; /* outdoor temperature and humidity, return ditto, load */
  fmiValueReference outputs[8];
  fmiValueReference replayInputs[9];
} Variables;

#define REPLAY_INPUTS 9
static const char* const kReplayInputs[REPLAY_INPUTS] = {
    "OutdoorAirTemp",  "ReturnAirTemp", "OutdoorAirRelHum",
    "ReturnAirRelHum", "SensibleLoad",  "SimplifiedModelSwitch",
    "SystemSize",      "SizingMethod",  "MinVentilationAir"};
static const char* const kOutputs[8] = {"QSensible",     "QLatent",           "SupplyAirMassFlow",
                                        "SupplyAirTemp", "SupplyAirRelHum",   "VentilationAir",
                                        "FMUmode",       "ElectricalPowerUse"};

static int readVariables(Variables* v) {
  char* text = readFile(QUILLMERE_MODEL_DESCRIPTION);
  if (text == NULL) {
    fprintf(stderr, "cannot read %s\n", QUILLMERE_MODEL_DESCRIPTION);
    return 0;
  }
  static const char* const sizing[] = {"SimplifiedModelSwitch", "SizingMethod", "SystemSize",
                                       "MinVentilationAir"};
  static const char* const inputs[] = {"OutdoorAirTemp", "OutdoorAirRelHum", "ReturnAirTemp",
                                       "ReturnAirRelHum", "SensibleLoad"};
  int ok = attributeAfter(text, "guid", v->guid, sizeof v->guid);
  for (int i = 0; ok && i < 4; ++i) ok = valueReference(text, sizing[i], &v->sizing[i]);
  for (int i = 0; ok && i < 5; ++i) ok = valueReference(text, inputs[i], &v->inputs[i]);
  for (int i = 0; ok && i < 8; ++i) ok = valueReference(text, kOutputs[i], &v->outputs[i]);
  for (int i = 0; ok && i < REPLAY_INPUTS; ++i)
    ok = valueReference(text, kReplayInputs[i], &v->replayInputs[i]);
  free(text);
  return ok;
}

static void logger(fmiComponent c, fmiString instance, fmiStatus status, fmiString category,
                   fmiString message, ...) {
  (void)c, (void)instance, (void)status, (void)category, (void)message;
}

typedef struct {
  fmiInstantiateSlaveFunction* instantiate;
  fmiInitializeSlaveFunction* initialize;
  fmiSetRealFunction* setReal;
  fmiGetRealFunction* getReal;
  fmiDoStepFunction* doStep;
  fmiTerminateSlaveFunction* terminate;
  fmiFreeSlaveInstanceFunction* freeInstance;
} Slave;

static void* find(void* handle, const char* name) {
  char symbol[64];
  snprintf(symbol, sizeof symbol, "Quillmere_%s", name);
  void* function = dlsym(handle, symbol);
  if (function == NULL) fprintf(stderr, "%s is not exported\n", symbol);
  return function;
}

static int load(const char* path, Slave* s) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 0;
  }
  /* Function pointers from dlsym, as POSIX allows. */
  *(void**)&s->instantiate = find(handle, "fmiInstantiateSlave");
  *(void**)&s->initialize = find(handle, "fmiInitializeSlave");
  *(void**)&s->setReal = find(handle, "fmiSetReal");
  *(void**)&s->getReal = find(handle, "fmiGetReal");
  *(void**)&s->doStep = find(handle, "fmiDoStep");
  *(void**)&s->terminate = find(handle, "fmiTerminateSlave");
  *(void**)&s->freeInstance = find(handle, "fmiFreeSlaveInstance");
  return s->instantiate && s->initialize && s->setReal && s->getReal && s->doStep && s->terminate &&
         s->freeInstance;
}

/* Outdoor air over a year: a seasonal swing peaking in mid-July and a daily one peaking at
   15 h; drier air in the afternoon. The zone asks for cooling above 18 degrees C outdoors,
   more with the occupants' gains between 7 h and 19 h. */
static void weatherAt(long step, fmiReal values[5]) {
  const double day = (double)step / 1440.0;
  const double hour = fmod((double)step / 60.0, 24.0);
  const double daily = sin(2 * kPi * (hour - 9.0) / 24.0);
  const double outdoorTemp = 15.0 + 10.0 * sin(2 * kPi * (day - 105.0) / 365.0) + 6.0 * daily;
  const double gains = hour >= 7.0 && hour < 19.0 ? 10000.0 : 0.0;
  values[0] = outdoorTemp;
  values[1] = 60.0 - 25.0 * daily;
  values[2] = 24.0;
  values[3] = 45.0;
  values[4] = outdoorTemp > 18.0 ? -(3000.0 * (outdoorTemp - 18.0) + gains) : 0.0;
}

static void hashInto(uint64_t* hash, double value) {
  unsigned char bytes[sizeof value];
  memcpy(bytes, &value, sizeof value);
  for (size_t i = 0; i < sizeof value; ++i) *hash = (*hash ^ bytes[i]) * 1099511628211ull;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

/* Runs the year; returns the wall time in seconds, or a negative number if the slave could
   not be instantiated. */
static double runYear(const Slave* s, const Variables* v, long steps, uint64_t* hash) {
  const fmiCallbackFunctions callbacks = {logger, calloc, free, NULL};
  const double start = now();
  fmiComponent c =
      s->instantiate("year", v->guid, QUILLMERE_UNIT_LOCATION, "application/x-fmu-sharedlibrary",
                     0.0, fmiFalse, fmiFalse, callbacks, fmiFalse);
  if (c == NULL) return -1.0;
  s->initialize(c, 0.0, fmiTrue, (double)steps * kStepSeconds);
  const fmiReal sizing[4] = {0.0, 1.0, 7.0, 0.1};
  s->setReal(c, v->sizing, 4, sizing);
  *hash = 1469598103934665603ull; /* FNV-1a over the outputs' bits */
  for (long step = 0; step < steps; ++step) {
    fmiReal in[5], out[8];
    weatherAt(step, in);
    s->setReal(c, v->inputs, 5, in);
    s->doStep(c, (double)step * kStepSeconds, kStepSeconds, fmiTrue);
    s->getReal(c, v->outputs, 8, out);
    for (int i = 0; i < 8; ++i) hashInto(hash, out[i]);
  }
  s->terminate(c);
  s->freeInstance(c);
  return now() - start;
}

/* Recorded inputs: the file's doubles, REPLAY_INPUTS per step. */
static double* readReplay(const char* path, long* steps) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) {
    fprintf(stderr, "cannot read %s\n", path);
    return NULL;
  }
  fseek(file, 0, SEEK_END);
  const long size = ftell(file);
  fseek(file, 0, SEEK_SET);
  const long perStep = (long)(REPLAY_INPUTS * sizeof(double));
  double* values = size > 0 && size % perStep == 0 ? malloc((size_t)size) : NULL;
  if (values == NULL || fread(values, 1, (size_t)size, file) != (size_t)size) {
    fprintf(stderr, "%s: not a whole number of steps of %d doubles\n", path, REPLAY_INPUTS);
    free(values);
    values = NULL;
  }
  fclose(file);
  *steps = size / perStep;
  return values;
}

/* Runs the recorded steps; returns the wall time from instantiation to the freed instance in
   seconds (negative if the slave could not be instantiated), the outputs in out. */
static double replay(const Slave* s, const Variables* v, const double* in, long steps,
                     double stepSize, double* out) {
  const fmiCallbackFunctions callbacks = {logger, calloc, free, NULL};
  const double start = now();
  fmiComponent c =
      s->instantiate("replay", v->guid, QUILLMERE_UNIT_LOCATION, "application/x-fmu-sharedlibrary",
                     0.0, fmiFalse, fmiFalse, callbacks, fmiFalse);
  if (c == NULL) return -1.0;
  s->initialize(c, 0.0, fmiTrue, (double)steps * stepSize);
  for (long step = 0; step < steps; ++step) {
    s->setReal(c, v->replayInputs, REPLAY_INPUTS, in + step * REPLAY_INPUTS);
    s->doStep(c, (double)step * stepSize, stepSize, fmiTrue);
    s->getReal(c, v->outputs, 8, out + step * 8);
  }
  s->terminate(c);
  s->freeInstance(c);
  return now() - start;
}

static int replayMain(const char* inputs, const char* outputs, double stepSize,
                      const char* library) {
  Variables variables;
  if (!readVariables(&variables)) return 2;
  long steps = 0;
  double* in = readReplay(inputs, &steps);
  double* out = in != NULL ? malloc((size_t)steps * 8 * sizeof(double)) : NULL;
  Slave slave;
  if (out == NULL || !load(library, &slave)) {
    free(in);
    free(out);
    return 2;
  }
  const double seconds = replay(&slave, &variables, in, steps, stepSize, out);
  int status = 0;
  if (seconds < 0) {
    fprintf(stderr, "%s: instantiation failed\n", library);
    status = 2;
  } else {
    fprintf(stderr, "%s: replayed %ld steps in %.3f s (%.2f us per step)\n", library, steps,
            seconds, 1e6 * seconds / (double)steps);
    FILE* file = outputs != NULL ? fopen(outputs, "wb") : NULL;
    if (outputs != NULL &&
        (file == NULL || fwrite(out, sizeof(double) * 8, (size_t)steps, file) != (size_t)steps)) {
      fprintf(stderr, "cannot write %s\n", outputs);
      status = 2;
    }
    if (file != NULL && fclose(file) != 0) status = 2;
  }
  free(in);
  free(out);
  return status;
}

int main(int argc, char** argv) {
  long steps = STEPS_PER_YEAR;
  const char* replayInputs = NULL;
  const char* replayOutputs = NULL;
  double stepSize = 300.0;
  const char* libraries[16];
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
      char* end = NULL;
      steps = strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || steps <= 0) {
        fprintf(stderr, "--steps needs a positive whole number, not %s\n", argv[i]);
        return 2;
      }
    } else if (strcmp(argv[i], "--replay") == 0 && i + 1 < argc) {
      replayInputs = argv[++i];
    } else if (strcmp(argv[i], "--outputs") == 0 && i + 1 < argc) {
      replayOutputs = argv[++i];
    } else if (strcmp(argv[i], "--step-size") == 0 && i + 1 < argc) {
      char* end = NULL;
      stepSize = strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !(stepSize > 0.0)) {
        fprintf(stderr, "--step-size needs a positive number of seconds, not %s\n", argv[i]);
        return 2;
      }
    } else if (argv[i][0] == '-') {
      fprintf(stderr,
              "usage: %s [--steps N (default %ld)] [library.so ...]\n"
              "       %s --replay INPUTS [--step-size S (default 300)] [--outputs OUT] "
              "[library.so]\n"
              "default libraries: %s %s\n",
              argv[0], STEPS_PER_YEAR, argv[0], QUILLMERE_FAST_LIBRARY, QUILLMERE_PLAIN_LIBRARY);
      return strcmp(argv[i], "--help") == 0 ? 0 : 2;
    } else if (count < 16) {
      libraries[count++] = argv[i];
    }
  }
  if (replayInputs != NULL) {
    return replayMain(replayInputs, replayOutputs, stepSize,
                      count > 0 ? libraries[0] : QUILLMERE_FAST_LIBRARY);
  }
  if (count == 0) {
    libraries[count++] = QUILLMERE_FAST_LIBRARY;
    libraries[count++] = QUILLMERE_PLAIN_LIBRARY;
  }

  Variables variables;
  if (!readVariables(&variables)) return 2;
  double seconds[16];
  uint64_t hashes[16] = {0};
  for (int i = 0; i < count; ++i) {
    Slave slave;
    if (!load(libraries[i], &slave)) return 2;
    seconds[i] = runYear(&slave, &variables, steps, &hashes[i]);
    if (seconds[i] < 0) {
      fprintf(stderr, "%s: instantiation failed\n", libraries[i]);
      return 2;
    }
    fprintf(stderr, "%s: %ld steps in %.3f s (%.2f us per step), output hash %016llx\n",
            libraries[i], steps, seconds[i], 1e6 * seconds[i] / (double)steps,
            (unsigned long long)hashes[i]);
  }
  for (int i = 1; i < count; ++i) {
    if (hashes[i] != hashes[0]) {
      fprintf(stderr, "the libraries' outputs differ\n");
      return 1;
    }
  }
  if (count == 2) fprintf(stderr, "ratio of wall times: %.2f\n", seconds[1] / seconds[0]);
  return 0;
}
