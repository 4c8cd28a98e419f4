# Checks the dynamic symbol table of the built library: exactly the 25 FMI functions are
# defined there, and (unless sanitized) the library needs neither libstdc++ nor libgcc_s, so
# that it loads into a master whatever C++ runtime that master has.
# Run as: cmake -DLIBRARY=<Quillmere.so> -DNM=<nm> -DREADELF=<readelf> -DSANITIZED=<ON|OFF> -P CheckExports.cmake
set(expected
  Quillmere_fmiCancelStep
  Quillmere_fmiDoStep
  Quillmere_fmiFreeSlaveInstance
  Quillmere_fmiGetBoolean
  Quillmere_fmiGetBooleanStatus
  Quillmere_fmiGetInteger
  Quillmere_fmiGetIntegerStatus
  Quillmere_fmiGetReal
  Quillmere_fmiGetRealOutputDerivatives
  Quillmere_fmiGetRealStatus
  Quillmere_fmiGetStatus
  Quillmere_fmiGetString
  Quillmere_fmiGetStringStatus
  Quillmere_fmiGetTypesPlatform
  Quillmere_fmiGetVersion
  Quillmere_fmiInitializeSlave
  Quillmere_fmiInstantiateSlave
  Quillmere_fmiResetSlave
  Quillmere_fmiSetBoolean
  Quillmere_fmiSetDebugLogging
  Quillmere_fmiSetInteger
  Quillmere_fmiSetReal
  Quillmere_fmiSetRealInputDerivatives
  Quillmere_fmiSetString
  Quillmere_fmiTerminateSlave)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE nmResult)
if(NOT nmResult EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" ";" lines "${symbols}")
set(exported)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; the version node of an anonymous version script (type A) is
  # not a symbol of ours.
  if(line MATCHES "^[0-9a-fA-F]* +([A-Za-z]) +(.+)$")
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND exported "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()
list(SORT exported)
list(SORT expected)

set(extra ${exported})
list(REMOVE_ITEM extra ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${exported})
if(extra OR missing)
  message(FATAL_ERROR "dynamic symbols differ from the 25 FMI functions\n"
                      "extra: ${extra}\nmissing: ${missing}")
endif()

if(NOT SANITIZED)
  execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE readelfResult)
  if(NOT readelfResult EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${LIBRARY}")
  endif()
  if(dynamic MATCHES "NEEDED[^\n]*(libstdc\\+\\+|libgcc_s)")
    message(FATAL_ERROR "the library needs a shared C++ runtime:\n${dynamic}")
  endif()
endif()
message(STATUS "exports: the 25 FMI functions, nothing else")
