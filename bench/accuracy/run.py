"""Accuracy benchmark: makes the corpus, judges every file with every
detector, and writes the table and the plot.

  /usr/bin/python3 bench/accuracy/run.py --tool build/accuracy/tool/tools/vellora

scripts/accuracy installs what it needs, builds the tool and runs this.
--fast judges a tenth of the documents, and --only picks detectors, for
quick turns while tuning: `--fast --only vellora,"vellora --deep"`.
"""

import argparse
import collections
import json
import os
import pathlib
import sys

import charsets
import corpus
import detectors
import report

HERE = pathlib.Path(__file__).resolve().parent
LONG = 4096  # bytes: a long file is more than twice the sample


NOTE = """\
A verdict is right when decoding the file with it gives the text back (a
leading byte-order mark is dropped first). *ASCII head*: files whose first
2048 bytes are all ASCII; *GBK, long*: GBK files over 4 KiB with Chinese in
their first 2048 bytes. Time: the wall time of all of a detector's calls, a
thousand files a call. ICU has no command that detects (uconv only
converts), so its detector is called in this process, on each whole file:
its time has no process start in it."""


def misses(results, manifest, answers, limit=3):
    """For each detector, its wrong answers by kind: how many, and a few
    files for each."""
    lines = []
    for label, right, _ in results:
        if right is None:
            continue
        wrong = collections.defaultdict(list)
        for e in manifest:
            if not right[e["path"]]:
                wrong[e["kind"], answers[e["path"]][label]].append(e["path"])
        lines.append(f"{label}: {sum(map(len, wrong.values()))} wrong")
        for (kind, answer), paths in sorted(wrong.items(), key=lambda kv: -len(kv[1])):
            shown = (os.path.relpath(p) for p in paths[:limit])
            lines.append(f"  {kind} as {answer}: {len(paths)}, e.g. " + " ".join(shown))
    return "\n".join(lines)


def columns_of(manifest):
    """The kinds of file, then the hard cases among them: GBK and Big5 files
    whose first 2048 bytes are ASCII (a roff header, say), and long GBK
    files with Chinese in those bytes, where the GBK and Big5 scores meet on
    a full sample."""
    def where(test):
        return [e["path"] for e in manifest if test(e)]
    columns = [(kind, where(lambda e, k=kind: e["kind"] == k)) for kind, _, _ in corpus.KINDS]
    for legacy in ("GBK", "Big5"):
        columns.append((f"{legacy}, ASCII head",
                        where(lambda e, k=legacy: e["kind"] == k and e["ascii_head"])))
    columns.append(("GBK, long", where(lambda e: e["kind"] == "GBK" and not e["ascii_head"]
                                       and e["bytes"] > LONG)))
    return columns


def sizes_of(manifest):
    return [(f"{label} B" if label != "whole" else "whole",
             [e["path"] for e in manifest if e["size"] == label])
            for label in map(corpus.size_label, corpus.SIZES)]


def counts_table(manifest):
    labels = [corpus.size_label(s) for s in corpus.SIZES]
    count = collections.Counter((e["kind"], e["size"]) for e in manifest)
    lines = ["| Kind | " + " | ".join(f"{s} B" if s != "whole" else s for s in labels)
             + " | files | MiB |", "|" + "---|" * (len(labels) + 3)]
    for kind, _, _ in corpus.KINDS:
        size = sum(e["bytes"] for e in manifest if e["kind"] == kind) / 2**20
        lines.append(f"| {kind} | " + " | ".join(str(count[kind, s]) for s in labels)
                     + f" | {sum(count[kind, s] for s in labels)} | {size:.1f} |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", required=True, help="the vellora binary")
    parser.add_argument("--out", default="build/accuracy", help="where the corpus goes")
    parser.add_argument("--fast", action="store_true", help="a tenth of the documents")
    parser.add_argument("--only", help="comma-separated detector labels")
    parser.add_argument("--misses", action="store_true",
                        help="also list each detector's wrong answers")
    parser.add_argument("--results", help="where the table and plot go (default: bench/accuracy"
                        " for a full run, else OUT)")
    args = parser.parse_args()

    out = pathlib.Path(args.out).resolve()
    full = not args.fast and not args.only
    results_dir = pathlib.Path(args.results) if args.results else (HERE if full else out)
    results_dir.mkdir(parents=True, exist_ok=True)

    everyone = detectors.all_detectors(str(pathlib.Path(args.tool).resolve()))
    wanted = set(args.only.split(",")) if args.only else None
    if wanted and (unknown := wanted - {label for label, _ in everyone}):
        parser.error(f"--only: no detector {', '.join(sorted(unknown))}; there are: "
                     + ", ".join(label for label, _ in everyone))

    manifest = corpus.build(out / "corpus", 10 if args.fast else 1)
    paths = [e["path"] for e in manifest]
    data = {e["path"]: pathlib.Path(e["path"]).read_bytes() for e in manifest}
    texts = {e["path"]: corpus.truth(e) for e in manifest}
    counts = counts_table(manifest)
    summary = (f"Corpus: {len(manifest)} files, {sum(map(len, data.values())) / 2**20:.1f} MiB,"
               f" from {len({e['document'] for e in manifest})} documents.")
    print(f"{summary}\n\n{counts}\n")

    results, answers, missing = [], collections.defaultdict(dict), []
    for label, run in everyone:
        if wanted is not None and label not in wanted:
            continue
        if run is None:
            missing.append(label)
            results.append((label, None, 0.0))
            continue
        print(f"judging with {label} ...", file=sys.stderr, flush=True)
        found, seconds = run(paths)
        right = {}
        for path in paths:
            answers[path][label] = found.get(path)
            right[path] = charsets.is_right(found.get(path), data[path], texts[path])
        results.append((label, right, seconds))

    note = NOTE
    if missing:
        note += ("\n\nNot judged here (not installed, or not in this build): "
                 + ", ".join(missing) + ".")
    columns, sizes = columns_of(manifest), sizes_of(manifest)
    table = report.markdown(results, columns, sizes, note)
    print(table)
    if args.misses:
        print(misses(results, manifest, answers))
    (results_dir / "accuracy.md").write_text(f"{summary}\n\n{counts}\n\n{table}")
    report.plot(results, columns, results_dir / "accuracy.png",
                f"Share right, {len(manifest)} files", len(corpus.KINDS))
    (out / "answers.json").write_text(json.dumps(
        [{**e, "answers": answers[e["path"]]} for e in manifest], indent=0, ensure_ascii=False))
    print(f"\nWritten: {results_dir / 'accuracy.md'}, {results_dir / 'accuracy.png'};"
          f" every answer in {out / 'answers.json'}", file=sys.stderr)


if __name__ == "__main__":
    main()
