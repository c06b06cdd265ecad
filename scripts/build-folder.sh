# Sourced by the project's scripts: $root, the source folder, and $build,
# the build folder as an absolute path. DIRSWEEP_BUILD names it, relative
# to the source folder or absolute; build/ when it is not set.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${DIRSWEEP_BUILD:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
