# Checks the dynamic symbol table of the built library: exactly the FMI functions of its export
# list (the 25 of fmi/exports.map; the 34 of fmi/fmi2/exports.map, the 75 of
# fmi/fmi3/exports.map, with EXPECTED_COUNT) are defined there, and (unless sanitized) the library needs neither libstdc++
# nor libgcc_s, so that it loads into a master whatever C++ runtime that master has. With
# NEWEST_GLIBC, no symbol version of glibc newer than that one may be needed either, and the
# functions named in FROM_LIBC (such as exp,log) must be taken from the C library rather than
# carried inside.
# Run as: cmake -DLIBRARY=<Quillmere.so> -DNM=<nm> -DREADELF=<readelf> -DSANITIZED=<ON|OFF>
#               -DEXPORTS_MAP=<fmi/exports.map> [-DEXPECTED_COUNT=25] [-DNEWEST_GLIBC=2.17]
#               [-DFROM_LIBC=exp,log]
#               -P CheckExports.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../fmi/ExportList.cmake)
quillmere_read_exports(${EXPORTS_MAP} expected)
if(NOT EXPECTED_COUNT)
  set(EXPECTED_COUNT 25)
endif()
list(LENGTH expected expectedCount)
if(NOT expectedCount EQUAL EXPECTED_COUNT)
  message(FATAL_ERROR "${EXPORTS_MAP} lists ${expectedCount} names, not the ${EXPECTED_COUNT} FMI functions")
endif()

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
  message(FATAL_ERROR "dynamic symbols differ from the ${EXPECTED_COUNT} FMI functions\n"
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
if(NEWEST_GLIBC)
  execute_process(COMMAND ${READELF} --version-info --wide ${LIBRARY}
                  OUTPUT_VARIABLE versions RESULT_VARIABLE readelfResult)
  if(NOT readelfResult EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" needed "${versions}")
  set(newest 0)
  foreach(entry IN LISTS needed)
    string(REPLACE "Name: GLIBC_" "" version "${entry}")
    if(version VERSION_GREATER newest)
      set(newest ${version})
    endif()
  endforeach()
  if(newest VERSION_GREATER NEWEST_GLIBC)
    message(FATAL_ERROR "the library needs GLIBC_${newest}, newer than GLIBC_${NEWEST_GLIBC}:\n${versions}")
  endif()
  string(REGEX MATCHALL "NEEDED[^\n]*" libraries "${dynamic}")
  message(STATUS "newest glibc version needed: GLIBC_${newest}; ${libraries}")
endif()
string(REPLACE "," ";" fromLibc "${FROM_LIBC}")
foreach(function IN LISTS fromLibc)
  execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined)
  if(NOT undefined MATCHES "U ${function}@")
    message(FATAL_ERROR "${function} is not taken from the C library:\n${undefined}")
  endif()
endforeach()
message(STATUS "exports: the ${EXPECTED_COUNT} FMI functions, nothing else")
