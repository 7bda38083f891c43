# Sourced by scripts/web-serve, web-package and web-tests, and by bench/run:
# the web build's folder made ready.
# Expects to be sourced from the repository's folder.

# configure_web BUILD DEPS [CMAKE OPTIONS...]: installs what the web build
# needs (scripts/install-deps --web), builds the picture libraries for the
# web into DEPS (scripts/cross-deps-web; a run that finds them built does
# nothing) and configures BUILD in Release with cmake/wasm32-emscripten.cmake
# on them.
configure_web() {
  local build=$1 deps=$2
  shift 2
  scripts/install-deps --web
  scripts/cross-deps-web "$deps"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/wasm32-emscripten.cmake" \
    -DCMAKE_PREFIX_PATH="$(realpath "$deps/prefix")" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}
