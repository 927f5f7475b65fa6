"""The accuracy report: Markdown tables, the goal lines and a plot of the
share right.

results: [(label, {path: right} or None, times)], in table order (None: not
judged here), times: {size band: (detectors.Time, files)}; rows: [(heading,
[paths])]; conversions: {path: Conversion}.
"""

import collections
import pathlib

import conversions
import sources

DEEP = "vellora --deep"
MINE = ("vellora", DEEP)
ON_SNIPPETS = (DEEP, "uchardet")  # the snippets are judged by these alone
GOAL_SHARE = 99.5  # percent right on every kind, cuts of 300 bytes and more
GOAL_SURE = 99.9  # percent right of the answers that are not close calls, every kind
GOAL_REFUSED = 0.5  # percent of the CJK files of 300 bytes and more refused, at most
GOAL_SPEED = 5.0  # times uchardet's speed, on one thread, in every size band from 2 KiB up
# Snippets refused at most, percent of the CJK ones of each size band.
GOAL_REFUSED_SNIPPETS = {"5-19": 20.0, "20-59": 3.0, "60-119": 1.0, "120-300": 1.0}
# Wrong texts with status 0 on snippets under 20 bytes, at most one in this many.
GOAL_WRONG_SHORT = 10_000
# Size bands held to GOAL_SPEED; below them, the floor (GOAL_FLOOR).
SPEED_BANDS = ("2048", "8192", "whole")
# Named by the tool and converted by it, though glibc's iconv has no
# converter: the tool unwraps HZ into GB2312.
UNWRAPPED = ("HZ-GB-2312",)
MARGIN_BANDS = (0, 8, 16, 20, 24, 28, 32, 40, 48, 64, 96, 128)


def percent(right, total):
    """One decimal, where only all right reads 100 and only none 0."""
    if total == 0:
        return "–"
    if right in (0, total):
        return "100" if right else "0"
    return f"{min(max(100.0 * right / total, 0.1), 99.9):.1f}"


def share(right, paths):
    return percent(sum(right[p] for p in paths), len(paths))


def by_detector(results, rows):
    """Kinds as rows, detectors as columns."""
    judged = [(label, right) for label, right, _ in results]
    out = ["| Kind (files) | " + " | ".join(label for label, _ in judged) + " |",
           "|" + "---|" * (len(judged) + 1)]
    for heading, paths in rows:
        if not paths:
            continue
        cells = [share(right, paths) if right is not None else "–" for _, right in judged]
        out.append(f"| {heading} ({len(paths)}) | " + " | ".join(cells) + " |")
    return "\n".join(out)


def by_cut(right, rows, cuts):
    """One detector: kinds as rows, cuts as columns. cuts: [(heading,
    {path})], each a set of the paths of that cut."""
    out = ["| Kind | " + " | ".join(heading for heading, _ in cuts) + " |",
           "|" + "---|" * (len(cuts) + 1)]
    for heading, paths in rows:
        if not paths:
            continue
        cells = []
        for _, members in cuts:
            mine = [p for p in paths if p in members]
            cells.append(f"{share(right, mine)} ({len(mine)})" if mine else "–")
        out.append(f"| {heading} | " + " | ".join(cells) + " |")
    return "\n".join(out)


def conversion_table(rows, done):
    """vellora convert's outcomes by kind: kinds as rows."""
    heads = {"right": "right", "wrong": "**wrong, status 0**", "refused": "refused (1)",
             "stopped": "stopped (1)", "other": "other status"}
    out = ["| Kind | files | " + " | ".join(heads[o] for o in conversions.OUTCOMES) + " |",
           "|" + "---|" * (len(conversions.OUTCOMES) + 2)]
    for heading, paths in rows:
        if not paths:
            continue
        counts = {o: 0 for o in conversions.OUTCOMES}
        for path in paths:
            counts[done[path].outcome] += 1
        out.append(f"| {heading} | {len(paths)} | "
                   + " | ".join(str(counts[o]) for o in conversions.OUTCOMES) + " |")
    return "\n".join(out)


def ms_per_thousand(seconds, files):
    return 1e6 * seconds / files if files else 0.0


def total(times):
    """The wall and processor seconds of every band, and the files."""
    wall = sum(t.wall for t, _ in times.values())
    cpu = sum(t.cpu for t, _ in times.values())
    return wall, cpu, sum(n for _, n in times.values())


