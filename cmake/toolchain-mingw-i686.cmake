# Cross build for 32-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-i686-posix),
# the test executables run under Wine (Debian: wine, wine32:i386).
#
#   cmake --preset windows-i686      (or -DCMAKE_TOOLCHAIN_FILE=<this file>)
#
# The -posix compilers are the ones with std::thread and std::mutex (GoogleTest
# and a threaded host need them); Debian's unsuffixed i686-w64-mingw32-g++ is the
# win32-threads variant, whose GCC 12 has neither.
set(CMAKE_SYSTEM_NAME Windows)
# "x86" makes the library's floating-point flags select SSE2 doubles
# (-msse2 -mfpmath=sse) instead of GCC's default x87 extended precision.
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QUORVANE_MINGW_TRIPLET i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${QUORVANE_MINGW_TRIPLET}-gcc-posix ${QUORVANE_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QUORVANE_MINGW_TRIPLET}-g++-posix ${QUORVANE_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QUORVANE_MINGW_TRIPLET}-windres windres)
find_program(CMAKE_AR NAMES ${QUORVANE_MINGW_TRIPLET}-gcc-ar-posix ${QUORVANE_MINGW_TRIPLET}-ar)
find_program(CMAKE_RANLIB NAMES ${QUORVANE_MINGW_TRIPLET}-gcc-ranlib-posix ${QUORVANE_MINGW_TRIPLET}-ranlib)
find_program(QUORVANE_MINGW_OBJDUMP NAMES ${QUORVANE_MINGW_TRIPLET}-objdump)

# Look for headers, libraries and packages only in the target's sysroot, so the
# host's x86_64 GoogleTest (or anything else) is never picked up; programs are
# host programs.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every target in this build does its double arithmetic in SSE2 registers, like
# the 64-bit build: the library sets these flags on itself regardless, and with
# them here the tests' reference values and the hosts' own arithmetic round to
# double after every operation too, rather than to x87 extended precision.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Executables carry libgcc, libstdc++ and winpthread inside them, so nothing but
# the system's DLLs (and Quorvane.dll) has to be found at run time, and no link
# time in their PE headers, so that a build is the same file every time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# CTest and try_run start the .exe files through Wine, with a prefix of the
# build's own (prepared once by `wineboot --init`, since a first start in a new
# prefix takes longer than a test should), Wine's diagnostics off, and the
# build directory on the DLL search path so Quorvane.dll is found by name.
if(NOT DEFINED QUORVANE_WINEPREFIX)
  set(QUORVANE_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix the tests run in")
endif()
find_program(QUORVANE_WINE NAMES wine wine-stable)
if(QUORVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env "WINEPREFIX=${QUORVANE_WINEPREFIX}" WINEDEBUG=-all "WINEPATH=Z:${CMAKE_BINARY_DIR}"
      ${QUORVANE_WINE})
endif()
