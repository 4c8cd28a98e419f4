# linux64 for glibc 2.17 and later: zig's clang against glibc 2.17's symbol versions, with
# zig's C++ runtime (libc++) linked in statically. QUILLMERE_ZIG is the zig executable
# (toolchains/setup_zig.sh prints it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
if(NOT QUILLMERE_ZIG)
  message(FATAL_ERROR "QUILLMERE_ZIG must name the zig executable (toolchains/setup_zig.sh prints it)")
endif()
# try_compile runs this file again in its own project; hand the path on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLMERE_ZIG)
set(CMAKE_C_COMPILER "${QUILLMERE_ZIG}")
set(CMAKE_C_COMPILER_ARG1 "cc -target x86_64-linux-gnu.2.17")
set(CMAKE_CXX_COMPILER "${QUILLMERE_ZIG}")
set(CMAKE_CXX_COMPILER_ARG1 "c++ -target x86_64-linux-gnu.2.17")
# exp and log from glibc, not from zig's compiler_rt (see glibc-libm.h).
set(CMAKE_C_FLAGS_INIT "-include ${CMAKE_CURRENT_LIST_DIR}/glibc-libm.h")
set(CMAKE_CXX_FLAGS_INIT "-include ${CMAKE_CURRENT_LIST_DIR}/glibc-libm.h")
