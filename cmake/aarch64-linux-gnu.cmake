# Cross-building for 64-bit ARM Linux (arm64: a Raspberry Pi 3 and later, and
# any other arm64 machine) with Debian's cross compilers
# (scripts/install-deps --arm64), on a sysroot of Debian 12's arm64 packages:
#
#   cmake -S . -B build-arm64/... -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DARM64_SYSROOT=<sysroot>
#
# where <sysroot> is a tree such as scripts/cross-deps-arm64 unpacks. Headers,
# libraries, CMake packages and pkg-config files are looked for only there;
# programs are the build machine's. A program built this way runs on the
# build machine under qemu-aarch64 -L <sysroot>, which CTest uses
# (CMAKE_CROSSCOMPILING_EMULATOR) unless told another.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Floating point computed as written, each product rounded before it is
# added, as on x86-64: GCC would otherwise fuse a multiply and an add into one
# of arm64's fused instructions, whose single rounding can change a value in
# its last bit, and with it a pixel of what is drawn in floating point (the
# default pictures).
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")

# The sysroot, kept for try_compile's projects, which read this file again.
set(ARM64_SYSROOT "$ENV{ARM64_SYSROOT}" CACHE PATH "A Debian 12 arm64 system's files (scripts/cross-deps-arm64)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARM64_SYSROOT)
if(NOT IS_DIRECTORY "${ARM64_SYSROOT}/usr/include")
  message(FATAL_ERROR "The arm64 build needs -DARM64_SYSROOT=<a Debian 12 arm64 sysroot> (scripts/cross-deps-arm64 makes one)")
endif()
set(CMAKE_SYSROOT "${ARM64_SYSROOT}")

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${ARM64_SYSROOT}")
endif()

set(CMAKE_FIND_ROOT_PATH "${ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the sysroot's arm64 files alone, and gives their paths
# inside it.
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR}
    "${ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${ARM64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${ARM64_SYSROOT}")
