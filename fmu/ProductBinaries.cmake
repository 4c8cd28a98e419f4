# The FMU's product libraries, each from a sub-build of this same source tree with its own
# toolchain, rebuilt (incrementally) on every build of this one:
#  - linux64 (QUILLMERE_ZIG set): zig for x86_64-linux-gnu.2.17, the library and the
#    configuration checker the wheel carries (linux64/quillmere-check, its C++ runtime linked
#    in as the library's is);
#  - win64 (QUILLMERE_WIN64): MinGW-w64, the DLL and, when tests are on, the Windows test
#    master's tests and table runner, which tests/fmi/WindowsTests.cmake runs under Wine.
# Sets QUILLMERE_LINUX64_LIBRARY, QUILLMERE_LINUX64_CHECKER and QUILLMERE_WIN64_LIBRARY (empty
# when not built), the FMI 2.0 and 3.0 libraries beside them as QUILLMERE_LINUX64_LIBRARY_FMI2
# (_FMI3) and QUILLMERE_WIN64_LIBRARY_FMI2 (_FMI3), and the targets the FMUs depend on in
# QUILLMERE_PRODUCT_TARGETS.
include(ExternalProject)

set(QUILLMERE_PRODUCT_TARGETS)
# Symbols are no use to a user of the FMU: the product libraries are stripped.
set(productArgs -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_FMU=OFF -DQUILLMERE_WERROR=${QUILLMERE_WERROR}
                -DCMAKE_SHARED_LINKER_FLAGS_RELEASE=-s)

if(QUILLMERE_ZIG)
  set(QUILLMERE_LINUX64_BUILD ${PROJECT_BINARY_DIR}/linux64)
  set(QUILLMERE_LINUX64_LIBRARY ${QUILLMERE_LINUX64_BUILD}/fmi/Quillmere.so)
  set(QUILLMERE_LINUX64_CHECKER ${QUILLMERE_LINUX64_BUILD}/quillmere-check)
  set(QUILLMERE_LINUX64_LIBRARY_FMI2 ${QUILLMERE_LINUX64_BUILD}/fmi/fmi2/Quillmere.so)
  set(QUILLMERE_LINUX64_LIBRARY_FMI3 ${QUILLMERE_LINUX64_BUILD}/fmi/fmi3/Quillmere.so)
  ExternalProject_Add(quillmere_linux64
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${QUILLMERE_LINUX64_BUILD}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS ${productArgs} -DQUILLMERE_TESTS=OFF -DQUILLMERE_CHECKER=ON
               -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s
               -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/toolchains/zig-x86_64-linux-gnu.2.17.cmake
               -DQUILLMERE_ZIG=${QUILLMERE_ZIG}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${QUILLMERE_LINUX64_BUILD}
                  --target Quillmere Quillmere_fmi2 Quillmere_fmi3 quillmere_check
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${QUILLMERE_LINUX64_LIBRARY} ${QUILLMERE_LINUX64_LIBRARY_FMI2}
                     ${QUILLMERE_LINUX64_LIBRARY_FMI3} ${QUILLMERE_LINUX64_CHECKER})
  list(APPEND QUILLMERE_PRODUCT_TARGETS quillmere_linux64)
else()
  set(QUILLMERE_LINUX64_LIBRARY "")
  set(QUILLMERE_LINUX64_LIBRARY_FMI2 "")
  set(QUILLMERE_LINUX64_LIBRARY_FMI3 "")
  set(QUILLMERE_LINUX64_CHECKER "")
endif()

if(QUILLMERE_WIN64)
  set(QUILLMERE_WIN64_BUILD ${PROJECT_BINARY_DIR}/win64)
  set(QUILLMERE_WIN64_LIBRARY ${QUILLMERE_WIN64_BUILD}/fmi/Quillmere.dll)
  set(QUILLMERE_WIN64_LIBRARY_FMI2 ${QUILLMERE_WIN64_BUILD}/fmi/fmi2/Quillmere.dll)
  set(QUILLMERE_WIN64_LIBRARY_FMI3 ${QUILLMERE_WIN64_BUILD}/fmi/fmi3/Quillmere.dll)
  set(win64Tests OFF)
  if(QUILLMERE_TESTS AND NOT QUILLMERE_SANITIZE)
    set(win64Tests ON)
  endif()
  ExternalProject_Add(quillmere_win64
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${QUILLMERE_WIN64_BUILD}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS ${productArgs} -DQUILLMERE_TESTS=${win64Tests}
               -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/toolchains/mingw-w64-x86_64.cmake
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${QUILLMERE_WIN64_LIBRARY} ${QUILLMERE_WIN64_LIBRARY_FMI2}
                     ${QUILLMERE_WIN64_LIBRARY_FMI3})
  list(APPEND QUILLMERE_PRODUCT_TARGETS quillmere_win64)
else()
  set(QUILLMERE_WIN64_LIBRARY "")
  set(QUILLMERE_WIN64_LIBRARY_FMI2 "")
  set(QUILLMERE_WIN64_LIBRARY_FMI3 "")
endif()
