# Sourced by the scripts that build (not run on its own); `top` names the top of the tree.
# KEL_BUILD_JOBS sets the number of build and test jobs (all cores by default).
kel_jobs() {
  echo "${KEL_BUILD_JOBS:-$(nproc)}"
}

# kel_configure BUILD_DIR [cmake option...]: configures BUILD_DIR once. A folder that is
# already configured is left to Ninja, which runs CMake again by itself when a CMakeLists.txt
# changed; configuring it again every time cost about ten seconds for nothing.
kel_configure() {
  local build="$1"
  shift
  [[ -f "$build/build.ninja" && -f "$build/CMakeCache.txt" ]] && return 0
  cmake -S "$top" -B "$build" -G Ninja "$@"
}
