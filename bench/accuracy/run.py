"""Accuracy benchmark: makes the corpus, judges every file with every
detector, converts every file with vellora convert, and writes the tables
and the plot.

  /usr/bin/python3 bench/accuracy/run.py --tool build/accuracy/tool/tools/vellora

scripts/accuracy installs what it needs, builds the tool and runs this.
--fast judges a tenth of the documents, and --only picks detectors, for
quick turns while tuning: `--fast --only "vellora --deep" --misses fit`.
Rules are fitted on the fit part's misses only; the held-out part is the
score.
"""

import argparse
import collections
import json
import os
import pathlib
import sys

import charsets
import conversions
import corpus
import detectors
import report
import snippets

HERE = pathlib.Path(__file__).resolve().parent
PARTS = ("held-out", "fit")
MISSES_FILE = "misses-{part}.tsv"
WRONG_FILE = "wrong-conversions-{part}.tsv"
HEADINGS = {"held-out": "Held-out part: the score (no rule was fitted on these documents)",
            "fit": "Fit part (the part that rules are fitted on)"}


NOTE = """\
A verdict is right when decoding the file with it gives the text back (a
leading byte-order mark is dropped first). For the other scripts (text in
none of the encodings the tool names), naming no encoding is right too
(vellora's UNKNOWN, uchardet's and file's unknown, enca's ???, chardetect's
and normalizer's none), for every detector alike; any other answer that does
not give the text back is wrong. Time: the wall time of all of a detector's
calls over every file of both parts, a thousand files a call. ICU has no
command that detects (uconv only converts), so its detector is called in
this process, on each whole file: its time has no process start in it.

enca is told each file's language, as a user who knows it would tell it:
`-L zh` for Chinese, `-L ru`, `uk`, `bg`, `pl`, `cs` or `hu` for the
catalogues of those languages, and `-L none` (multibyte encodings only) for
the languages enca does not know (`enca --list languages`): Japanese,
Korean, and the Western, Greek, Hebrew, Arabic, Thai, Vietnamese and Turkish
texts.

Conversions: `vellora convert FILE` a file, as a user runs it, its exit
status and standard output kept apart for each. *Right*: status 0 and the
file's text in UTF-8 (a leading mark dropped); *wrong, status 0*: status 0
and any other output, the outcome that must not happen; *refused*: status 1
with the tool's "not converted" (a close call, UTF-16 of either byte order,
text in none of its encodings, binary); *stopped*: status 1 after a
conversion error part way; *other*: any other status."""


def kind_rows(manifest, test=lambda e: True):
    rows = collections.defaultdict(list)
    for e in manifest:
        if test(e):
            rows[e["kind"]].append(e["path"])
    return [(kind.name, rows[kind.name]) for kind in corpus.KINDS]


def counts_table(manifest, left_out):
    labels = [corpus.size_label(s) for s in corpus.SIZES]
    count = collections.Counter((e["kind"], e["size"]) for e in manifest)
    parts = collections.Counter((e["kind"], e["part"]) for e in manifest)
    lines = ["| Kind | " + " | ".join(f"{s} B" if s != "whole" else s for s in labels)
             + " | files | fit | held-out | MiB | documents left out |",
             "|" + "---|" * (len(labels) + 6)]
    why = collections.defaultdict(list)
    for (kind, reason), n in sorted(left_out.items()):
        why[kind].append(f"{n} {reason}")
    for kind in corpus.KINDS:
        files = sum(count[kind.name, s] for s in labels)
        if not files and not why[kind.name]:
            continue
        size = sum(e["bytes"] for e in manifest if e["kind"] == kind.name) / 2**20
        lines.append(f"| {kind.name} | " + " | ".join(str(count[kind.name, s]) for s in labels)
                     + f" | {files} | {parts[kind.name, 'fit']} | {parts[kind.name, 'held-out']}"
                     + f" | {size:.1f} | {', '.join(why[kind.name])} |")
    return "\n".join(lines)