def refused_share(entries, done):
    """The refused conversions of the Chinese, Japanese and Korean files, and
    how many files those are."""
    cjk = [e for e in entries if not e["negative"]]
    refused = sum(1 for e in cjk if done[e["path"]].outcome == "refused")
    return refused, len(cjk)


def sure_by_kind(right, entries, details):
    """Per kind: the answers above the close-call line (no weak flag), and
    how many of them are right."""
    sure = collections.defaultdict(lambda: [0, 0])
    for e in entries:
        said = details.get(e["path"], {})
        if said.get("flags") or "how" not in said:
            continue
        sure[e["kind"]][0] += 1
        sure[e["kind"]][1] += right[e["path"]]
    return sure


def goals(results, short_results, rows, entries, short, done, done_short, details):
    """The goal figures as pass/fail lines. rows: the part's kinds over cuts
    of 300 bytes and more; entries, short: the part's files and snippets;
    done, done_short: their conversions, or None when not run; details:
    the deeper look's runner-up, margin and flags by path."""
    judged = {label: (right, times) for label, right, times in results if right is not None}
    judged_short = {label: (right, times) for label, right, times in short_results
                    if right is not None}
    lines = []

    def line(passed, what, detail):
        mark = "–" if passed is None else ("PASS" if passed else "FAIL")
        lines.append(f"- **{mark}** {what}: {detail}")

    rows = [(h, p) for h, p in rows if p]
    deep = judged.get(DEEP, (None, 0))[0]
    share_goal = f"{DEEP} ≥ {GOAL_SHARE:g}% on every kind, cuts of 300 bytes and more"
    peer_goal = f"{DEEP} at least the best peer on every kind, cuts of 300 bytes and more"
    sure_goal = (f"{DEEP}: on every kind, ≥ {GOAL_SURE:g}% of the answers above the close-call"
                 " line right (every cut)")
    if deep is None:
        for goal in (share_goal, peer_goal, sure_goal):
            line(None, goal, "not judged in this run")
    else:
        below = [(h, share(deep, p)) for h, p in rows
                 if 100.0 * sum(deep[x] for x in p) / len(p) < GOAL_SHARE]
        line(not below, share_goal,
             f"below on {len(below)} of {len(rows)} kinds" + (": " if below else "")
             + ", ".join(f"{h} {v}%" for h, v in below))
        peers = {label: right for label, (right, _) in judged.items() if label not in MINE}
        if not peers:
            line(None, peer_goal, "no peer judged in this run")
        else:
            behind = []
            for heading, paths in rows:
                mine = sum(deep[p] for p in paths)
                best, label = max((sum(right[p] for p in paths), label)
                                  for label, right in peers.items())
                if mine < best:
                    behind.append(f"{heading} {percent(mine, len(paths))}%"
                                  f" (best peer {label} {percent(best, len(paths))}%)")
            line(not behind, peer_goal,
                 f"behind on {len(behind)} of {len(rows)} kinds ({len(peers)} peers)"
                 + (": " if behind else "") + "; ".join(behind))
        sure = sure_by_kind(deep, entries, details)
        low = [(k, n, r) for k, (n, r) in sure.items() if 100.0 * r < GOAL_SURE * n]
        answered = sum(n for n, _ in sure.values())
        line(not low, sure_goal,
             f"{sum(r for _, r in sure.values())} of {answered} right"
             + (", below on " if low else "; no kind below")
             + ", ".join(f"{k} {percent(r, n)}% ({n - r} of {n} wrong)" for k, n, r in low))
    library = judged.get("vellora", (None, 0))[0]
    cut_goal = f"{DEEP} on 64-byte cuts never wrong where the library's own verdict is right"
    if deep is not None and library is not None:
        cuts = [e["path"] for e in entries if e["size"] == "64" and library[e["path"]]]
        worse = [p for p in cuts if not deep[p]]
        line(not worse, cut_goal, f"wrong on {len(worse)} of the {len(cuts)} the library"
             " answers right")
    else:
        line(None, cut_goal, "not both judged in this run")
    deep_short = judged_short.get(DEEP, (None, 0))[0]
    if deep_short is not None:
        sure = sure_by_kind(deep_short, short, details)
        low = [(k, n, r) for k, (n, r) in sure.items() if 100.0 * r < GOAL_SURE * n]
        answered = sum(n for n, _ in sure.values())
        line(not low, f"the same on the snippets of 5 to 300 bytes",
             f"{sum(r for _, r in sure.values())} of {answered} right"
             + (", below on " if low else "; no kind below")
             + ", ".join(f"{k} {percent(r, n)}% ({n - r} of {n} wrong)" for k, n, r in low))
    wrong_goal = "0 conversions that exit 0 with a wrong text (vellora convert, every cut)"
    if done is None:
        line(None, wrong_goal, "not run in this run")
    else:
        count = collections.Counter(c.outcome for c in done.values())
        line(count["wrong"] == 0, wrong_goal,
             f"{count['wrong']} of {len(done)} files ({count['refused']} refused,"
             f" {count['stopped']} stopped, {count['other']} with another status)")
        lexicon = sources.LEXICON_PREFIX
        for what, test in (("the guides, sources added after the rules",
                             lambda e: e["guide"] and not e["unit"].startswith(lexicon)),
                            ("the lexicons, a source of another kind added with the model",
                             lambda e: e["unit"].startswith(lexicon))):
            held = [e["path"] for e in entries if test(e)]
            held_short = [e["path"] for e in short if test(e)] if done_short else []
            if held:
                wrong = sum(1 for p in held if done[p].outcome == "wrong")
                wrong_short = sum(1 for p in held_short if done_short[p].outcome == "wrong")
                line(wrong + wrong_short == 0, f"the same on {what}",
                     f"{wrong} of {len(held)} files, {wrong_short} of {len(held_short)} snippets")
        refused, cjk = refused_share([e for e in entries if e["size"] != "64"], done)
        line(100.0 * refused <= GOAL_REFUSED * cjk,
             f"at most {GOAL_REFUSED:g}% of the Chinese, Japanese and Korean files of 300 bytes"
             " and more refused", f"{refused} of {cjk} ({percent(refused, cjk)}%; HZ included)")
        for name in UNWRAPPED:
            mine = [e["path"] for e in entries if e["encoding"] == name]
            right = sum(1 for p in mine if done[p].outcome == "right")
            if mine:
                line(right + sum(1 for p in mine if done[p].outcome == "refused") == len(mine)
                     and right > 0, f"{name} (which the tool unwraps into GB2312) converted",
                     f"{right} of {len(mine)} right")
    if done_short is not None:
        short_by_band = collections.defaultdict(list)
        for e in short:
            short_by_band[e["size"]].append(e)
        under_20 = [e for e in short if e["bytes"] < 20]
        from_20 = [e for e in short if e["bytes"] >= 20]
        wrong_under = sum(1 for e in under_20 if done_short[e["path"]].outcome == "wrong")
        wrong_from = sum(1 for e in from_20 if done_short[e["path"]].outcome == "wrong")
        line(wrong_from == 0, "0 conversions that exit 0 with a wrong text, snippets of 20 to"
             " 300 bytes", f"{wrong_from} of {len(from_20)} snippets")
        line(wrong_under * GOAL_WRONG_SHORT <= len(under_20),
             f"at most 1 in {GOAL_WRONG_SHORT:,} under 20 bytes",
             f"{wrong_under} of {len(under_20)} snippets")
        cells, passed = [], True
        for band, most in GOAL_REFUSED_SNIPPETS.items():
            refused, cjk = refused_share(short_by_band[band], done_short)
            passed = passed and 100.0 * refused <= most * cjk
            cells.append(f"{band} B {percent(refused, cjk)}% ({refused} of {cjk}; at most"
                         f" {most:g}%)")
        line(passed, "Chinese, Japanese and Korean snippets refused, by size band",
             ", ".join(cells))
    speed_goal = (f"{DEEP} at least {GOAL_SPEED:g}× as fast as uchardet, on one thread, in every"
                  " size band from 2 KiB up (processor time per file)")
    bands = []
    for mine, theirs in ((judged, judged), (judged_short, judged_short)):
        if DEEP in mine and "uchardet" in theirs:
            for band, (spent, files) in mine[DEEP][1].items():
                other, _ = theirs["uchardet"][1][band]
                if band in SPEED_BANDS:
                    bands.append((band, other.cpu / spent.cpu if spent.cpu else float("inf")))
    if bands:
        line(all(r >= GOAL_SPEED for _, r in bands), speed_goal,
             ", ".join(f"{band} B {ratio:.1f}×" for band, ratio in bands))
    else:
        line(None, speed_goal, "not both judged in this run")
    return "\n".join(lines)


