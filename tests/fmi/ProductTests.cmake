# Tests of the FMU's product libraries from the sub-builds (fmu/ProductBinaries.cmake): the
# linux64 libraries' exports (FMI 1.0, 2.0 and 3.0) and the glibc versions they need; the win64
# DLLs' export and import tables, and the FMI-level tests of the Windows test master against the DLL under Wine.

if(QUILLMERE_LINUX64_LIBRARY)
  add_test(NAME linux64_product_exports
           COMMAND ${CMAKE_COMMAND} -DLIBRARY=${QUILLMERE_LINUX64_LIBRARY} -DNM=${QUILLMERE_NM}
                   -DREADELF=${QUILLMERE_READELF} -DSANITIZED=OFF -DNEWEST_GLIBC=2.17 -DFROM_LIBC=exp,log
                   -DEXPORTS_MAP=${PROJECT_SOURCE_DIR}/fmi/exports.map
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/CheckExports.cmake)
  add_test(NAME linux64_product_unload COMMAND fmi_unload_check ${QUILLMERE_LINUX64_LIBRARY})
  foreach(version_count 2:34 3:75)
    string(REPLACE ":" ";" pair ${version_count})
    list(GET pair 0 version)
    list(GET pair 1 count)
    add_test(NAME linux64_product_fmi${version}_exports
             COMMAND ${CMAKE_COMMAND} -DLIBRARY=${QUILLMERE_LINUX64_LIBRARY_FMI${version}}
                     -DNM=${QUILLMERE_NM} -DREADELF=${QUILLMERE_READELF} -DSANITIZED=OFF
                     -DNEWEST_GLIBC=2.17 -DFROM_LIBC=exp,log -DEXPECTED_COUNT=${count}
                     -DEXPORTS_MAP=${PROJECT_SOURCE_DIR}/fmi/fmi${version}/exports.map
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/CheckExports.cmake)
  endforeach()
endif()

if(QUILLMERE_WIN64_LIBRARY)
  find_program(QUILLMERE_MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
  add_test(NAME win64_exports
           COMMAND ${CMAKE_COMMAND} -DLIBRARY=${QUILLMERE_WIN64_LIBRARY}
                   -DOBJDUMP=${QUILLMERE_MINGW_OBJDUMP}
                   -DEXPORTS_MAP=${PROJECT_SOURCE_DIR}/fmi/exports.map
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/CheckDllExports.cmake)
  foreach(version 2 3)
    add_test(NAME win64_fmi${version}_exports
             COMMAND ${CMAKE_COMMAND} -DLIBRARY=${QUILLMERE_WIN64_LIBRARY_FMI${version}}
                     -DOBJDUMP=${QUILLMERE_MINGW_OBJDUMP}
                     -DEXPORTS_MAP=${PROJECT_SOURCE_DIR}/fmi/fmi${version}/exports.map
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/CheckDllExports.cmake)
  endforeach()

  # Under Wine when it is there: one Wine process per test program (a Wine start costs far
  # more than a test). The prefix is made once, before the programs run side by side.
  find_program(QUILLMERE_WINE NAMES wine64 wine)
  if(QUILLMERE_WINE AND QUILLMERE_TESTS)
    set(wine ${CMAKE_CURRENT_SOURCE_DIR}/run_under_wine.sh ${PROJECT_BINARY_DIR}/wine-prefix)
    add_test(NAME win64_wine_prefix COMMAND ${wine} wineboot --init)
    set_tests_properties(win64_wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
    add_test(NAME win64_test_fmi COMMAND ${wine} ${QUILLMERE_WIN64_BUILD}/tests/fmi/test_fmi.exe)
    set_tests_properties(win64_test_fmi PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600)
    # Quillmere.dll without a path: the DLL beside the program, where the build copied it.
    add_test(NAME win64_unload
             COMMAND ${wine} ${QUILLMERE_WIN64_BUILD}/tests/fmi/fmi_unload_check.exe Quillmere.dll)
    set_tests_properties(win64_unload PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
  endif()
endif()
