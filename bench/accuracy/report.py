"""The accuracy report: Markdown tables and a plot of the share right.

results: [(label, {path: right} or None, seconds)], in table order (None: not
judged here); rows: [(heading, [paths])].
"""

import pathlib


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


def timing(results, files):
    out = ["| Detector | time, s | ms / 1000 files |", "|---|---|---|"]
    for label, right, seconds in results:
        if right is None:
            out.append(f"| {label} | – | – |")
        else:
            out.append(f"| {label} | {seconds:.2f} | {1e6 * seconds / files:.0f} |")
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