def misses(results, manifest, answers, details, part, out, limit=3, name="files"):
    """For each detector, its wrong answers on one part by kind and answer:
    how many, and a few files of each; every one of them goes to a file."""
    lines = []
    entries = [e for e in manifest if part == "all" or e["part"] == part]
    for label, right, _ in results:
        if right is None:
            continue
        wrong = collections.defaultdict(list)
        for e in entries:
            if not right[e["path"]]:
                wrong[e["kind"], answers[e["path"]][label]].append(e)
        lines.append(f"{label}: {sum(map(len, wrong.values()))} wrong of {len(entries)}"
                     f" {name} ({part})")
        for (kind, answer), missed in sorted(wrong.items(), key=lambda kv: -len(kv[1])):
            shown = " ".join(os.path.relpath(e["path"]) for e in missed[:limit])
            lines.append(f"  {kind} as {answer}: {len(missed)}, e.g. {shown}")
        if label == report.DEEP:
            rows = ["path\tkind\tsize\tanswer\tdetails"]
            for (kind, answer), missed in sorted(wrong.items()):
                rows += [f"{e['path']}\t{kind}\t{e['size']}\t{answer}\t"
                         + json.dumps(details[label].get(e["path"], {}), ensure_ascii=False)
                         for e in missed]
            listing = out / MISSES_FILE.format(part=part if name == "files" else f"{part}-{name}")
            listing.write_text("\n".join(rows) + "\n")
            lines.append(f"  (every one, with its runner-up and margin: {listing})")
    return "\n".join(lines)


def part_tables(results, short_results, manifest, short, part, done, deep_details):
    """The section of one part: the goal lines; vellora --deep by kind and
    cut; every detector by kind over cuts of 300 bytes and more, and at 64;
    vellora convert's outcomes by kind; what the margin means; and the
    snippets."""
    mine = [e for e in manifest if e["part"] == part]
    mine_short = [e for e in short if e["part"] == part]
    long_ = kind_rows(mine, lambda e: e["size"] != "64")
    at_64 = kind_rows(mine, lambda e: e["size"] == "64")
    own = None if done is None else {e["path"]: done[e["path"]] for e in mine}
    own_short = None if done is None else {e["path"]: done[e["path"]] for e in mine_short}
    deep = dict((label, right) for label, right, _ in results).get(report.DEEP)
    deep_short = dict((label, right) for label, right, _ in short_results).get(report.DEEP)
    lines = [f"## {HEADINGS[part]}", "", "Goals:", "",
             report.goals(results, short_results, long_, mine, mine_short, own, own_short,
                          deep_details)]
    if deep is not None:
        cuts = [(f"{s} B" if s != "whole" else s, {e["path"] for e in mine if e["size"] == s})
                for s in map(corpus.size_label, corpus.SIZES)]
        lines += ["", f"{report.DEEP}, share right by kind and cut ({part} part;"
                  " files in brackets):", "", report.by_cut(deep, kind_rows(mine), cuts)]
    lines += ["", f"Share right, in percent, by kind ({part} part; files in brackets),"
              " cuts of 300 bytes and more:", "",
              report.by_detector(results, long_ + [("all", [p for _, ps in long_ for p in ps])]),
              "", f"The same at 64 bytes ({part} part):", "",
              report.by_detector(results, at_64 + [("all", [p for _, ps in at_64 for p in ps])])]
    guides = kind_rows([e for e in mine if e["guide"]])
    if deep is not None and any(ps for _, ps in guides):
        lines += ["", f"The sources held out whole alone (the guides, added after the rules,"
                  " and the lexicons, added with the model; every cut):", "",
                  report.by_detector(results, guides + [("all", [p for _, ps in guides
                                                                 for p in ps])])]
    if own is not None:
        rows = kind_rows(mine)
        lines += ["", f"vellora convert FILE, by kind ({part} part, every cut):", "",
                  report.conversion_table(rows + [("all", [p for _, ps in rows for p in ps])],
                                          own)]
    if deep is not None:
        lines += ["", f"What the margin means: {report.DEEP}'s answers by how sure it was"
                  f" ({part} part, every file; close calls and other weak answers apart):", "",
                  report.reliability(deep, [e["path"] for e in mine], deep_details)]
    if deep_short is not None:
        rows = kind_rows(mine_short)
        lines += ["", f"Snippets of {snippets.SMALLEST} to {snippets.LARGEST} bytes ({part}"
                  f" part): {report.DEEP} right, in percent, by kind and size band:", "",
                  report.by_cut(deep_short, rows,
                                [(f"{b} B", {e["path"] for e in mine_short if e["size"] == b})
                                 for b in snippets.band_labels()])]
        lines += ["", f"What the margin means on the snippets ({part} part), by size band:", "",
                  report.reliability_by_band(
                      deep_short, {b: [e["path"] for e in mine_short if e["size"] == b]
                                   for b in snippets.band_labels()}, deep_details)]
    if own_short is not None:
        rows = kind_rows(mine_short)
        lines += ["", f"vellora convert on the snippets, by kind ({part} part):", "",
                  report.conversion_table(rows + [("all", [p for _, ps in rows for p in ps])],
                                          own_short),
                  "", f"Refused, by size band ({part} part; Chinese, Japanese and Korean"
                  " snippets, and the other scripts', which are all to be refused):", "",
                  report.refusals_by_band(mine_short, own_short, snippets.band_labels()),
                  "", f"Refused, by kind and size band ({part} part):", "",
                  report.refusals_by_kind_and_band(mine_short, own_short,
                                                   snippets.band_labels())]
    return "\n".join(lines)


