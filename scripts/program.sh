# Sourced by scripts/memcheck and scripts/soak: building the program, running
# it from its pictures folder, and driving its window on the X server
# (scripts/with-x-server) they run their window part on.
# Expects to be sourced from the repository's folder.

build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
pictures="$PWD/$build/pictures"
program="$PWD/$build/animation/animation"

# Builds the program and its default pictures (the build folder keeps the
# settings it was made with).
build_program() {
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" -j"$jobs" --target animation pictures >/dev/null
}

# Prints the id of the program's window once process PID has mapped it;
# fails after a minute without one.
window_of() {
  local ids
  ids=$(timeout 60 xdotool search --sync --onlyvisible --pid "$1" --name '^Windows Graphics$') || return 1
  echo "${ids%%$'\n'*}"
}

# Types KEY (an X key name such as a or Escape) into window WID, which gets
# the keyboard focus first.
type_key() {
  xdotool windowfocus --sync "$1" && xdotool key "$2"
}

# Waits up to SECONDS for process PID, a child of this shell, to end, and kills
# it after that; returns its status (137 when killed).
wait_at_most() {
  local pid=$1 seconds=$2 i
  for ((i = 0; i < seconds * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
  wait "$pid"
}
