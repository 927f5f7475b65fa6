"""The accuracy report: Markdown tables and a plot of the share right."""

import pathlib


def percent(right, total):
    """One decimal, where only all right reads 100 and only none 0."""
    if total == 0:
        return "–"
    if right in (0, total):
        return "100" if right else "0"
    return f"{min(max(100.0 * right / total, 0.1), 99.9):.1f}"


def markdown(results, columns, sizes, note):
    """results: [(label, {path: right} or None, seconds)], in table order;
    columns and sizes: [(heading, [paths])], the sizes covering every file."""
    lines = []
    files = sum(len(paths) for _, paths in sizes)

    def table(groups, with_time):
        head = ["Detector"] + [f"{h} ({len(p)})" for h, p in groups] + [f"all ({files})"]
        if with_time:
            head += ["time, s", "ms / 1000 files"]
        out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        for label, right, seconds in results:
            if right is None:
                cells = ["–"] * (len(groups) + 1) + (["–", "–"] if with_time else [])
                out.append(f"| {label} | " + " | ".join(cells) + " |")
                continue
            cells = [percent(sum(right[p] for p in paths), len(paths)) for _, paths in groups]
            cells.append(percent(sum(right.values()), len(right)))
            if with_time:
                cells += [f"{seconds:.2f}", f"{1e6 * seconds / len(right):.0f}"]
            out.append(f"| {label} | " + " | ".join(cells) + " |")
        return out

    lines.append("Share right, in percent, by kind of file (files in brackets):")
    lines.append("")
    lines += table(columns, True)
    lines.append("")
    lines.append("By size of file, every kind together:")
    lines.append("")
    lines += table(sizes, False)
    lines.append("")
    if note:
        lines.append(note)
        lines.append("")
    return "\n".join(lines)


def plot(results, columns, path: pathlib.Path, title, hard_from):
    """hard_from: the index of the first column of hard cases, which a line
    sets apart from the kinds of file."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    # A detector not judged here keeps its row, greyed, so the plot says so.
    shown = results
    labels = [label if right is not None else f"{label}\n(not in this build)"
              for label, right, _ in shown]
    headings = [h for h, _ in columns]
    nan = float("nan")
    grid = [[100.0 * sum(right[p] for p in paths) / len(paths) if right and paths else nan
             for _, paths in columns] for _, right, _ in shown]
    cells = [[percent(sum(right[p] for p in paths), len(paths)) if right else ""
              for _, paths in columns] for _, right, _ in shown]

    figure, (heat, bars) = plt.subplots(
        1, 2, figsize=(15, 1.2 + 0.55 * len(shown)), gridspec_kw={"width_ratios": [5, 1.2]})
    colours = matplotlib.colormaps["RdYlGn"].with_extremes(bad="#dddddd")
    image = heat.imshow(grid, cmap=colours, vmin=0, vmax=100, aspect="auto")
    heat.set_xticks(range(len(headings)), headings, rotation=35, ha="right")
    heat.set_yticks(range(len(labels)), labels)
    for row, values in enumerate(grid):
        for col, value in enumerate(values):
            if value != value:  # not judged
                continue
            heat.text(col, row, cells[row][col], ha="center", va="center", fontsize=9,
                      color="black" if 25 < value < 90 else "white")
    heat.axvline(hard_from - 0.5, color="black", linewidth=2)
    heat.set_title(title)
    figure.colorbar(image, ax=heat, fraction=0.02, pad=0.01, label="% right")

    per_thousand = [1000.0 * seconds / len(right) if right else 0 for _, right, seconds in shown]
    bars.barh(range(len(shown)), per_thousand, color="#4c72b0")
    bars.set_xscale("log")
    bars.set_yticks(range(len(shown)), [""] * len(shown))
    bars.set_ylim(len(shown) - 0.5, -0.5)
    bars.set_xlim(right=8 * max(per_thousand))  # room for the longest bar's figure
    bars.set_xlabel("seconds per 1000 files (log)")
    for row, value in enumerate(per_thousand):
        if value:
            bars.text(value, row, f" {value:.3g}", va="center", fontsize=8)
    bars.set_title("time")
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)
