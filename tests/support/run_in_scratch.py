#!/usr/bin/env python3
"""Runs a command (the one after this script) with a scratch folder of its
own, on /dev/shm where it may be written, else in the temporary folder:
named to it in VELLORA_FUZZ_SCRATCH, and its temporary folder (TMPDIR) too,
so that what it and its children put there (pytest's folders, a cluster's
workers' space) goes with it. The folder is removed however the command
ends: libFuzzer ends the process without its exit handlers when its time is
up or it finds a crash, so a fuzz target cannot clean up after itself."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile


def remove(folder):
    """Removes folder and all in it, also what a test closed to its owner
    (a folder of mode 000, which rmtree alone cannot enter)."""
    def unlock(_, path, __):
        try:
            os.chmod(os.path.dirname(path), 0o700)
            if os.path.isdir(path) and not os.path.islink(path):
                os.chmod(path, 0o700)
                shutil.rmtree(path, onerror=unlock)
            else:
                os.unlink(path)
        except OSError:
            pass
    shutil.rmtree(folder, onerror=unlock)


def main():
    shm = "/dev/shm"
    parent = shm if os.path.isdir(shm) and os.access(shm, os.W_OK | os.X_OK) else None
    scratch = tempfile.mkdtemp(prefix="vellora-scratch.", dir=parent)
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
        remove(scratch)


if __name__ == "__main__":
    sys.exit(main())
