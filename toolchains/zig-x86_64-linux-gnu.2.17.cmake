# linux64 for glibc 2.17 and later: zig's clang against glibc 2.17's symbol versions, with
# zig's C++ runtime (libc++) linked in statically. QUILLMERE_ZIG is the zig executable
# (toolchains/setup_zig.sh prints it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
if(NOT QUILLMERE_ZIG)
  message(FATAL_ERROR "QUILLMERE_ZIG must name the zig executable (toolchains/setup_zig.sh prints it)")
endif()
# zig's caches are this checkout's own (build/zig-global-cache, build/zig-local-cache) unless
# ZIG_GLOBAL_CACHE_DIR / ZIG_LOCAL_CACHE_DIR name others: zig's default global cache (~/.cache/zig)
# is shared by every build of a user, and first builds of several checkouts at once have
# deadlocked on its locks. The environment covers what runs while configuring (the compiler's
# identification, every try_compile); the launchers cover every compile and link of the build.
foreach(kind GLOBAL LOCAL)
  if(NOT QUILLMERE_ZIG_${kind}_CACHE)
    string(TOLOWER "${kind}" folder)
    if(DEFINED ENV{ZIG_${kind}_CACHE_DIR} AND NOT "$ENV{ZIG_${kind}_CACHE_DIR}" STREQUAL "")
      set(QUILLMERE_ZIG_${kind}_CACHE "$ENV{ZIG_${kind}_CACHE_DIR}")
    else()
      set(QUILLMERE_ZIG_${kind}_CACHE "${CMAKE_CURRENT_LIST_DIR}/../build/zig-${folder}-cache")
    endif()
  endif()
  get_filename_component(QUILLMERE_ZIG_${kind}_CACHE "${QUILLMERE_ZIG_${kind}_CACHE}" ABSOLUTE)
  set(ENV{ZIG_${kind}_CACHE_DIR} "${QUILLMERE_ZIG_${kind}_CACHE}")
endforeach()
set(zigCacheLauncher "${CMAKE_COMMAND}" -E env "ZIG_GLOBAL_CACHE_DIR=${QUILLMERE_ZIG_GLOBAL_CACHE}"
                     "ZIG_LOCAL_CACHE_DIR=${QUILLMERE_ZIG_LOCAL_CACHE}")
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER ${zigCacheLauncher})
  set(CMAKE_${lang}_LINKER_LAUNCHER ${zigCacheLauncher})
endforeach()
# try_compile runs this file again in its own project; hand the paths on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLMERE_ZIG QUILLMERE_ZIG_GLOBAL_CACHE
     QUILLMERE_ZIG_LOCAL_CACHE)
set(CMAKE_C_COMPILER "${QUILLMERE_ZIG}")
set(CMAKE_C_COMPILER_ARG1 "cc -target x86_64-linux-gnu.2.17")
set(CMAKE_CXX_COMPILER "${QUILLMERE_ZIG}")
set(CMAKE_CXX_COMPILER_ARG1 "c++ -target x86_64-linux-gnu.2.17")
# exp and log from glibc, not from zig's compiler_rt (see glibc-libm.h).
set(CMAKE_C_FLAGS_INIT "-include ${CMAKE_CURRENT_LIST_DIR}/glibc-libm.h")
set(CMAKE_CXX_FLAGS_INIT "-include ${CMAKE_CURRENT_LIST_DIR}/glibc-libm.h")
