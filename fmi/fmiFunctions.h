#ifndef QUILLMERE_FMI_FUNCTIONS_H
#define QUILLMERE_FMI_FUNCTIONS_H
/* The FMI 1.0 co-simulation interface of the unit: status codes, the master's callback
   record, the event information and the 25 functions. Every function is exported under the
   model identifier, Quillmere_<FMI name>. The function types (<name>Function) are declared
   once here and serve both the slave's declarations and a master's dlsym look-ups. */

#include <stddef.h>

#include "fmi/fmiPlatformTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define fmiVersion "1.0"

typedef enum { fmiOK, fmiWarning, fmiDiscard, fmiError, fmiFatal, fmiPending } fmiStatus;

/* A master may pass any integer as a status kind. In C++ the type is given int as its
   underlying type, so that every int is a value of it (as it is in C) and the slave can read
   an unknown kind as a number without undefined behaviour; the layout is that of the C enum. */
#ifdef __cplusplus
#define QUILLMERE_STATUS_KIND_BASE : int
#else
#define QUILLMERE_STATUS_KIND_BASE
#endif
typedef enum QUILLMERE_STATUS_KIND_BASE {
  fmiDoStepStatus,
  fmiPendingStatus,
  fmiLastSuccessfulTime
} fmiStatusKind;
#undef QUILLMERE_STATUS_KIND_BASE

typedef void (*fmiCallbackLogger)(fmiComponent c, fmiString instanceName, fmiStatus status,
                                  fmiString category, fmiString message, ...);
typedef void* (*fmiCallbackAllocateMemory)(size_t nobj, size_t size);
typedef void (*fmiCallbackFreeMemory)(void* obj);
typedef void (*fmiStepFinished)(fmiComponent c, fmiStatus status);

typedef struct {
  fmiCallbackLogger logger;
  fmiCallbackAllocateMemory allocateMemory;
  fmiCallbackFreeMemory freeMemory;
  fmiStepFinished stepFinished;
} fmiCallbackFunctions;

typedef struct {
  fmiBoolean iterationConverged;
  fmiBoolean stateValueReferencesChanged;
  fmiBoolean stateValuesChanged;
  fmiBoolean terminateSimulation;
  fmiBoolean upcomingTimeEvent;
  fmiReal nextEventTime;
} fmiEventInfo;

/* Library description */
typedef const char* fmiGetTypesPlatformFunction(void);
typedef const char* fmiGetVersionFunction(void);
typedef fmiStatus fmiSetDebugLoggingFunction(fmiComponent c, fmiBoolean loggingOn);

/* Variable access */
typedef fmiStatus fmiSetRealFunction(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                     const fmiReal value[]);
typedef fmiStatus fmiSetIntegerFunction(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                        const fmiInteger value[]);
typedef fmiStatus fmiSetBooleanFunction(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                        const fmiBoolean value[]);
typedef fmiStatus fmiSetStringFunction(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                       const fmiString value[]);
typedef fmiStatus fmiGetRealFunction(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                     fmiReal value[]);
typedef fmiStatus fmiGetIntegerFunction(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                        fmiInteger value[]);
typedef fmiStatus fmiGetBooleanFunction(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                        fmiBoolean value[]);
typedef fmiStatus fmiGetStringFunction(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                       fmiString value[]);

/* Lifecycle */
typedef fmiComponent fmiInstantiateSlaveFunction(fmiString instanceName, fmiString fmuGUID,
                                                 fmiString fmuLocation, fmiString mimeType,
                                                 fmiReal timeout, fmiBoolean visible,
                                                 fmiBoolean interactive,
                                                 fmiCallbackFunctions functions,
                                                 fmiBoolean loggingOn);
typedef fmiStatus fmiInitializeSlaveFunction(fmiComponent c, fmiReal tStart,
                                             fmiBoolean StopTimeDefined, fmiReal tStop);
typedef fmiStatus fmiTerminateSlaveFunction(fmiComponent c);
typedef fmiStatus fmiResetSlaveFunction(fmiComponent c);
typedef void fmiFreeSlaveInstanceFunction(fmiComponent c);

/* Communication step, input and output derivatives, status queries */
typedef fmiStatus fmiSetRealInputDerivativesFunction(fmiComponent c, const fmiValueReference vr[],
                                                     size_t nvr, const fmiInteger order[],
                                                     const fmiReal value[]);
