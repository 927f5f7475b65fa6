#!/usr/bin/env python3
"""Runs a test command as someone other than root, for the file tests that
matter to users without root.

  run_as.py WHO [--stage PATH]... -- COMMAND...

WHO is "user" (uid and gid 65534, no other group) or "root-without-fowner"
(root whose capabilities lack CAP_FOWNER: it may not change, or set the ACL
of, a file it does not own). A user may not reach a build under a folder
closed to others (a home of mode 700): each staged PATH (a file or a
folder) is copied into a fresh folder it may enter, and the command's
arguments that name it, or something under it, name the copy; so do the
paths of an argument NAME=PATH[:PATH]... (a variable as env(1) sets it, a
search path such as PYTHONPATH). Temporary files go to a fresh folder of
the stage (TMPDIR).

Exits with the command's status, or 77 after saying why when this process
cannot change who runs it (not root, no setpriv, or a system that refuses).
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
NOBODY = 65534

IDENTITIES = {
    "user": ["--reuid", str(NOBODY), "--regid", str(NOBODY), "--clear-groups"],
    "root-without-fowner": ["--inh-caps=-fowner", "--bounding-set=-fowner"],
}


def skip(why):
    print(f"run_as: skipped: {why}", flush=True)
    sys.exit(SKIP)


def parse(argv):
    if len(argv) < 2 or argv[1] not in IDENTITIES or "--" not in argv:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    split = argv.index("--")
    who, options, command = argv[1], argv[2:split], argv[split + 1:]
    staged = [options[i + 1] for i in range(0, len(options) - 1, 2) if options[i] == "--stage"]
    return who, staged, command


def rename(arg, path, copy):
    """The argument with path, where it names it or something under it, as copy."""
    if arg == path or arg.startswith(path + os.sep):
        return copy + arg[len(path):]
    name, equals, value = arg.partition("=")
    if equals and name.isidentifier():
        return name + "=" + ":".join(rename(part, path, copy) for part in value.split(":"))
    return arg


def stage(paths, command, folder):
    """Copies each path into folder, and the command with them renamed."""
    renamed = list(command)
    for i, path in enumerate(paths):
        path = os.path.abspath(path)
        os.mkdir(os.path.join(folder, str(i)))
        copy = os.path.join(folder, str(i), os.path.basename(path))
        if os.path.isdir(path):
            shutil.copytree(path, copy, symlinks=True)
        else:
            shutil.copy2(path, copy)
        renamed = [rename(arg, path, copy) for arg in renamed]
    return renamed


def open_to_all(folder):
    for here, dirs, files in os.walk(folder):
        os.chmod(here, 0o755)
        for name in files:
            path = os.path.join(here, name)
            if not os.path.islink(path):
                os.chmod(path, os.stat(path).st_mode | 0o444 | (0o111 if os.access(path, os.X_OK) else 0))


def main():
    who, staged, command = parse(sys.argv)
    if os.geteuid() != 0:
        skip(f"only root may run a test as {who} (this is uid {os.geteuid()})")
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        skip("setpriv (Debian's util-linux) is not installed")
    probe = subprocess.run([setpriv] + IDENTITIES[who] + ["--", "true"], capture_output=True)
    if probe.returncode != 0:
        skip(f"this system does not let setpriv run as {who}: {probe.stderr.decode().strip()}")
    with tempfile.TemporaryDirectory(prefix=f"vellora-as-{who}-") as folder:
        command = stage(staged, command, folder)
        open_to_all(folder)
        scratch = os.path.join(folder, "tmp")
        os.mkdir(scratch)
        os.chmod(scratch, 0o1777)
        reach = subprocess.run([setpriv] + IDENTITIES[who] + ["--", "test", "-w", scratch])
        if reach.returncode != 0:
            skip(f"{who} cannot reach {folder}: a folder above it is closed to others (set "
                 "TMPDIR to one it may enter)")
        env = dict(os.environ, TMPDIR=scratch)
        done = subprocess.run([setpriv] + IDENTITIES[who] + ["--"] + command, env=env)
    sys.exit(done.returncode)


if __name__ == "__main__":
    main()
