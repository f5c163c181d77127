"""The set-up's download and package steps, run with stand-ins for pip and
apt-get: a cut-short download is fetched again in the same run, and apt-get
is waited for while another apt holds any of its locks."""
import hashlib
import pathlib
import subprocess

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
LIB = REPO / "scripts" / "setup_lib.sh"

GOOD = b"the distribution's bytes\n" * 64
GOOD_SHA = hashlib.sha256(GOOD).hexdigest()


def run_bash(script: str, env_extra: dict, cwd) -> subprocess.CompletedProcess:
    env = {"PATH": "/usr/bin:/bin", **env_extra}
    prelude = f"set -euo pipefail\nlog() {{ printf '[setup] %s\\n' \"$*\" >&2; }}\n. '{LIB}'\n"
    return subprocess.run(["bash", "-c", prelude + script], env=env, cwd=cwd, capture_output=True,
                          text=True, timeout=60)


@pytest.fixture
def fake_pip(tmp_path):
    """A stand-in for `python -m pip download ... -d DIR`: writes what
    $SERVE holds as DIR/dist.tar.gz and counts its calls in $CALLS."""
    serve = tmp_path / "serve"
    calls = tmp_path / "calls"
    calls.write_text("")
    pip = tmp_path / "python"
    pip.write_text(
        "#!/bin/bash\n"
        "echo call >> \"$CALLS\"\n"
        "while [ $# -gt 0 ]; do [ \"$1\" = -d ] && dir=$2; shift; done\n"
        "cp \"$SERVE\" \"$dir/dist.tar.gz\"\n")
    pip.chmod(0o755)
    return {"TOLVARIN_PIP": str(pip), "SERVE": str(serve), "CALLS": str(calls)}, serve, calls


@pytest.mark.parametrize(
    "present, served, status, downloads, kept",
    [
        # A file cut short by an earlier run is replaced in this one.
        (GOOD[:100], GOOD, 0, 1, GOOD),
        # Nothing there yet.
        (None, GOOD, 0, 1, GOOD),
        # The right file is not downloaded again.
        (GOOD, b"never served", 0, 0, GOOD),
        # A fresh download that does not match ends the set-up and is not kept.
        (None, b"tampered", 1, 1, None),
    ],
)
def test_a_download_is_checked_and_fetched_again_when_it_does_not_match(
        tmp_path, fake_pip, present, served, status, downloads, kept):
    env, serve, calls = fake_pip
    serve.write_bytes(served)
    target = tmp_path / "download" / "dist.tar.gz"
    if present is not None:
        target.parent.mkdir()
        target.write_bytes(present)
    proc = run_bash(f"fetch_checked '{target}' {GOOD_SHA} 'the test distribution' dist==1.0 || exit $?",
                    env, tmp_path)
    assert proc.returncode == status, proc.stderr
    assert calls.read_text().count("call") == downloads
    if kept is None:
        assert not target.exists()
    else:
        assert target.read_bytes() == kept


@pytest.fixture
def fake_apt(tmp_path):
    """A stand-in apt-get that fails with $APT_ERROR for its first $FAILS
    calls, then succeeds; it records each call's arguments."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    log = tmp_path / "apt_calls"
    log.write_text("")
    apt = bin_dir / "apt-get"
    apt.write_text(
        "#!/bin/bash\n"
        "echo \"$*\" >> \"$APT_LOG\"\n"
        "n=$(wc -l < \"$APT_LOG\")\n"
        "if [ \"$n\" -le \"$FAILS\" ]; then echo \"$APT_ERROR\" >&2; exit 100; fi\n"
        "echo ok\n")
    apt.chmod(0o755)
    return {"PATH": f"{bin_dir}:/usr/bin:/bin", "APT_LOG": str(log), "TOLVARIN_APT_RETRY_SECONDS": "0"}, log


LISTS_LOCK = ("E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)\n"
              "E: Unable to lock directory /var/lib/apt/lists/")
DPKG_LOCK = "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt)"


@pytest.mark.parametrize(
    "command, error, fails, timeout, status, calls",
    [
        # Another apt holds the package lists' lock for a while: both the
        # update and the install wait for it.
        ("update -qq", LISTS_LOCK, 3, "900", 0, 4),
        ("install -y -qq libgsl-dev", LISTS_LOCK, 3, "900", 0, 4),
        ("install -y -qq libgsl-dev", DPKG_LOCK, 2, "900", 0, 3),
        # A failure that is not a lock ends at once with apt-get's status.
        ("install -y -qq no-such-package", "E: Unable to locate package no-such-package", 5, "900", 100, 1),
        # A lock held past the timeout ends the set-up.
        ("update -qq", LISTS_LOCK, 99, "0", 100, 1),
    ],
)
def test_apt_is_waited_for_while_another_apt_holds_its_locks(
        tmp_path, fake_apt, command, error, fails, timeout, status, calls):
    env, log = fake_apt
    env.update({"FAILS": str(fails), "APT_ERROR": error, "TOLVARIN_APT_LOCK_TIMEOUT": timeout})
    proc = run_bash(f"apt_get_waiting {command} || exit $?", env, tmp_path)
    assert proc.returncode == status, proc.stderr
    made = log.read_text().splitlines()
    assert len(made) == calls
    assert all(line.endswith(command) and "DPkg::Lock::Timeout=" in line for line in made)
    if status != 0:
        assert error.splitlines()[0] in proc.stderr
