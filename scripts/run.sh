#!/usr/bin/env bash
# Sets everything up, builds, and runs the main example on the shipped
# inputs: the headline observables in the Standard Model beside the shipped
# measurements, then with new physics in C9 and C10 (examples/).
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$repo/scripts/build.sh"
deps="${TOLVARIN_CACHE_DIR:-$repo/.deps}"
. "$deps/env.sh"
build="${TOLVARIN_BUILD_DIR:-$repo/build}"
PYTHONPATH="$build/python${PYTHONPATH:+:$PYTHONPATH}" \
    exec "$TOLVARIN_VENV/bin/python" "$repo/examples/headline_observables.py"
