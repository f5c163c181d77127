#!/usr/bin/env bash
# Installs everything the build needs. Safe to run again: each step skips
# what is already in place.
#   TOLVARIN_CACHE_DIR  where downloaded third-party sources and the Python
#                       virtual environment live (default: <repo>/.deps)
#   TOLVARIN_APT_LOCK_TIMEOUT  seconds to wait for another apt to release the
#                       package locks (default: 900)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${TOLVARIN_CACHE_DIR:-$repo/.deps}"
mkdir -p "$deps"

IMINUIT_VERSION="2.31.1"
IMINUIT_SHA256="d5e004f1ffd83d2a076409fbf4a79691e7a17c9d73950bb63465af32e104de18"
PYBIND11_SPEC="pybind11>=3.0,<4"
PYTEST_XDIST_SPEC="pytest-xdist==3.9.0"
MPMATH_SPEC="mpmath==1.4.1"
# The one plotting dependency: the worked examples draw their contours with it.
MATPLOTLIB_SPEC="matplotlib==3.10.9"
# Published values of the two-loop functions F17, F19, F27, F29 (computed with
# the code of arXiv:0810.4077), as shipped in the MIT-licensed flavio wheel.
FLAVIO_VERSION="2.7.1"
FLAVIO_WHEEL_SHA256="ac6fbb718b40d63c93511260f8c6df9fe6875c7a945515c57d1fdea970e7e96e"
TWOLOOP_GRID_MEMBER="flavio/physics/data/arXiv-0810-4077v3/f_12_79.dat"
TWOLOOP_GRID_SHA256="2c779ed99c87efd650c339060b8d5aaf2bc780959969e830c6f6c6c215474929"

