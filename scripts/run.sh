#!/usr/bin/env bash
# Sets everything up, builds, and runs the main example on the shipped
# inputs: the headline observables in the Standard Model beside the shipped
# measurements, then with new physics in C9 and C10 (examples/).
# The set-up and build write their output to <build>/run-build.log; it is
# shown when they fail.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${TOLVARIN_CACHE_DIR:-$repo/.deps}"
build="${TOLVARIN_BUILD_DIR:-$repo/build}"
mkdir -p "$build"
log="$build/run-build.log"
echo "[run] setting up and building (a first build takes several minutes; output in $log)" >&2
if ! "$repo/scripts/build.sh" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "[run] the set-up or build failed; the whole output is in $log" >&2
    exit 1
fi
. "$deps/env.sh"
PYTHONPATH="$build/python${PYTHONPATH:+:$PYTHONPATH}" \
    exec "$TOLVARIN_VENV/bin/python" "$repo/examples/headline_observables.py"
