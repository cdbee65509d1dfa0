# Sourced by the bench scripts that time a Release build of the client.
#
# need_tools TOOL...: exits with one line naming the first tool missing
#   (the optional comparison tools, never a build or CI dependency).
# release_tree BUILD_DIR TARGET...: configures BUILD_DIR as a Release tree
#   when it has no build yet, refuses a tree of another type, and builds the
#   targets (JOBS jobs, default 3).

need_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "missing '$tool' (optional: apt-get install -y love xvfb)" >&2
      exit 1
    fi
  done
}

release_tree() {
  local build=$1
  shift
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  if ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt"; then
    echo "$build is not a Release build; pass a Release build folder" >&2
    exit 1
  fi
  cmake --build "$build" --target "$@" -j "${JOBS:-3}" >/dev/null
}