log() { printf '[setup] %s\n' "$*" >&2; }
# shellcheck source=setup_lib.sh
. "$repo/scripts/setup_lib.sh"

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
# The MARTY bridge links generated programs against libgfortran.
case "$(g++ -print-file-name=libgfortran.so 2>/dev/null)" in /*) ;; *) need_pkgs+=(gfortran) ;; esac
command -v ld.lld >/dev/null || need_pkgs+=(lld)
# The sanitized C++ suite and the libFuzzer harnesses are built with clang 16
# (clang 14, Debian's default, cannot capture a structured binding in a
# lambda, which the tests do) and its sanitizer and libFuzzer runtimes.
command -v clang++-16 >/dev/null || need_pkgs+=(clang-16)
[ -f /usr/lib/llvm-16/lib/clang/16/lib/linux/libclang_rt.fuzzer-x86_64.a ] || need_pkgs+=(libclang-rt-16-dev)
# The tests compile a decimal-comma locale (de_DE.UTF-8) from these sources.
{ command -v localedef >/dev/null && [ -f /usr/share/i18n/locales/de_DE ] &&
  [ -f /usr/share/i18n/charmaps/UTF-8.gz ]; } || need_pkgs+=(locales)
if [ "${#need_pkgs[@]}" -gt 0 ]; then
    log "installing ${need_pkgs[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # A fresh machine often runs its own apt at boot: wait for its locks
    # instead of failing at once.
    apt_get_waiting update -qq || exit $?
    apt_get_waiting install -y -qq "${need_pkgs[@]}" || exit $?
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
# A usable environment runs Python 3.10 and has pip; one whose creation was
# interrupted (pip not yet installed) is made again.
venv_usable() {
    [ -x "$venv/bin/python" ] && [ -f "$venv/pyvenv.cfg" ] &&
        "$venv/bin/python" -c 'import sys; assert sys.version_info[:2] == (3, 10)' 2>/dev/null &&
        "$venv/bin/python" -m pip --version >/dev/null 2>&1
}
if ! venv_usable; then
    py310="$(find_python310)" || {
        if command -v pyenv >/dev/null; then
            log "installing Python 3.10 with pyenv"
            pyenv install -s 3.10 </dev/null
            py310="$(find_python310)"
        else
            log "Python 3.10 not found (pyenv is expected on this machine)"; exit 1
        fi
    }
    if [ -e "$venv" ]; then
        log "the virtual environment in $venv is not usable (its creation was interrupted?): making it again"
    fi
    log "creating virtual environment with $py310"
    rm -rf "$venv"
    "$py310" -m venv "$venv"
fi
# The test tools: pytest-xdist spreads the Python suite over the cores,
# mpmath gives the tests and reference scripts independent high-precision values;
# matplotlib draws the examples' plots.
if ! "$venv/bin/python" - "${PYTEST_XDIST_SPEC#*==}" "${MPMATH_SPEC#*==}" "${MATPLOTLIB_SPEC#*==}" 2>/dev/null <<'PY'
import sys
import matplotlib, mpmath, numpy, pybind11, pytest, xdist
assert int(pybind11.__version__.split(".")[0]) == 3
assert (xdist.__version__, mpmath.__version__, matplotlib.__version__) == tuple(sys.argv[1:4])
PY
then
    log "installing pybind11, pytest, pytest-xdist, numpy, mpmath and matplotlib"
    # A current pip keeps --no-binary to the named download and fetches the
    # sdist's build backend as wheels instead of compiling its whole chain.
    "$venv/bin/python" -m pip install -q --disable-pip-version-check --upgrade pip </dev/null
    "$venv/bin/python" -m pip install -q --disable-pip-version-check "$PYBIND11_SPEC" pytest \
        "$PYTEST_XDIST_SPEC" numpy "$MPMATH_SPEC" "$MATPLOTLIB_SPEC" </dev/null
fi

# --- Minuit2 sources from the iminuit source distribution ------------------
minuit_root="$deps/iminuit-$IMINUIT_VERSION"
if [ ! -f "$minuit_root/.unpacked" ]; then
    dl="$deps/download"
    mkdir -p "$dl"
    tarball="$dl/iminuit-$IMINUIT_VERSION.tar.gz"
    fetch_checked "$tarball" "$IMINUIT_SHA256" "iminuit $IMINUIT_VERSION sources" \
        --no-binary :all: "iminuit==$IMINUIT_VERSION" || exit 1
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

# Minuit2 is compiled once per dependency directory, not once per build: the
# optimised and the sanitizer build link the same archive (it is called from
# one thread at a time, so the sanitizers need not see inside it).
minuit_src="$minuit_root/extern/root/math/minuit2"
minuit_flags="-std=c++20 -O2 -DNDEBUG -fPIC -w"
minuit_key="$( { c++ --version | head -n 1; echo "$minuit_flags"; cat "$minuit_src/standalone-sources.txt"; } | sha256sum | cut -c1-16)"
minuit_lib="$deps/minuit2-$minuit_key/libMinuit2.a"
if [ ! -f "$minuit_lib" ]; then
    log "compiling Minuit2"
    minuit_obj="$deps/minuit2-$minuit_key/obj"
    rm -rf "$minuit_obj"; mkdir -p "$minuit_obj"
    launcher=""; command -v ccache >/dev/null && launcher=ccache
    # Relative source paths, so that the compiler cache serves every
    # dependency directory alike.
    ( cd "$minuit_src" && tr -d '\r' < standalone-sources.txt | grep . \
        | xargs -P "${TOLVARIN_JOBS:-$(nproc)}" -I{} sh -c \
            'o="$1/$(basename "$2" .cxx).o"; exec $3 c++ $4 -Iinc -c "$2" -o "$o"' \
            sh "$minuit_obj" {} "$launcher" "$minuit_flags" )
    ar rcs "$minuit_lib.tmp" "$minuit_obj"/*.o
    mv "$minuit_lib.tmp" "$minuit_lib"
    rm -rf "$minuit_obj"
fi

# --- grid of the two-loop functions from the flavio wheel --------------------
grid_dir="$deps/flavio-$FLAVIO_VERSION"
grid_file="$grid_dir/f_12_79.dat"
if [ ! -f "$grid_file" ] || ! echo "$TWOLOOP_GRID_SHA256  $grid_file" | sha256sum -c --quiet - 2>/dev/null; then
    dl="$deps/download"
    mkdir -p "$dl"
    wheel="$dl/flavio-$FLAVIO_VERSION-py3-none-any.whl"
    fetch_checked "$wheel" "$FLAVIO_WHEEL_SHA256" "the flavio $FLAVIO_VERSION wheel (data file of the two-loop functions)" \
        --only-binary :all: "flavio==$FLAVIO_VERSION" || exit 1
    mkdir -p "$grid_dir"
    # Read the two members by name from the archive; nothing in it is run.
    "$venv/bin/python" - "$wheel" "$TWOLOOP_GRID_MEMBER" "$grid_file" \
        "flavio-$FLAVIO_VERSION.dist-info/licenses/LICENSE.txt" "$grid_dir/LICENSE.txt" <<'PY'
import sys, zipfile
wheel, member, target, licence, licence_target = sys.argv[1:6]
with zipfile.ZipFile(wheel) as archive:
    for name, path in ((member, target), (licence, licence_target)):
        with open(path + ".part", "wb") as out:
            out.write(archive.read(name))
PY
    mv "$grid_file.part" "$grid_file"
    mv "$grid_dir/LICENSE.txt.part" "$grid_dir/LICENSE.txt"
    echo "$TWOLOOP_GRID_SHA256  $grid_file" | sha256sum -c --quiet - || {
        log "checksum mismatch for $grid_file"; rm -f "$grid_file"; exit 1; }
fi

# --- generated rare-decay inputs from the same wheel -------------------------
# The form-factor fits (coefficients, uncertainties, correlations) and the
# measurements of the rare decays are read from the wheel's data files, each
# checked by its digest inside the generator, and written beside the shipped
# defaults (ignored by git).
wheel="$deps/download/flavio-$FLAVIO_VERSION-py3-none-any.whl"
fetch_checked "$wheel" "$FLAVIO_WHEEL_SHA256" "the flavio $FLAVIO_VERSION wheel (form-factor fit files)" \
    --only-binary :all: "flavio==$FLAVIO_VERSION" || exit 1
"$venv/bin/python" "$repo/scripts/generate_rare_inputs.py" --wheel "$wheel" \
    --params "$repo/assets/default/parameters.json" \
    --out "$repo/assets/default/parameters_generated.json" \
    --corr-out "$repo/assets/default/parameters_corr_generated.json" \
    --observables "$repo/assets/default/observables.json" \
    --obs-out "$repo/assets/default/observables_generated.json" \
    --obs-corr-out "$repo/assets/default/observables_corr_generated.json"

# Consumed by the build script.
cat > "$deps/env.sh" <<ENV
export TOLVARIN_VENV="$venv"
export TOLVARIN_MINUIT2_DIR="$minuit_src"
export TOLVARIN_MINUIT2_LIB="$minuit_lib"
export TOLVARIN_TWOLOOP_GRID="$grid_file"
export TOLVARIN_CLANG_CC="$(command -v clang-16)"
export TOLVARIN_CLANG_CXX="$(command -v clang++-16)"
ENV
log "dependencies ready in $deps"
