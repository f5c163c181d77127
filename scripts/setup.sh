#!/usr/bin/env bash
# Installs everything the build needs. Safe to run again: each step skips
# what is already in place.
#   TOLVARIN_CACHE_DIR  where downloaded third-party sources and the Python
#                       virtual environment live (default: <repo>/.deps)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${TOLVARIN_CACHE_DIR:-$repo/.deps}"
mkdir -p "$deps"

IMINUIT_VERSION="2.31.1"
IMINUIT_SHA256="d5e004f1ffd83d2a076409fbf4a79691e7a17c9d73950bb63465af32e104de18"
PYBIND11_SPEC="pybind11>=3.0,<4"

log() { printf '[setup] %s\n' "$*" >&2; }

# --- system packages -------------------------------------------------------
need_pkgs=()
command -v cmake >/dev/null || need_pkgs+=(cmake)
command -v g++ >/dev/null || need_pkgs+=(g++)
command -v make >/dev/null || need_pkgs+=(make)
command -v ninja >/dev/null || need_pkgs+=(ninja-build)
[ -f /usr/include/gsl/gsl_sf_dilog.h ] || need_pkgs+=(libgsl-dev)
[ -f /usr/include/gtest/gtest.h ] || need_pkgs+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need_pkgs+=(libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need_pkgs+=(libbenchmark-dev)
command -v ccache >/dev/null || need_pkgs+=(ccache)
# The tests compile a decimal-comma locale (de_DE.UTF-8) from these sources.
{ command -v localedef >/dev/null && [ -f /usr/share/i18n/locales/de_DE ] &&
  [ -f /usr/share/i18n/charmaps/UTF-8.gz ]; } || need_pkgs+=(locales)
if [ "${#need_pkgs[@]}" -gt 0 ]; then
    log "installing ${need_pkgs[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq </dev/null
    apt-get install -y -qq "${need_pkgs[@]}" </dev/null >/dev/null
fi

# --- Python 3.10 and its virtual environment ------------------------------
find_python310() {
    if command -v pyenv >/dev/null; then
        local root; root="$(pyenv root)"
        local cand
        for cand in "$root"/versions/3.10.*/bin/python3.10; do
            [ -x "$cand" ] && { echo "$cand"; return 0; }
        done
    fi
    for cand in "$HOME"/.pyenv/versions/3.10.*/bin/python3.10 /usr/bin/python3.10 /usr/local/bin/python3.10; do
        [ -x "$cand" ] && { echo "$cand"; return 0; }
    done
    return 1
}

venv="$deps/venv"
if [ ! -x "$venv/bin/python" ] || ! "$venv/bin/python" -c 'import sys; assert sys.version_info[:2] == (3, 10)' 2>/dev/null; then
    py310="$(find_python310)" || {
        if command -v pyenv >/dev/null; then
            log "installing Python 3.10 with pyenv"
            pyenv install -s 3.10 </dev/null
            py310="$(find_python310)"
        else
            log "Python 3.10 not found (pyenv is expected on this machine)"; exit 1
        fi
    }
    log "creating virtual environment with $py310"
    rm -rf "$venv"
    "$py310" -m venv "$venv"
fi
if ! "$venv/bin/python" -c 'import pybind11, pytest, numpy; assert int(pybind11.__version__.split(".")[0]) == 3' 2>/dev/null; then
    log "installing pybind11, pytest and numpy"
    # A current pip keeps --no-binary to the named download and fetches the
    # sdist's build backend as wheels instead of compiling its whole chain.
    "$venv/bin/python" -m pip install -q --disable-pip-version-check --upgrade pip </dev/null
    "$venv/bin/python" -m pip install -q --disable-pip-version-check "$PYBIND11_SPEC" pytest numpy </dev/null
fi

# --- Minuit2 sources from the iminuit source distribution ------------------
minuit_root="$deps/iminuit-$IMINUIT_VERSION"
if [ ! -f "$minuit_root/.unpacked" ]; then
    dl="$deps/download"
    mkdir -p "$dl"
    tarball="$dl/iminuit-$IMINUIT_VERSION.tar.gz"
    if [ ! -f "$tarball" ]; then
        log "downloading iminuit $IMINUIT_VERSION sources"
        "$venv/bin/python" -m pip download -q --disable-pip-version-check \
            --no-binary :all: --no-deps "iminuit==$IMINUIT_VERSION" -d "$dl" </dev/null
    fi
    echo "$IMINUIT_SHA256  $tarball" | sha256sum -c --quiet - || {
        log "checksum mismatch for $tarball"; rm -f "$tarball"; exit 1; }
    rm -rf "$minuit_root"
    mkdir -p "$minuit_root"
    tar -xzf "$tarball" -C "$minuit_root" --strip-components=1 \
        "iminuit-$IMINUIT_VERSION/extern/root/math/minuit2" "iminuit-$IMINUIT_VERSION/CMakeLists.txt"
    # The Minuit2 units that build without the rest of ROOT are the ones the
    # distribution's own build compiles; keep its list. That build brings its
    # own message sink, so take Minuit2's standalone one (messages to stderr).
    { grep -o 'extern/root/math/minuit2/src/[A-Za-z0-9_]*\.cxx' "$minuit_root/CMakeLists.txt" \
        | sed 's#^extern/root/math/minuit2/##'; echo src/MnPrintImpl.cxx; } \
        > "$minuit_root/extern/root/math/minuit2/standalone-sources.txt"
    [ -s "$minuit_root/extern/root/math/minuit2/standalone-sources.txt" ] || {
        log "no Minuit2 source list in the iminuit distribution"; exit 1; }
    touch "$minuit_root/.unpacked"
fi

# Consumed by the build script.
cat > "$deps/env.sh" <<ENV
export TOLVARIN_VENV="$venv"
export TOLVARIN_MINUIT2_DIR="$minuit_root/extern/root/math/minuit2"
ENV
log "dependencies ready in $deps"
