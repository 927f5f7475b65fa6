#!/usr/bin/env python3
"""The Python module's speed, side by side in one run with the detectors a
Python program would call instead (chardet.detect,
charset_normalizer.from_bytes) and with the tool itself, on the same files:

- detect: vellora.detect, chardet.detect and charset_normalizer.from_bytes
  on each file's bytes held in memory; the tool's `detect --deep --json` on
  the same files, a thousand a process as xargs passes them (reading them
  from disk, its start counted once a thousand);
- decode: vellora.decode against the tool's `convert` (-o /dev/null);
- threads: vellora.detect over the files from 1, 2, 4 and 8 threads at
  once, as wall time (the GIL is released while the library judges), on
  the files under 32 KiB and on the larger ones apart.

Each figure is the best of three runs, in microseconds a file. The files are
the accuracy benchmark's corpus (bench/accuracy/run.py writes it to
build/accuracy/corpus) where it is there, else the samples' passages in
every charset the judge names at 300 B to 64 KiB; the peers, being slow,
take every nth file, and so does vellora beside them.
Usage: detect_speed.py --tool VELLORA --samples SAMPLES [--corpus DIR]
"""

import argparse
import hashlib
import os
import pathlib
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
import time

import vellora

PEER_FILES = 400  # files the peers take


def sample_files(samples, root):
    texts = [(samples / "utf8.txt").read_text("utf-8"),
             (samples / "big5.txt").read_bytes().decode("big5")]
    codecs = {0: ["gbk", "gb18030", "utf-8", "utf-16-le", "utf-16-be", "utf-32-le"],
              1: ["big5", "big5hkscs", "utf-8"]}
    paths = []
    for which, text in enumerate(texts):
        for codec in codecs[which]:
            data = text.encode(codec)
            for size in (300, 2048, 8192, 65536):
                whole = (data * (size // len(data) + 1))[:size]
                path = root / f"{which}-{codec}-{size}.txt"
                path.write_bytes(whole)
                paths.append(path)
    return paths * 10


def best(function, repeat=3):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


def tool_run(tool, args, paths):
    for start in range(0, len(paths), 1000):
        subprocess.run([tool, *args, "--", *map(str, paths[start:start + 1000])],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--samples", required=True, type=pathlib.Path)
    parser.add_argument("--corpus", default="")
    args = parser.parse_args(argv)

    with tempfile.TemporaryDirectory() as scratch:
        if args.corpus and pathlib.Path(args.corpus).is_dir():
            paths = sorted(p for p in pathlib.Path(args.corpus).rglob("*") if p.is_file())
            where = f"the accuracy corpus ({args.corpus})"
        else:
            paths = sample_files(args.samples, pathlib.Path(scratch))
            where = "the samples' passages in every charset, 300 B to 64 KiB"
        datas = [p.read_bytes() for p in paths]
        step = max(1, len(paths) // PEER_FILES)
        few_paths, few = paths[::step], datas[::step]
        print(f"{len(paths)} files: {where}; the peers take every {step}th ({len(few)})")
        print(f"{'row':<44} {'us a file':>10} {'vs vellora':>11}")

        def row(name, seconds, count, reference=None):
            per = seconds / count * 1e6
            ratio = f"{per / reference:10.1f}x" if reference else ""
            print(f"{name:<44} {per:10.1f} {ratio:>11}")
            return per

        mine_few = row("vellora.detect (peers' files)", best(lambda: [vellora.detect(d) for d in few]),
                       len(few))
        try:
            import chardet
            row("chardet.detect", best(lambda: [chardet.detect(d) for d in few], 1), len(few),
                mine_few)
        except ImportError:
            print("chardet: not installed (python3-chardet), skipped")
        try:
            import charset_normalizer
            row("charset_normalizer.from_bytes().best()",
                best(lambda: [charset_normalizer.from_bytes(d).best() for d in few], 1), len(few),
                mine_few)
        except ImportError:
            print("charset_normalizer: not installed (python3-charset-normalizer), skipped")

        mine = row("vellora.detect (all files)", best(lambda: [vellora.detect(d) for d in datas]),
                   len(datas))
        row("vellora detect --deep --json -j 1 (the tool)",
            best(lambda: tool_run(args.tool, ["detect", "--deep", "--json", "-j", "1"], paths)),
            len(paths), mine)

        # The files that convert: the tool's one output stops at the first that does not.
        texts = []
        for path, data in zip(paths, datas):
            try:
                vellora.decode(data)
                texts.append((path, data))
            except (ValueError, UnicodeDecodeError):
                pass
        decoded = row(f"vellora.decode ({len(texts)} that convert)",
                      best(lambda: [vellora.decode(d) for _, d in texts]), len(texts))
        row("vellora convert -j 1 -o /dev/null (the tool)",
            best(lambda: tool_run(args.tool, ["convert", "-j", "1", "-o", "/dev/null"],
                                  [p for p, _ in texts])), len(texts), decoded)

        # Threads of a pool that lives through the runs (each thread opens its
        # decoders once), on the small files and on those of 32 KiB and more:
        # what the GIL costs shows on the small ones, where each call's own
        # work is short beside taking the GIL back.
        small = [d for d in datas if len(d) < 32768]
        large = [d for d in datas if len(d) >= 32768]
        # Beside it, the standard library's hashlib.sha256, which releases the
        # GIL too (on 2 KiB and more): how threads of this Python on this
        # machine scale at best.
        for label, part, function in (("vellora.detect < 32 KiB", small, vellora.detect),
                                      ("vellora.detect >= 32 KiB", large, vellora.detect),
                                      ("hashlib.sha256 >= 32 KiB", large, hashlib.sha256)):
            if not part:
                continue
            one = None
            for count in (1, 2, 4, 8):
                with ThreadPoolExecutor(count) as pool:
                    shares = [part[i::count] for i in range(count)]
                    list(pool.map(lambda share: [function(d) for d in share[:20]], shares))
                    seconds = best(lambda: list(
                        pool.map(lambda share: [function(d) for d in share], shares)))
                one = one or seconds
                name = f"{label}, {count} thread{'' if count == 1 else 's'}"
                print(f"{name:<44} {seconds / len(part) * 1e6:10.1f} "
                      f"{one / seconds:9.2f}x the speed of 1")
    print(f"({os.cpu_count()} processors)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
