#!/usr/bin/env bash
# Configures and builds the library, the extension module and the tests.
#   TOLVARIN_BUILD_DIR  build directory (default: <repo>/build)
#   TOLVARIN_JOBS       parallel compile jobs (default: all cores)
#   extra arguments go to the CMake configure step
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$repo/scripts/setup.sh"
deps="${TOLVARIN_CACHE_DIR:-$repo/.deps}"
# shellcheck source=/dev/null
. "$deps/env.sh"
build="${TOLVARIN_BUILD_DIR:-$repo/build}"
py="$TOLVARIN_VENV/bin/python"
cmake -S "$repo" -B "$build" -G Ninja \
    -DPython_EXECUTABLE="$py" \
    -Dpybind11_DIR="$("$py" -m pybind11 --cmakedir)" \
    -DTOLVARIN_MINUIT2_DIR="$TOLVARIN_MINUIT2_DIR" \
    -DTOLVARIN_TWOLOOP_GRID="$TOLVARIN_TWOLOOP_GRID" \
    "$@" >/dev/null
cmake --build "$build" --parallel "${TOLVARIN_JOBS:-$(nproc)}"