typedef fmiStatus fmiGetRealOutputDerivativesFunction(fmiComponent c, const fmiValueReference vr[],
                                                      size_t nvr, const fmiInteger order[],
                                                      fmiReal value[]);
typedef fmiStatus fmiCancelStepFunction(fmiComponent c);
typedef fmiStatus fmiDoStepFunction(fmiComponent c, fmiReal currentCommunicationPoint,
                                    fmiReal communicationStepSize, fmiBoolean newStep);
typedef fmiStatus fmiGetStatusFunction(fmiComponent c, const fmiStatusKind s, fmiStatus* value);
typedef fmiStatus fmiGetRealStatusFunction(fmiComponent c, const fmiStatusKind s, fmiReal* value);
typedef fmiStatus fmiGetIntegerStatusFunction(fmiComponent c, const fmiStatusKind s,
                                              fmiInteger* value);
typedef fmiStatus fmiGetBooleanStatusFunction(fmiComponent c, const fmiStatusKind s,
                                              fmiBoolean* value);
typedef fmiStatus fmiGetStringStatusFunction(fmiComponent c, const fmiStatusKind s,
                                             fmiString* value);

/* The exported names. Only these 25 symbols leave the library (see exports.map). On Windows
   the module-definition file generated from exports.map exports them, and GCC there knows no
   symbol visibility. */
#ifdef _WIN32
#define QUILLMERE_EXPORT
#else
#define QUILLMERE_EXPORT __attribute__((visibility("default")))
#endif

QUILLMERE_EXPORT fmiGetTypesPlatformFunction Quillmere_fmiGetTypesPlatform;
QUILLMERE_EXPORT fmiGetVersionFunction Quillmere_fmiGetVersion;
QUILLMERE_EXPORT fmiSetDebugLoggingFunction Quillmere_fmiSetDebugLogging;
QUILLMERE_EXPORT fmiSetRealFunction Quillmere_fmiSetReal;
QUILLMERE_EXPORT fmiSetIntegerFunction Quillmere_fmiSetInteger;
QUILLMERE_EXPORT fmiSetBooleanFunction Quillmere_fmiSetBoolean;
QUILLMERE_EXPORT fmiSetStringFunction Quillmere_fmiSetString;
QUILLMERE_EXPORT fmiGetRealFunction Quillmere_fmiGetReal;
QUILLMERE_EXPORT fmiGetIntegerFunction Quillmere_fmiGetInteger;
QUILLMERE_EXPORT fmiGetBooleanFunction Quillmere_fmiGetBoolean;
QUILLMERE_EXPORT fmiGetStringFunction Quillmere_fmiGetString;
QUILLMERE_EXPORT fmiInstantiateSlaveFunction Quillmere_fmiInstantiateSlave;
QUILLMERE_EXPORT fmiInitializeSlaveFunction Quillmere_fmiInitializeSlave;
QUILLMERE_EXPORT fmiTerminateSlaveFunction Quillmere_fmiTerminateSlave;
QUILLMERE_EXPORT fmiResetSlaveFunction Quillmere_fmiResetSlave;
QUILLMERE_EXPORT fmiFreeSlaveInstanceFunction Quillmere_fmiFreeSlaveInstance;
QUILLMERE_EXPORT fmiSetRealInputDerivativesFunction Quillmere_fmiSetRealInputDerivatives;
QUILLMERE_EXPORT fmiGetRealOutputDerivativesFunction Quillmere_fmiGetRealOutputDerivatives;
QUILLMERE_EXPORT fmiCancelStepFunction Quillmere_fmiCancelStep;
QUILLMERE_EXPORT fmiDoStepFunction Quillmere_fmiDoStep;
QUILLMERE_EXPORT fmiGetStatusFunction Quillmere_fmiGetStatus;
QUILLMERE_EXPORT fmiGetRealStatusFunction Quillmere_fmiGetRealStatus;
QUILLMERE_EXPORT fmiGetIntegerStatusFunction Quillmere_fmiGetIntegerStatus;
QUILLMERE_EXPORT fmiGetBooleanStatusFunction Quillmere_fmiGetBooleanStatus;
QUILLMERE_EXPORT fmiGetStringStatusFunction Quillmere_fmiGetStringStatus;

#ifdef __cplusplus
}
#endif

#endif
