#!/usr/bin/env bash
# Regenerates the tables the library keeps in its sources and compares them
# with the committed ones: the charged-Higgs and SUSY Taylor coefficients,
# the Chebyshev coefficients of the Nielsen polylogarithms and Ei at the
# integers 7 ... 50. Installs the pinned mpmath into a virtual environment of its own
# (under TOLVARIN_CACHE_DIR, default .deps/) first. The build never runs this.
#
#   tools/tables/run.sh            compare every table with the committed one
#   tools/tables/run.sh --print    print the tables' entries instead
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
venv="${TOLVARIN_CACHE_DIR:-$repo/.deps}/tables-venv"
# A half-made environment (interrupted while it was created) is made again.
if ! "$venv/bin/python" -m pip --version >/dev/null 2>&1; then
    rm -rf "$venv"
    python3 -m venv "$venv"
fi
# A no-op once the pinned version is there.
"$venv/bin/python" -m pip install --quiet --disable-pip-version-check -r "$here/requirements.txt"
status=0
for generator in charged_higgs_series susy_series polylog_chebyshev ei_at_integers; do
    "$venv/bin/python" "$here/$generator.py" "$@" || status=1
done
exit "$status"