def how_sure(said):
    """The row of an answer in the reliability table: a weak answer (but a
    close call, which goes by its margin), the way it was sure (a mark,
    valid UTF-8, ASCII), or the band of its margin, in bits, over the
    likelier of the runner-up and no CJK text at all."""
    flags, how, margin = said.get("flags", []), said.get("how"), said.get("margin")
    if flags and (flags != ["close"] or margin is None):
        return "weak: " + ", ".join(flags)
    if how != "text":
        return {"mark": "a byte-order mark", "utf8": "valid UTF-8",
                "ascii": "ASCII alone"}.get(how, how)
    low = max((b for b in MARGIN_BANDS if margin >= b), default=None)
    high = next((b for b in MARGIN_BANDS if b > margin), None)
    return (f"margin under {high}" if low is None else
            f"margin {low} to {high - 1}" if high else f"margin {low} and more")


def row_order(row):
    if row.startswith("margin under"):
        return (1, -1)
    if row.startswith("margin"):
        return (1, int(row.split()[1]))
    return (2 if row.startswith("weak") else 0, row)


def reliability(right, paths, details):
    """The deeper look's answers by how sure it was (how_sure), and the
    share right of each."""
    return reliability_by_band(right, {"answers": paths}, details, single=True)


def reliability_by_band(right, bands, details, single=False):
    """The same, a column for each band of sizes: {band: [paths]}."""
    rows = collections.defaultdict(lambda: collections.defaultdict(lambda: [0, 0]))
    for band, paths in bands.items():
        for path in paths:
            said = details.get(path)
            if said is None:
                continue
            cell = rows[how_sure(said)][band]
            cell[0] += 1
            cell[1] += right[path]
    if single:
        out = ["| How sure | answers | right | share right |", "|---|---|---|---|"]
        for row in sorted(rows, key=row_order):
            n, r = rows[row]["answers"]
            out.append(f"| {row} | {n} | {r} | {percent(r, n)} |")
        return "\n".join(out)
    out = ["| How sure | " + " | ".join(f"{b} B: right of" for b in bands) + " |",
           "|" + "---|" * (len(bands) + 1)]
    for row in sorted(rows, key=row_order):
        cells = []
        for band in bands:
            n, r = rows[row][band]
            cells.append(f"{percent(r, n)} ({r} of {n})" if n else "–")
        out.append(f"| {row} | " + " | ".join(cells) + " |")
    return "\n".join(out)


