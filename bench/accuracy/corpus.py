"""The accuracy corpus: real Chinese text from Debian's packages, written in
every encoding the library knows and cut at several sizes.

Sources (read in sorted order, so the same packages give the same corpus):
- manpages-zh: the roff sources that it installs under /usr/share/man/zh_CN
  (simplified) and /usr/share/man/zh_TW (traditional), one document a page;
- fortunes-zh: the fortune files, cut into documents of consecutive fortunes,
  with their terminal colour escapes taken out (they are display codes, not
  text).

Simplified text is written in GBK, traditional text in Big5, and both in
UTF-8 and UTF-16, with and without a byte-order mark. A document that its
legacy encoding cannot write whole is left out (a few pages and fortunes hold
characters such as U+00A0 that GBK or Big5 lack), so every file of a document
holds the same text.

Each file is a prefix of its document, cut on a character boundary so that
its bytes fit the size; a cut is made only when the document is longer, and
only when it holds a character above U+007F (an ASCII-only prefix is the same
file in every encoding, so it would tell nothing).
"""

import gzip
import json
import os
import pathlib
import re
import shutil
import subprocess

MAN_ROOT = pathlib.Path("/usr/share/man")
FORTUNE_ROOT = pathlib.Path("/usr/share/games/fortunes")
FORTUNE_FILES = ("chinese", "song100", "tang300")
FORTUNE_DOCUMENT_BYTES = 16 * 1024  # UTF-8 bytes of fortunes in one document

# Kind of file: (name, codec, mark). The mark is written before the text.
KINDS = (
    ("GBK", "gbk", ""),
    ("Big5", "big5", ""),
    ("UTF-8", "utf-8", ""),
    ("UTF-8 mark", "utf-8", "\ufeff"),
    ("UTF-16LE", "utf-16-le", ""),
    ("UTF-16LE mark", "utf-16-le", "\ufeff"),
    ("UTF-16BE", "utf-16-be", ""),
    ("UTF-16BE mark", "utf-16-be", "\ufeff"),
)
LEGACY = {"simplified": "GBK", "traditional": "Big5"}

# Sizes in bytes; None is the whole document.
SIZES = (400, 2048, 8192, None)

SAMPLE = 2048  # what the library's own verdict reads


def size_label(size):
    return "whole" if size is None else str(size)


def package_files(package, under):
    """The regular files that the Debian package installed under a folder,
    sorted: pages that other packages put beside them are not this corpus."""
    listed = subprocess.run(["dpkg-query", "-L", package], capture_output=True, text=True,
                            check=True).stdout.splitlines()
    return sorted(pathlib.Path(p) for p in listed
                  if p.startswith(f"{under}/") and os.path.isfile(p) and not os.path.islink(p))


def man_documents(lang, script):
    for page in package_files("manpages-zh", MAN_ROOT / lang):
        raw = page.read_bytes()
        if page.suffix == ".gz":
            raw = gzip.decompress(raw)
        name = f"man-{lang}-{page.parent.name}-{page.name.removesuffix('.gz')}"
        yield name, script, raw.decode("utf-8")


def fortune_documents():
    colour = re.compile(r"\x1b\[[0-9;]*m?")
    for file in FORTUNE_FILES:
        text = colour.sub("", (FORTUNE_ROOT / file).read_text(encoding="utf-8"))
        fortunes = [f for f in text.split("\n%\n") if f.strip()]
        document, size, number = [], 0, 0
        for fortune in fortunes:
            if not writes(fortune, "gbk"):
                continue
            document.append(fortune)
            size += len(fortune.encode("utf-8"))
            if size >= FORTUNE_DOCUMENT_BYTES:
                yield f"fortune-{file}-{number:03d}", "simplified", "\n%\n".join(document) + "\n"
                document, size, number = [], 0, number + 1
        if document:
            yield f"fortune-{file}-{number:03d}", "simplified", "\n%\n".join(document) + "\n"


def writes(text, codec):
    try:
        text.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def documents(stride):
    """Every stride-th document of each source, in sorted order."""
    sources = (
        man_documents("zh_CN", "simplified"),
        man_documents("zh_TW", "traditional"),
        fortune_documents(),
    )
    for source in sources:
        kept = [d for d in source if writes(d[2], LEGACY[d[1]].lower())]
        yield from kept[::stride]


def longest_prefix(text, codec, mark, size):
    """The longest prefix of text whose encoding, mark included, fits size."""
    low, high = 0, len(text)  # the answer lies in [low, high]
    while low < high:
        middle = (low + high + 1) // 2
        if len((mark + text[:middle]).encode(codec)) <= size:
            low = middle
        else:
            high = middle - 1
    return text[:low]


def build(out, stride):
    """Writes the corpus under out and returns its manifest: one entry a file
    with its path, kind, size label, codec, the hard cases it belongs to, and
    the document it was cut from."""
    if out.exists():
        shutil.rmtree(out)
    manifest = []
    for name, script, text in documents(stride):
        for kind, codec, mark in KINDS:
            if kind in LEGACY.values() and kind != LEGACY[script]:
                continue
            whole = len((mark + text).encode(codec))
            for size in SIZES:
                if size is not None and whole <= size:
                    continue
                cut = text if size is None else longest_prefix(text, codec, mark, size)
                if cut.isascii():
                    continue
                data = (mark + cut).encode(codec)
                path = out / kind.replace(" ", "-") / size_label(size) / f"{name}.txt"
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_bytes(data)
                manifest.append({
                    "path": str(path),
                    "kind": kind,
                    "size": size_label(size),
                    "codec": codec,
                    # the library's verdict sees no byte above 0x7F here
                    "ascii_head": "16" not in codec and data[:SAMPLE].isascii(),
                    "bytes": len(data),
                    "document": name,
                })
    if not manifest:
        raise SystemExit("accuracy: no text found: are manpages-zh and fortunes-zh installed, and"
                         " does dpkg keep their files (see /etc/dpkg/dpkg.cfg.d)?")
    (out / "manifest.json").write_text(json.dumps(manifest, indent=0))
    return manifest


def truth(entry):
    """The text that the file at entry holds."""
    return strip_mark(pathlib.Path(entry["path"]).read_bytes().decode(entry["codec"]))


def strip_mark(text):
    return text[1:] if text.startswith("\ufeff") else text
