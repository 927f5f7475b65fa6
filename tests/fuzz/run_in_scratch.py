#!/usr/bin/env python3
"""Runs a fuzz target (the command after this script) with a scratch folder
of its own, on /dev/shm where it may be written, else in the temporary
folder: named to the target in VELLORA_FUZZ_SCRATCH, and its temporary
folder too. The folder is removed however the target ends: libFuzzer ends
the process without its exit handlers when its time is up or it finds a
crash, so the target cannot clean up after itself."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile


def main():
    shm = "/dev/shm"
    parent = shm if os.path.isdir(shm) and os.access(shm, os.W_OK | os.X_OK) else None
    scratch = tempfile.mkdtemp(prefix="vellora-fuzz.", dir=parent)
    # Stopped from outside (ctest's timeout, ^C): the folder goes all the same.
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda number, _: sys.exit(128 + number))
    child = None
    try:
        env = dict(os.environ, VELLORA_FUZZ_SCRATCH=scratch, TMPDIR=scratch)
        child = subprocess.Popen(sys.argv[1:], env=env)
        return child.wait()
    finally:
        if child is not None and child.poll() is None:
            child.kill()
            child.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
