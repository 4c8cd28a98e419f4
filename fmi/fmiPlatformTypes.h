#ifndef QUILLMERE_FMI_PLATFORM_TYPES_H
#define QUILLMERE_FMI_PLATFORM_TYPES_H
/* The FMI 1.0 basic types of the "standard32" platform, as every FMI 1.0 master expects
   them. Plain C so that a C master can include this header as well as the C++ slave. */

#define fmiPlatform "standard32"

typedef void* fmiComponent;
typedef unsigned int fmiValueReference;
typedef double fmiReal;
typedef int fmiInteger;
typedef char fmiBoolean;
typedef const char* fmiString;

#define fmiTrue ((fmiBoolean)1)
#define fmiFalse ((fmiBoolean)0)
#define fmiUndefinedValueReference ((fmiValueReference)(-1))

#endif
