# Building for the web (WebAssembly, run by a browser or by node) with
# Debian 12's emscripten (scripts/install-deps --web):
#
#   cmake -S . -B build-web/... -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-emscripten.cmake \
#         -DCMAKE_PREFIX_PATH=<prefix>
#
# where <prefix> holds libraries built for the web, such as the picture
# libraries that scripts/cross-deps-web builds. Headers, libraries and
# packages are looked for only there and in emscripten's own folder;
# emscripten's SDL2, which would fetch its port from the network, is never
# used. A program built this way is a .js file beside its .wasm; CTest runs
# it under node (CMAKE_CROSSCOMPILING_EMULATOR).
set(EMSCRIPTEN_ROOT_PATH /usr/share/emscripten CACHE PATH "Debian's emscripten")
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)

# emcc runs its JavaScript optimizer on node with Debian's own modules
# (node-acorn), which node finds on NODE_PATH alone: every compile and link
# goes through env with it set.
foreach(language C CXX)
  set(CMAKE_${language}_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
  set(CMAKE_${language}_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
endforeach()

# Node 18 and later have a fetch of their own, which emscripten 3.1.6's loader
# takes for a browser's: it is turned off for the programs run under node.
find_program(GRAPHICS_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${GRAPHICS_NODE} --no-experimental-fetch CACHE STRING
    "How the web build's programs run on the build machine" FORCE)

list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_DISABLE_FIND_PACKAGE_SDL2 ON)

# pkg-config reads the prefix's files alone.
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR} "")
foreach(path IN LISTS CMAKE_PREFIX_PATH)
  set(ENV{PKG_CONFIG_LIBDIR} "$ENV{PKG_CONFIG_LIBDIR}:${path}/lib/pkgconfig:${path}/share/pkgconfig")
endforeach()

# C++ exceptions are caught, as on every other system: emscripten compiles
# catch clauses out unless asked, and the kit answers a failed allocation
# (std::bad_alloc: a window too large for memory, a picture too large to
# decode) with its own outcome rather than an end of the program.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions")
# Memory grows as a program needs it, as a native program's does.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-sALLOW_MEMORY_GROWTH=1 -fexceptions")
# The programs the build runs itself on node (the tools, tests and
# benchmarks) add these: the build machine's files as their own, and the
# status they end with.
set(GRAPHICS_NODE_PROGRAM_OPTIONS -sNODERAWFS=1 -sEXIT_RUNTIME=1)
