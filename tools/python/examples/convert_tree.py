#!/usr/bin/env python3
"""Converts a tree of text files to UTF-8 on a Dask cluster, each worker
calling the vellora module: the same texts and refusals as `vellora
convert`, written to a second tree of the same shape.

    python3 convert_tree.py SOURCE DEST --scheduler tcp://host:8786
    python3 convert_tree.py SOURCE DEST --local 4      # a cluster of 4 processes here

Every worker must see SOURCE and DEST at the same paths (a shared file
system) and have python3-vellora installed. Each output is written to a
hidden temporary file beside its place, synced and renamed into place, so a
worker killed part way leaves no half-written output: Dask gives its files
to another worker, and the temporary files of killed workers are removed
once the tree is done. What was refused, is not text, or could not be read
or written has no output; one JSON record a file (and a folder that could
not be read) on standard output says what became of it, as `vellora convert
--json` says it. See docs/cluster.md.
"""

import argparse
import json
import os
import pathlib
import secrets
import sys

import vellora

TEMPORARY = ".vellora-cluster-"  # the start of a temporary file's name
BATCH = 64  # files a task: enough that a task's cost outweighs its scheduling


def write_whole(path: pathlib.Path, data: bytes) -> None:
    """Writes data at path by a rename: the old file or the new one, whole."""
    path.parent.mkdir(parents=True, exist_ok=True)
    temporary = path.parent / f"{TEMPORARY}{secrets.token_hex(8)}.tmp"
    try:
        with open(temporary, "xb") as out:
            out.write(data)
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        temporary.unlink(missing_ok=True)
        raise


def convert_file(source: pathlib.Path, dest: pathlib.Path) -> dict:
    """One file's conversion, and its record."""
    record = {"path": str(source), "outcome": "converted"}
    try:
        text = vellora.decode(source.read_bytes())
    except vellora.NotText:
        return dict(record, outcome="passed_by")
    except vellora.Refused as refusal:
        return dict(record, outcome="refused", error=str(refusal))
    except UnicodeDecodeError as stop:
        return dict(record, outcome="failed", error=stop.reason)
    except OSError as failure:
        return dict(record, outcome="failed", error=f"cannot read: {failure.strerror}")
    try:
        write_whole(dest, text.encode("utf-8"))
    except OSError as failure:  # one file's, not the run's end
        return dict(record, outcome="failed", error=f"cannot write: {failure.strerror}")
    return record


def convert_batch(pairs):
    """A task: the records of a batch of (source, dest) paths."""
    return [convert_file(pathlib.Path(s), pathlib.Path(d)) for s, d in pairs]


def entries_of(source: pathlib.Path):
    """What is under source, in the order of the walk: each regular file's
    path, and in its place the failed record of each folder that could not
    be read, whose files would otherwise be left out without a word."""
    found = []

    def unreadable(error):
        found.append({"path": error.filename, "outcome": "failed",
                      "error": f"cannot read: {error.strerror}"})

    for folder, dirs, names in os.walk(source, onerror=unreadable):
        dirs[:] = sorted(d for d in dirs if d not in (".git", ".hg", ".svn", ".bzr"))
        for name in sorted(names):
            path = pathlib.Path(folder, name)
            if path.is_file() and not path.is_symlink():
                found.append(path)
    return found


def remove_temporaries(dest: pathlib.Path) -> None:
    """The temporary files that killed workers left in dest."""
    for path in dest.rglob(f"{TEMPORARY}*.tmp"):
        path.unlink(missing_ok=True)


def convert_tree(client, source, dest, batch=BATCH):
    """Converts every file under source to its place under dest on the
    cluster of client, batch files a task; the records, in the order of
    the paths."""
    source, dest = pathlib.Path(source), pathlib.Path(dest)
    entries = entries_of(source)
    pairs = [(str(p), str(dest / p.relative_to(source))) for p in entries
             if isinstance(p, pathlib.Path)]
    batches = [pairs[i:i + batch] for i in range(0, len(pairs), batch)]
    futures = client.map(convert_batch, batches, pure=False)
    converted = iter([r for batch in client.gather(futures) for r in batch])
    remove_temporaries(dest)
    return [next(converted) if isinstance(e, pathlib.Path) else e for e in entries]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("source")
    parser.add_argument("dest")
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", help="the address of a running Dask scheduler")
    where.add_argument("--local", type=int, metavar="N", help="a local cluster of N processes")
    args = parser.parse_args(argv)

    from dask.distributed import Client, LocalCluster

    if args.local:
        cluster = LocalCluster(n_workers=args.local, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    else:
        client = Client(args.scheduler)
    with client:
        records = convert_tree(client, args.source, args.dest)
    for record in records:
        print(json.dumps(record, ensure_ascii=False))
    return 0 if all(r["outcome"] not in ("refused", "failed") for r in records) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