def wrong_conversions(manifest, answers, done, part, out):
    """The conversions of one part that exited 0 with another text (where
    the output first leaves the text), and those that ended with a status
    other than 0 and 1: all of them, and to a file."""
    entries = [e for e in manifest if part == "all" or e["part"] == part]
    wrong = [e for e in entries if done[e["path"]].outcome == "wrong"]
    other = [e for e in entries if done[e["path"]].outcome == "other"]
    lines = [f"vellora convert: {len(wrong)} exited 0 with a wrong text, {len(other)} with"
             f" another status than 0 or 1 ({part})"]
    rows = ["path\tkind\tsize\tdetect --deep\tstatus\toffset\tout\texpected"]
    for e in wrong:
        at, got, expected = conversions.first_difference(done[e["path"]].output,
                                                         corpus.truth(e))
        answer = answers[e["path"]].get(report.DEEP)
        lines.append(f"  {os.path.relpath(e['path'])} ({e['kind']}, detect --deep {answer}):"
                     f" from character {at}: {got!r}, not {expected!r}")
        rows.append(f"{e['path']}\t{e['kind']}\t{e['size']}\t{answer}\t0\t{at}\t{got!r}"
                    f"\t{expected!r}")
    for e in other:
        status, answer = done[e["path"]].status, answers[e["path"]].get(report.DEEP)
        lines.append(f"  {os.path.relpath(e['path'])} ({e['kind']}, detect --deep {answer}):"
                     f" status {status}")
        rows.append(f"{e['path']}\t{e['kind']}\t{e['size']}\t{answer}\t{status}\t\t\t")
    listing = out / WRONG_FILE.format(part=part)
    listing.write_text("\n".join(rows) + "\n")
    lines.append(f"  (every one: {listing})")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", required=True, help="the vellora binary")
    parser.add_argument("--out", default="build/accuracy", help="where the corpus goes")
    parser.add_argument("--fast", action="store_true", help="a tenth of the documents")
    parser.add_argument("--only", help="comma-separated detector labels")
    parser.add_argument("--misses", nargs="?", const="all", choices=("fit", "held-out", "all"),
                        help="also list each detector's wrong answers, and vellora convert's"
                        " wrong texts, on this part (fit: the part to fit rules on; alone: both)")
    parser.add_argument("--results", help="where the tables and plot go (default: bench/accuracy"
                        " for a full run, else OUT)")
    args = parser.parse_args()

    out = pathlib.Path(args.out).resolve()
    tool = str(pathlib.Path(args.tool).resolve())
    full = not args.fast and not args.only
    results_dir = pathlib.Path(args.results) if args.results else (HERE if full else out)
    results_dir.mkdir(parents=True, exist_ok=True)

    wanted = set(args.only.split(",")) if args.only else None
    if wanted and (unknown := wanted - set(detectors.LABELS)):
        parser.error(f"--only: no detector {', '.join(sorted(unknown))}; there are: "
                     + ", ".join(detectors.LABELS))

    manifest, left_out = corpus.build(out / "corpus", 10 if args.fast else 1)
    short = snippets.build(out / "snippets", 10 if args.fast else 1)
    paths = [e["path"] for e in manifest]
    entries = {e["path"]: e for e in manifest + short}
    data = {e["path"]: pathlib.Path(e["path"]).read_bytes() for e in manifest + short}
    texts = {e["path"]: corpus.truth(e, data[e["path"]]) for e in manifest + short}
    counts = counts_table(manifest, left_out)
    documents = {e["document"]: e["part"] for e in manifest}
    fit = sum(1 for part in documents.values() if part == "fit")
    summary = (f"Corpus: {len(manifest)} files, {sum(len(data[p]) for p in paths) / 2**20:.1f} MiB,"
               f" from {len(documents)} documents ({fit} fit, {len(documents) - fit} held out);"
               f" and {len(short)} snippets of {snippets.SMALLEST} to {snippets.LARGEST} bytes.")
    print(f"{summary}\n\n{counts}\n")

    everyone = detectors.all_detectors(tool, {e["path"]: e["lang"] for e in manifest + short})
    results, answers, details, missing = [], collections.defaultdict(dict), {}, []
    short_results = []
    for label, run in everyone:
        if wanted is not None and label not in wanted:
            continue
        if run is None:
            missing.append(label)
            results.append((label, None, {}))
            continue
        print(f"judging with {label} ...", file=sys.stderr, flush=True)
        right, times = judge(run, label, by_band(manifest), answers, details, data, texts,
                             entries)
        results.append((label, right, times))
        if label in report.ON_SNIPPETS:
            print(f"judging the snippets with {label} ...", file=sys.stderr, flush=True)
            right, times = judge(run, label, by_band(short), answers, details, data, texts,
                                 entries)
            short_results.append((label, right, times))

    # The floor of every detector's time: reading the same files, as cat
    # and wc -l do (wc -l writes a line a file, as a detector does).
    floor = []
    if wanted is None:
        for name, command in (("cat", ["/bin/cat"]), ("wc -l", ["/usr/bin/wc", "-l"])):
            for what, manifest_ in (("files", manifest), ("snippets", short)):
                times = {band: (detectors.run_batched(command, paths_, lambda b, o: {})[1],
                                len(paths_)) for band, paths_ in by_band(manifest_).items()}
                floor.append((f"{name}, the floor ({what})", {}, times))

    # convert goes by the deeper look: it is judged with it.
    done, convert_seconds = None, 0.0
    if report.DEEP not in missing and (wanted is None or report.DEEP in wanted):
        if conversions.supported(tool):
            print("converting every file and snippet with vellora convert ...", file=sys.stderr,
                  flush=True)
            done, convert_seconds = conversions.convert_all(
                tool, [(e["path"], e["codec"]) for e in manifest + short])
        else:
            missing.append("vellora convert")

    note = NOTE
    if missing:
        note += ("\n\nNot judged here (not installed, or not in this build): "
                 + ", ".join(missing) + ".")
    deep_details = details.get(report.DEEP, {})
    tables = "\n\n".join(part_tables(results, short_results, manifest, short, part, done,
                                      deep_details) for part in PARTS)
    tables += "\n\n## Time\n\n" + report.floor_goal(results, short_results, floor)
    tables += ("\n\n" + report.timing(results + [
        (f"{label} (snippets)", right, times) for label, right, times in short_results] + floor))
    if done is not None:
        tables += (f"\n\nvellora convert, a process a file, {os.cpu_count()} at once:"
                   f" {convert_seconds:.1f} s for the {len(done)} files and snippets.")
    versions = ", ".join(corpus.package_versions().splitlines())
    tables += (f"\n\n## The corpus\n\n{summary}\n\n{counts}\n\n"
               f"The snippets, by kind and size band:\n\n{snippet_counts(short)}\n\n"
               f"Its fingerprint (every file's place and bytes, sha256):"
               f" `{corpus.fingerprint(manifest, data)}`. Read from: {versions}.")
    tables += "\n\n" + note + "\n"
    print(tables)
    if args.misses:
        print(misses(results, manifest, answers, details, args.misses, out))
        print(misses(short_results, short, answers, details, args.misses, out, name="snippets"))
        if done is not None:
            print(wrong_conversions(manifest + short, answers, done, args.misses, out))
    (results_dir / "accuracy.md").write_text(f"{summary}\n\n{tables}")
    held_out = [e for e in manifest if e["part"] == "held-out" and e["size"] != "64"]
    report.plot(results, kind_rows(held_out), len(paths), results_dir / "accuracy.png",
                f"Share right, held-out part,\ncuts of 300 bytes and more ({len(held_out)} files)")
    corpus.write_json(out / "answers.json", [
        {**e, "answers": answers[e["path"]],
         "details": {label: d[e["path"]] for label, d in details.items() if e["path"] in d},
         **({"convert": {"outcome": done[e["path"]].outcome, "status": done[e["path"]].status,
                         "message": done[e["path"]].message}} if done else {})}
        for e in manifest + short])
    print(f"\nWritten: {results_dir / 'accuracy.md'}, {results_dir / 'accuracy.png'};"
          f" every answer in {out / 'answers.json'}", file=sys.stderr)


