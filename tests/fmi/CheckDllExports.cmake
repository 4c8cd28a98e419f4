# Checks the export and import tables of the Windows DLL: exactly the FMI functions of its
# export list (fmi/exports.map, fmi/fmi2/exports.map or fmi/fmi3/exports.map) are exported by name, and every DLL it imports from is one that Windows itself
# provides (no libstdc++, libgcc or libwinpthread DLL has to stand beside it).
# Run as: cmake -DLIBRARY=<Quillmere.dll> -DOBJDUMP=<x86_64-w64-mingw32-objdump>
#               -DEXPORTS_MAP=<fmi/exports.map> -P CheckDllExports.cmake

# The system DLLs the unit may import from: the kernel and the C runtime that every Windows
# since XP carries.
set(systemDlls KERNEL32.dll msvcrt.dll)

include(${CMAKE_CURRENT_LIST_DIR}/../../fmi/ExportList.cmake)
quillmere_read_exports(${EXPORTS_MAP} expected)

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE tables RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()

# The name pointer table: "\t[   0] Quillmere_fmiCancelStep" under "[Ordinal/Name Pointer] Table".
string(FIND "${tables}" "[Ordinal/Name Pointer] Table" at)
if(at LESS 0)
  message(FATAL_ERROR "${LIBRARY} has no export name table")
endif()
string(SUBSTRING "${tables}" ${at} -1 exportPart)
string(FIND "${exportPart}" "\n\n" end)  # the table ends at the first empty line
string(SUBSTRING "${exportPart}" 0 ${end} exportPart)
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${exportPart}")
set(exported)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
  string(STRIP "${name}" name)
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exported})
  message(FATAL_ERROR "DLL exports differ from the FMI functions of ${EXPORTS_MAP}\nextra: ${extra}\nmissing: ${missing}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${tables}")
set(importedDlls)
foreach(entry IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${entry}")
  string(STRIP "${dll}" dll)
  list(APPEND importedDlls ${dll})
  list(FIND systemDlls ${dll} known)
  if(known LESS 0)
    message(FATAL_ERROR "the DLL imports from ${dll}, which is not a Windows system DLL")
  endif()
endforeach()
list(LENGTH expected expectedCount)
message(STATUS "DLL exports: the ${expectedCount} FMI functions, nothing else; imports from: ${importedDlls}")
