#!/usr/bin/env python3
"""Watches saves and a load of a CRC data file through strace.

A save must sync the new file before it takes the target's place and sync the
directory after the rename, or a power cut can lose a save that answered 0;
a load reads 2 bytes, then the payload, and nothing beyond. A process reads a
directory for what killed saves left there once, in its first save there, so
that its later saves cost the same however many files the directory holds.
A save onto what is not a regular file opens nothing of it. Exits 77
(skipped) when strace is missing or cannot trace here.
"""
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile

SKIPPED = 77
CALL = re.compile(r"^(?P<pid>\d+)\s+(?P<name>\w+)\((?P<args>.*)\)\s+=\s+(?P<result>-?\d+)")


def trace(strace, probe, *args):
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as log:
        run = subprocess.run(
            [strace, "-f", "-qq", "-o", log.name,
             "-e", "trace=openat,open,read,write,fsync,fdatasync,linkat,renameat,renameat2,rename,close,"
             "getdents64,lseek",
             probe, *args])
        calls = []
        for line in log:
            m = CALL.match(line)
            if m:
                calls.append((m["name"], m["args"], int(m["result"])))
        return run.returncode, calls


def index(calls, test, after=0):
    for i in range(after, len(calls)):
        if test(*calls[i]):
            return i
    return None


def first_arg(args):
    return args.split(",", 1)[0].strip()


def check_directory_read_once(strace, probe, root, failures):
    """Three saves in one process into a directory of 300 other files: the
    first reads the directory to its end in one pass, the others not at all."""
    crowd = os.path.join(root, "crowd")
    os.mkdir(crowd)
    for i in range(300):
        open(os.path.join(crowd, f"other-{i:03}.crc"), "wb").close()
    status, calls = trace(strace, probe, "save", os.path.join(crowd, "data.crc"), "100", "3")
    saves = [i for i, (n, a, r) in enumerate(calls)
             if n == "openat" and f'"{crowd}"' in a and "O_DIRECTORY" in a and r >= 0]
    if status != 0 or len(saves) != 3:
        failures.append(f"three saves into one directory answered {-status}, "
                        f"{len(saves)} opened it")
        return
    dir_fd = str(calls[saves[0]][2])
    reads = [(i, first_arg(a), r) for i, (n, a, r) in enumerate(calls) if n == "getdents64"]
    first = [(fd, r) for i, fd, r in reads if saves[0] < i < saves[1]]
    later = [i for i, fd, r in reads if i > saves[1]]
    seeks = [i for i, (n, a, r) in enumerate(calls) if n == "lseek" and first_arg(a) == dir_fd]
    if not first or any(fd != dir_fd for fd, r in first) or [r for fd, r in first].count(0) != 1 \
            or first[-1][1] != 0 or seeks:
        failures.append(f"the first save does not read the directory once to its end: "
                        f"getdents64 answered {[r for fd, r in first]}, {len(seeks)} seeks")
    if later:
        failures.append(f"the second and third saves read the directory ({len(later)} getdents64)")
    print(f"three saves among 300 files: the first reads the directory in {len(first)} getdents64, "
          f"the later two in {len(later)}")


def check_nodes_never_opened(strace, probe, root, failures):
    """A save onto a FIFO (with a reader, so that opening it for writing would
    succeed), a device node or a socket answers -1 and never opens it."""
    nodes = os.path.join(root, "nodes")
    os.mkdir(nodes)
    fifo = os.path.join(nodes, "node-fifo")
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    cases = [("FIFO with a reader", fifo)]
    device = os.path.join(nodes, "node-device")
    try:
        os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))  # as /dev/null
        cases.append(("device node", device))
    except PermissionError:
        print("device node: skipped, this user may not make one")
    sock = socket.socket(socket.AF_UNIX)
    sock.bind(os.path.join(nodes, "node-socket"))
    cases.append(("socket", os.path.join(nodes, "node-socket")))
    for what, path in cases:
        status, calls = trace(strace, probe, "save", path, "10")
        name = re.escape(os.path.basename(path))
        opened = [a for n, a, r in calls
                  if n in ("openat", "open") and re.search(rf'"(?:[^"]*/)?{name}"', a)]
        if status != 1:
            failures.append(f"save onto a {what} answered {-status}, not -1")
        if opened:
            failures.append(f"save onto a {what} opened it: {opened[0]}")
        print(f"save onto a {what}: answered {-status}, opened it {len(opened)} times")
    sock.close()
    os.close(reader)


def main():
    probe = sys.argv[1]
    strace = shutil.which("strace")
    if strace is None:
        print("strace is not installed: skipped")
        return SKIPPED
    if subprocess.run([strace, "-o", os.devnull, "true"]).returncode != 0:
        print("strace cannot trace here: skipped")
        return SKIPPED
    failures = []
    with tempfile.TemporaryDirectory() as root:
        target = os.path.join(root, "data.crc")
        for step in ("created", "replaced"):
            status, calls = trace(strace, probe, "save", target, "20000")
            if status != 0:
                failures.append(f"save ({step}) answered {-status}")
                continue
            opened_dir = index(calls, lambda n, a, r: n == "openat" and f'"{root}"' in a
                               and "O_DIRECTORY" in a and r >= 0)
            if opened_dir is None:
                failures.append(f"save ({step}): the directory was never opened")
                continue
            dir_fd = calls[opened_dir][2]
            new_file = index(calls, lambda n, a, r: n == "openat" and r >= 0
                             and ("O_TMPFILE" in a or "O_EXCL" in a), opened_dir)
            if new_file is None:
                failures.append(f"save ({step}): no new file was made")
                continue
            fd = calls[new_file][2]
            written = sum(r for n, a, r in calls if n == "write" and first_arg(a) == str(fd))
            synced = index(calls, lambda n, a, r: n == "fsync" and first_arg(a) == str(fd) and r == 0)
            placed = index(calls, lambda n, a, r: n in ("linkat", "renameat", "renameat2", "rename")
                           and r == 0, new_file)
            placed_last = max(i for i, (n, a, r) in enumerate(calls)
                              if n in ("linkat", "renameat", "renameat2", "rename") and r == 0)
            dir_synced = index(calls, lambda n, a, r: n == "fsync" and first_arg(a) == str(dir_fd)
                               and r == 0, placed_last)
            if written != 20002:
                failures.append(f"save ({step}): {written} bytes written to the new file, not 20002")
            if synced is None or placed is None or synced > placed:
                failures.append(f"save ({step}): the new file is not synced before it is put in place")
            if dir_synced is None:
                failures.append(f"save ({step}): the directory is not synced after the rename")
            print(f"save ({step}): new file fd {fd}, {written} bytes, fsync before placing, "
                  f"directory fd {dir_fd} synced after: {dir_synced is not None}")

        status, calls = trace(strace, probe, "load", target, "20000")
        opened = index(calls, lambda n, a, r: n == "openat" and f'"{target}"' in a and r >= 0)
        if status != 0 or opened is None:
            failures.append(f"load answered {-status}")
        else:
            fd = str(calls[opened][2])
            closed = index(calls, lambda n, a, r: n == "close" and first_arg(a) == fd, opened)
            reads = [(a.rsplit(",", 1)[1].strip(), r) for n, a, r in calls[opened:closed]
                     if n == "read" and first_arg(a) == fd]
            if reads != [("2", 2), ("20000", 20000)]:
                failures.append(f"load read (asked, got) {reads}, not 2 then 20000 and nothing more")
            print(f"load: reads {reads}")
        check_directory_read_once(strace, probe, root, failures)
        check_nodes_never_opened(strace, probe, root, failures)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