def refusals_by_kind_and_band(entries, done, bands):
    """Refused conversions of the Chinese, Japanese and Korean snippets, by
    kind and size band: the share and how many of how many."""
    kinds = []
    for e in entries:
        if not e["negative"] and e["kind"] not in kinds:
            kinds.append(e["kind"])
    out = ["| Kind | " + " | ".join(f"{b} B" for b in bands) + " |",
           "|" + "---|" * (len(bands) + 1)]
    for kind in kinds:
        cells = []
        for band in bands:
            mine = [e for e in entries if e["kind"] == kind and e["size"] == band]
            refused = sum(1 for e in mine if done[e["path"]].outcome == "refused")
            cells.append(f"{percent(refused, len(mine))} ({refused} of {len(mine)})"
                         if mine else "–")
        out.append(f"| {kind} | " + " | ".join(cells) + " |")
    return "\n".join(out)


def refusals_by_band(entries, done, bands):
    """Refused conversions by size band, the Chinese, Japanese and Korean
    snippets apart from the other scripts'."""
    out = ["| Snippets | " + " | ".join(f"{b} B" for b in bands) + " | all |",
           "|" + "---|" * (len(bands) + 2)]
    for heading, negative in (("Chinese, Japanese, Korean", False), ("other scripts", True)):
        cells, all_refused, all_n = [], 0, 0
        for band in bands:
            mine = [e for e in entries if e["size"] == band and e["negative"] == negative]
            refused = sum(1 for e in mine if done[e["path"]].outcome == "refused")
            cells.append(f"{percent(refused, len(mine))}% ({refused} of {len(mine)})")
            all_refused, all_n = all_refused + refused, all_n + len(mine)
        out.append(f"| {heading} | " + " | ".join(cells)
                   + f" | {percent(all_refused, all_n)}% ({all_refused} of {all_n}) |")
    return "\n".join(out)


