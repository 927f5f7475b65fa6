"""Short files: snippets of 5 to 300 bytes cut from the corpus's documents
(a message of a catalogue, a line of a page), in every encoding the tool
names and in the other scripts' encodings, one snippet a file.

Each line of a document that holds a character beyond ASCII (with the
lines after it, for the larger sizes) gives a snippet in each encoding of
its group that writes it whole (and that glibc
reads back as the same text, as in corpus.py), cut on a character boundary
to a size drawn by a stable hash between 5 and 300 bytes. A snippet
belongs to its document's part, so that rules fitted on the fit part are
scored on the held-out one here too. At most SNIPPETS_A_KIND snippets of
one group and encoding (OTHER_SNIPPETS_A_KIND for the other scripts), the
documents taken in an order of their hashes so that every source gives
some, and at most LINES_A_DOCUMENT lines of one document.
"""

import collections
import functools
import hashlib
import json
import multiprocessing
import os
import pathlib
import shutil
import sys

import corpus
import sources

SMALLEST, LARGEST = 5, 300
# The size bands the report gives the refusals and the times by.
BANDS = ((5, 19), (20, 59), (60, 119), (120, 300))
SNIPPETS_A_KIND = 4500
UNICODE_SNIPPETS_A_KIND = 2600  # a group's in each Unicode form: four groups a form
OTHER_SNIPPETS_A_KIND = 1500
LINES_A_DOCUMENT = 30
LINES_JOINED = 8  # a snippet may run on over the lines after its own
MANIFEST, KEY = "manifest.json", "inputs.key"


def band_of(size):
    for low, high in BANDS:
        if low <= size <= high:
            return f"{low}-{high}"
    return None


def target_size(name):
    """A size in [SMALLEST, LARGEST], drawn by the hash of a name; small
    sizes as often as large ones, in each band alike."""
    h = corpus.stable_hash(name)
    low, high = BANDS[h % len(BANDS)]
    return low + (h // len(BANDS)) % (high - low + 1)


def kinds_of(group):
    """The kinds a group's snippets are written in: its legacy encodings and
    the Unicode forms without a mark."""
    return [k for k in corpus.kinds_by_group()[group] if not k.mark
            and not k.name.startswith("Tables")]


def lines_of(text):
    lines = [" ".join(line.split()) for line in text.splitlines()]
    return [line for line in lines if line and not line.isascii()]


def cap(kind):
    if kind.groups[0] in corpus.NEGATIVE_GROUPS:
        return OTHER_SNIPPETS_A_KIND
    return UNICODE_SNIPPETS_A_KIND if kind.encoding in corpus.UNICODE else SNIPPETS_A_KIND


def snippets_of(doc):
    """(kind name, size, bytes, text) of one document's snippets, before caps."""
    name, group, _unit, text, _lang = doc
    out = []
    lines = lines_of(text)
    step = max(1, len(lines) // LINES_A_DOCUMENT)
    for number, first in enumerate(range(0, len(lines), step)[:LINES_A_DOCUMENT]):
        line = "\n".join(lines[first:first + LINES_JOINED])
        for kind in kinds_of(group):
            enc = corpus.ENCODINGS[kind.encoding]
            body = line
            if kind.encoding not in corpus.UNICODE:
                body, _why = corpus.legacy_text(line, kind.encoding)
                if body is None:
                    continue
            size = target_size(f"{name}:{number}:{kind.name}")
            cut = corpus.longest_prefix(body, enc.codec, "", size).rstrip("\n")
            data = cut.encode(enc.codec)
            if len(data) < SMALLEST or not corpus.telling(cut, enc):
                continue
            out.append((kind.name, len(data), data, cut))
    return out


def build(out, stride=1):
    """Writes the snippets under out and returns their manifest (entries as
    corpus.py's, with size the band). Kept as they are when made from the
    same inputs."""
    key = hashlib.sha256()
    for name in ("snippets.py", "corpus.py", "sources.py", "glibc.py"):
        key.update((corpus.HERE / name).read_bytes())
    key.update(f"{corpus.package_versions()}\n{sys.version}\n{stride}\n{out}".encode())
    key = key.hexdigest()
    if (out / KEY).is_file() and (out / KEY).read_text() == key:
        print(f"snippets: the same inputs as the ones in {out}: kept", file=sys.stderr)
        return json.loads((out / MANIFEST).read_text())
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    docs, _ = corpus.documents(stride, skip=("tables",))
    docs.sort(key=lambda d: corpus.stable_hash(d[0]))
    with multiprocessing.get_context("fork").Pool(os.cpu_count()) as pool:
        made = pool.map(snippets_of, docs, chunksize=16)
    kinds = {k.name: k for k in corpus.KINDS}
    taken = collections.Counter()
    manifest = []
    for doc, snippets in zip(docs, made):
        name, group, unit, _text, lang = doc
        for number, (kind_name, size, data, text) in enumerate(snippets):
            kind = kinds[kind_name]
            if taken[kind_name] >= cap(kind):
                continue
            taken[kind_name] += 1
            enc = corpus.ENCODINGS[kind.encoding]
            band = band_of(size)
            path = out / kind_name.replace(" ", "-") / band / f"{name}-{number}.txt"
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
            manifest.append({
                "path": str(path), "kind": kind_name, "group": group, "lang": lang,
                "encoding": kind.encoding, "codec": enc.codec, "expected": enc.answer,
                "negative": group in corpus.NEGATIVE_GROUPS, "size": band, "bytes": size,
                "document": name, "unit": unit, "part": corpus.part_of(unit),
                "guide": unit.startswith(sources.HELD_OUT_PREFIXES),
            })
    corpus.write_json(out / MANIFEST, manifest)
    (out / KEY).write_text(key)
    return manifest


@functools.cache
def band_labels():
    return [f"{low}-{high}" for low, high in BANDS]
