"""The accuracy report: Markdown tables, the goal lines and a plot of the
share right.

results: [(label, {path: right} or None, seconds)], in table order (None: not
judged here); rows: [(heading, [paths])]; conversions: {path: Conversion}.
"""

import pathlib

import conversions

DEEP = "vellora --deep"
MINE = ("vellora", DEEP)
GOAL_SHARE = 99.5  # percent right on every kind, cuts of 300 bytes and more
GOAL_SPEED = 5.0  # times uchardet's speed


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
    return 1e6 * seconds / files


def goals(results, rows, done, files):
    """The goal figures as pass/fail lines. rows: the part's kinds over cuts
    of 300 bytes and more; done: the part's conversions, or None when not
    run; files: how many files the times are over."""
    judged = {label: (right, seconds) for label, right, seconds in results if right is not None}
    lines = []

    def line(passed, what, detail):
        mark = "–" if passed is None else ("PASS" if passed else "FAIL")
        lines.append(f"- **{mark}** {what}: {detail}")

    rows = [(h, p) for h, p in rows if p]
    deep = judged.get(DEEP, (None, 0))[0]
    share_goal = f"{DEEP} ≥ {GOAL_SHARE:g}% on every kind, cuts of 300 bytes and more"
    peer_goal = f"{DEEP} at least the best peer on every kind, cuts of 300 bytes and more"
    if deep is None:
        line(None, share_goal, "not judged in this run")
        line(None, peer_goal, "not judged in this run")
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
    wrong_goal = "0 conversions that exit 0 with a wrong text (vellora convert, every cut)"
    if done is None:
        line(None, wrong_goal, "not run in this run")
    else:
        count = {o: sum(1 for c in done.values() if c.outcome == o) for o in conversions.OUTCOMES}
        line(count["wrong"] == 0, wrong_goal,
             f"{count['wrong']} of {len(done)} files ({count['refused']} refused,"
             f" {count['stopped']} stopped, {count['other']} with another status)")
    speed_goal = f"{DEEP} at least {GOAL_SPEED:g}× as fast as uchardet (ms per 1000 files)"
    if DEEP in judged and "uchardet" in judged:
        mine = ms_per_thousand(judged[DEEP][1], files)
        theirs = ms_per_thousand(judged["uchardet"][1], files)
        ratio = theirs / mine if mine else float("inf")
        line(ratio >= GOAL_SPEED, speed_goal,
             f"{ratio:.1f}× ({mine:.0f} against {theirs:.0f}, every file of both parts)")
    else:
        line(None, speed_goal, "not both judged in this run")
    return "\n".join(lines)


def timing(results, files):
    out = ["| Detector | time, s | ms / 1000 files |", "|---|---|---|"]
    for label, right, seconds in results:
        if right is None:
            out.append(f"| {label} | – | – |")
        else:
            out.append(f"| {label} | {seconds:.2f} | {ms_per_thousand(seconds, files):.0f} |")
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

    per_thousand = [1e6 * seconds / files if right else 0 for _, right, seconds in results]
    bars.bar(range(len(results)), per_thousand, color="#4c72b0")
    bars.set_yscale("log")
    bars.set_xticks(range(len(results)), labels, fontsize=8)
    bars.set_xlim(-0.5, len(results) - 0.5)
    bars.set_ylabel("ms per 1000 files (log)")
    for col, value in enumerate(per_thousand):
        if value:
            bars.text(col, value, f"{value:.3g}", ha="center", va="bottom", fontsize=8)
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)
