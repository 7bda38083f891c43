# Cross-building for 32-bit Windows with Debian's MinGW-w64 compilers
# (scripts/install-deps --windows), their POSIX-threads variants, which give
# the C++ standard library its threads:
#
#   cmake -S . -B build-windows/... -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
#         -DCMAKE_PREFIX_PATH=<prefix>
#
# where <prefix> holds libraries built for Windows, such as the picture
# libraries that scripts/cross-deps-windows builds. Headers, libraries and
# packages are looked for only there and in the compilers' own folder, never
# among the build machine's; programs (nasm, for one) are the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# Floating point in SSE2 registers, as on x86-64, rather than in the x87's
# 80-bit ones: what is computed in floating point (the default pictures'
# drawing, say) then comes out to the bit as on Linux. Every x86 processor
# Windows 8 and later run on has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

list(APPEND CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is linked statically, the C++ runtime and its threads
# included, so that it needs no DLL beyond Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
