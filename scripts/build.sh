#!/usr/bin/env bash
# Configures and builds the library, the extension module and the tests.
#   TOLVARIN_BUILD_DIR  build directory (default: <repo>/build)
#   TOLVARIN_JOBS       parallel compile jobs (default: all cores)
#   extra arguments go to the CMake configure step
# The default build (RelWithDebInfo) optimises at -O2 without the debug
# information no user or test reads (a third of the library's compile time);
# the same flags for every command, so that the example and the tests share
# one build. The build type stays RelWithDebInfo: for Release, pybind11 adds
# GCC link-time optimisation, whose objects lld links into a module without
# its init function.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$repo/scripts/setup.sh"
deps="${TOLVARIN_CACHE_DIR:-$repo/.deps}"
# shellcheck source=/dev/null
. "$deps/env.sh"
build="${TOLVARIN_BUILD_DIR:-$repo/build}"
py="$TOLVARIN_VENV/bin/python"
# The compiler cache (outside the checkout, ccache's own default unless
# CCACHE_DIR says otherwise) serves every checkout of the same sources: paths
# are taken relative to the checkout, and the working directory is not hashed.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$repo}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
cmake -S "$repo" -B "$build" -G Ninja \
    -DPython_EXECUTABLE="$py" \
    -Dpybind11_DIR="$("$py" -m pybind11 --cmakedir)" \
    -DTOLVARIN_MINUIT2_DIR="$TOLVARIN_MINUIT2_DIR" \
    -DTOLVARIN_MINUIT2_LIB="$TOLVARIN_MINUIT2_LIB" \
    -DTOLVARIN_TWOLOOP_GRID="$TOLVARIN_TWOLOOP_GRID" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    "$@" >/dev/null
cmake --build "$build" --parallel "${TOLVARIN_JOBS:-$(nproc)}"