BAND_ORDER = [corpus.size_label(s) for s in corpus.SIZES] + snippets.band_labels()


def by_band(manifest):
    """The paths of each size band (a cut, or a snippet's band), smallest
    first."""
    bands = collections.defaultdict(list)
    for e in manifest:
        bands[e["size"]].append(e["path"])
    return {band: bands[band] for band in sorted(bands, key=BAND_ORDER.index)}


def judge(run, label, bands, answers, details, data, texts, entries):
    """One detector over each band in turn: whether each answer is right, and
    the time of each band (with the number of its files)."""
    right, times = {}, {}
    details.setdefault(label, {})
    for band, paths in bands.items():
        found, spent, said = run(paths)
        details[label].update(said)
        times[band] = (spent, len(paths))
        for path in paths:
            answers[path][label] = found.get(path)
            right[path] = charsets.is_right(found.get(path), data[path], texts[path],
                                            entries[path]["negative"])
    return right, times


def snippet_counts(short):
    labels = snippets.band_labels()
    count = collections.Counter((e["kind"], e["size"]) for e in short)
    kinds = sorted({e["kind"] for e in short}, key=[k.name for k in corpus.KINDS].index)
    lines = ["| Kind | " + " | ".join(f"{b} B" for b in labels) + " | snippets |",
             "|" + "---|" * (len(labels) + 2)]
    for kind in kinds:
        lines.append(f"| {kind} | " + " | ".join(str(count[kind, b]) for b in labels)
                     + f" | {sum(count[kind, b] for b in labels)} |")
    return "\n".join(lines)


if __name__ == "__main__":
    main()