GOAL_FLOOR = 1.2  # below 2 KiB, at most this many times wc -l's processor time


def floor_goal(results, short_results, floor):
    """Below 2 KiB, the deeper look's processor time per band against wc -l's
    over the same files in the same run."""
    wc = {}
    for label, _, times in floor:
        if label.startswith("wc -l"):
            wc.update(times)
    deep = dict((label, times) for label, _, times in results).get(DEEP, {})
    deep = {**deep, **dict((label, times) for label, _, times in short_results).get(DEEP, {})}
    cells, passed = [], True
    for band, (spent, files) in deep.items():
        if band in SPEED_BANDS or band not in wc:
            continue
        ratio = spent.cpu / wc[band][0].cpu if wc[band][0].cpu else float("inf")
        passed = passed and ratio <= GOAL_FLOOR
        cells.append(f"{band} B {ratio:.2f}×")
    if not cells:
        return f"- **–** {DEEP} below 2 KiB within {GOAL_FLOOR:g}× of wc -l: not both run"
    mark = "PASS" if passed else "FAIL"
    return (f"- **{mark}** {DEEP} below 2 KiB within {GOAL_FLOOR:g}× of wc -l's processor time"
            f" over the same files (one thread, a thousand files a process): " + ", ".join(cells))


def timing(results):
    """Each detector's time: wall and processor time over all its files, and
    processor time in each size band, per 1000 files."""
    bands = []
    for _, right, times in results:
        for band in times or {}:
            if band not in bands:
                bands.append(band)
    out = ["| Detector | files | wall, ms / 1000 | processor, ms / 1000 | "
           + " | ".join(f"{b} B" for b in bands) + " |", "|" + "---|" * (len(bands) + 4)]
    for label, right, times in results:
        if right is None:
            out.append(f"| {label} | – | – | – | " + " | ".join("–" for _ in bands) + " |")
            continue
        wall, cpu, files = total(times)
        cells = [f"{ms_per_thousand(times[b][0].cpu, times[b][1]):.0f}" if b in times else "–"
                 for b in bands]
        out.append(f"| {label} | {files} | {ms_per_thousand(wall, files):.0f} |"
                   f" {ms_per_thousand(cpu, files):.0f} | " + " | ".join(cells) + " |")
    return "\n".join(out)


def plot(results, rows, files, path: pathlib.Path, title):
    """A heat map (kinds down, detectors across) and each detector's time."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    rows = [(h, p) for h, p in rows if p]
    labels = [label if right is not None else f"{label}\n(not judged)"
              for label, right, _ in results]
    nan = float("nan")
    grid = [[100.0 * sum(right[p] for p in paths) / len(paths) if right else nan
             for _, right, _ in results] for _, paths in rows]
    cells = [[share(right, paths) if right else "" for _, right, _ in results]
             for _, paths in rows]

    figure, (heat, bars) = plt.subplots(
        2, 1, figsize=(1.6 + 1.1 * len(results), 2.5 + 0.26 * len(rows)),
        gridspec_kw={"height_ratios": [len(rows), 4]})
    colours = matplotlib.colormaps["RdYlGn"].with_extremes(bad="#dddddd")
    heat.imshow(grid, cmap=colours, vmin=0, vmax=100, aspect="auto")
    heat.set_xticks(range(len(labels)), labels)
    heat.xaxis.tick_top()
    heat.set_yticks(range(len(rows)), [f"{h} ({len(p)})" for h, p in rows], fontsize=8)
    for row, values in enumerate(grid):
        for col, value in enumerate(values):
            if value == value:  # judged
                heat.text(col, row, cells[row][col], ha="center", va="center", fontsize=7,
                          color="black" if 25 < value < 90 else "white")
    heat.set_title(title)

    per_thousand = [ms_per_thousand(total(times)[1], total(times)[2]) if right else 0
                    for _, right, times in results]
    bars.bar(range(len(results)), per_thousand, color="#4c72b0")
    bars.set_yscale("log")
    bars.set_xticks(range(len(results)), labels, fontsize=8)
    bars.set_xlim(-0.5, len(results) - 0.5)
    bars.set_ylabel("processor ms per 1000 files (log)")
    for col, value in enumerate(per_thousand):
        if value:
            bars.text(col, value, f"{value:.3g}", ha="center", va="bottom", fontsize=8)
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)
