# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Programs are linked with a static runtime, so they need no DLL beyond the
# system's own, and run under Wine, which is also how CTest starts them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNO_MINGW_PREFIX}-windres)
set(CMAKE_AR ${TARNO_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TARNO_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TARNO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libgcc, libstdc++ or winpthread DLLs beside the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs (and test discovery) run under Wine. The 64-bit loader is
# called directly: Debian's `wine` front script looks for a 32-bit Wine first
# and complains when there is none.
find_program(TARNO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TARNO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNO_WINE})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
