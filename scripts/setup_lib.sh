# Functions of the set-up, sourced by setup.sh (and by its tests, which give
# them stand-ins for apt-get and pip). Each expects log() to be defined.

# Runs `apt-get "$@"`, waiting while another apt or dpkg holds one of the
# locks it needs: the dpkg frontend lock, the package lists' lock
# (/var/lib/apt/lists/lock, which `update` and `install` both take) or the
# archives' lock. apt-get waits for the dpkg lock by itself when given
# DPkg::Lock::Timeout but fails at once on the others, so the call is tried
# again every 5 s while its error names a lock, for up to
# $TOLVARIN_APT_LOCK_TIMEOUT seconds (default 900). Any other failure ends
# the set-up with apt-get's own exit status and messages.
apt_get_waiting() {
    local timeout="${TOLVARIN_APT_LOCK_TIMEOUT:-900}" waited=0 errors status
    while :; do
        status=0
        errors="$(apt-get -o "DPkg::Lock::Timeout=$timeout" "$@" 2>&1 >/dev/null </dev/null)" || status=$?
        [ "$status" -eq 0 ] && return 0
        if ! grep -qiE 'lock' <<<"$errors" || [ "$waited" -ge "$timeout" ]; then
            printf '%s\n' "$errors" >&2
            return "$status"
        fi
        [ "$waited" -eq 0 ] && log "waiting for another apt to release its locks (apt-get $1)"
        sleep "${TOLVARIN_APT_RETRY_SECONDS:-5}"
        waited=$((waited + ${TOLVARIN_APT_RETRY_SECONDS:-5}))
    done
}

# Makes sure that $1 holds the file whose sha256 is $2, downloading it with
# `pip download --no-deps -d <its directory>` and the remaining arguments when
# it is missing. A file already there with another digest (a download cut
# short, a disk that filled up) is removed and fetched again in the same run;
# only a fresh download that still does not match ends the set-up.
# $TOLVARIN_PIP names the Python that runs pip (default: the environment's).
fetch_checked() {
    local file=$1 sha=$2 what=$3
    shift 3
    if [ -f "$file" ]; then
        echo "$sha  $file" | sha256sum -c --quiet - >/dev/null 2>&1 && return 0
        log "checksum mismatch for $file (an interrupted download?): downloading it again"
        rm -f "$file"
    fi
    mkdir -p "$(dirname "$file")"
    log "downloading $what"
    "${TOLVARIN_PIP:-$venv/bin/python}" -m pip download -q --disable-pip-version-check \
        --no-deps -d "$(dirname "$file")" "$@" </dev/null
    echo "$sha  $file" | sha256sum -c --quiet - >/dev/null 2>&1 || {
        log "checksum mismatch for $file after a fresh download"; rm -f "$file"; return 1; }
}
