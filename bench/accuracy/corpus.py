"""The accuracy corpus: the real texts of sources.py, each written in the
encodings that can write it whole, cut at several sizes, and split into a
fit part and a held-out part.

A file's kind is its text's group and the encoding it is written in:

- Simplified Chinese in GBK, and in GB18030 where the text holds characters
  that GBK cannot write; Traditional Chinese in Big5, and in Big5-HKSCS where
  it holds characters that Big5 cannot write; Japanese in Shift_JIS and
  EUC-JP; Korean in EUC-KR; each of the four also in UTF-8 and UTF-16LE and
  UTF-16BE, with and without a byte-order mark;
- tables (man pages rendered with box drawing): the Chinese ones in GBK or
  Big5, the Japanese ones in Shift_JIS and EUC-JP, all in UTF-16LE and
  UTF-16BE without a mark;
- the other scripts (negatives: the tool names none of their encodings) in
  their legacy encodings.

A legacy file is written only where its codec writes the text whole and
glibc's iconv reads the bytes back as the same text (for the encodings the
tool names: its conversion goes through iconv), so every file of a kind
holds its document's text. A document written in an earlier encoding of its
group with the very same bytes (Russian in KOI8-U is KOI8-R) is not written
again.

Each file is a prefix of its document, cut on a character boundary so that
its bytes fit the size; a cut is made only when the document is longer, and
only when it holds a character above U+007F (an ASCII-only prefix is the
same file in every encoding, so it would tell nothing) and, for GB18030 and
Big5-HKSCS, one that sets the kind apart (beyond GBK, beyond Big5).

The split: a document belongs to the fit part when a stable hash of its unit
(its name; a catalogue's name for its pieces, a page's for its rendering)
falls in the first third, else to the held-out part. Rules are fitted on
the fit part only; the held-out part is the score.
"""

import collections
import hashlib
import json
import pathlib
import shutil
import sys
import unicodedata

import glibc
import sources

# Encoding: (Python codec, glibc name or None for the negatives, the tool's
# answer, a char that must not be writable in this codec for the kind).
Encoding = collections.namedtuple("Encoding", "codec iconv answer beyond", defaults=(None,))
ENCODINGS = {
    "GBK": Encoding("gbk", "GBK", "GBK"),
    "GB18030": Encoding("gb18030", "GB18030", "GB18030", "gbk"),
    "Big5": Encoding("big5", "BIG5", "BIG5"),
    "Big5-HKSCS": Encoding("big5hkscs", "BIG5-HKSCS", "BIG5-HKSCS", "big5"),
    "Shift_JIS": Encoding("shift_jis", "SHIFT_JIS", "SHIFT_JIS"),
    "EUC-JP": Encoding("euc_jp", "EUC-JP", "EUC-JP"),
    "EUC-KR": Encoding("euc_kr", "EUC-KR", "EUC-KR"),
    "UTF-8": Encoding("utf-8", None, "UTF-8"),
    "UTF-16LE": Encoding("utf-16-le", None, "UTF-16LE"),
    "UTF-16BE": Encoding("utf-16-be", None, "UTF-16BE"),
    # The negatives: the tool names none of these.
    "ISO-8859-1": Encoding("latin_1", None, "UNKNOWN"),
    "windows-1252": Encoding("cp1252", None, "UNKNOWN"),
    "ISO-8859-2": Encoding("iso8859_2", None, "UNKNOWN"),
    "windows-1250": Encoding("cp1250", None, "UNKNOWN"),
    "KOI8-R": Encoding("koi8_r", None, "UNKNOWN"),
    "KOI8-U": Encoding("koi8_u", None, "UNKNOWN"),
    "windows-1251": Encoding("cp1251", None, "UNKNOWN"),
    "ISO-8859-7": Encoding("iso8859_7", None, "UNKNOWN"),
    "windows-1253": Encoding("cp1253", None, "UNKNOWN"),
    "windows-1255": Encoding("cp1255", None, "UNKNOWN"),
    "ISO-8859-8": Encoding("iso8859_8", None, "UNKNOWN"),
    "windows-1256": Encoding("cp1256", None, "UNKNOWN"),
    "ISO-8859-6": Encoding("iso8859_6", None, "UNKNOWN"),
    "TIS-620": Encoding("tis_620", None, "UNKNOWN"),
    "windows-1258": Encoding("cp1258", None, "UNKNOWN"),
    "ISO-8859-9": Encoding("iso8859_9", None, "UNKNOWN"),
    "windows-1254": Encoding("cp1254", None, "UNKNOWN"),
}

Kind = collections.namedtuple("Kind", "name groups encoding mark")

UTF_FORMS = (("UTF-8", "UTF-8", ""), ("UTF-8 mark", "UTF-8", "\ufeff"),
             ("UTF-16LE", "UTF-16LE", ""), ("UTF-16LE mark", "UTF-16LE", "\ufeff"),
             ("UTF-16BE", "UTF-16BE", ""), ("UTF-16BE mark", "UTF-16BE", "\ufeff"))
CJK_LEGACY = {
    "Simplified": ("GBK", "GB18030"),
    "Traditional": ("Big5", "Big5-HKSCS"),
    "Japanese": ("Shift_JIS", "EUC-JP"),
    "Korean": ("EUC-KR",),
}
NEGATIVE_LEGACY = {
    "Western": ("ISO-8859-1", "windows-1252"),
    "Central European": ("ISO-8859-2", "windows-1250"),
    "Cyrillic": ("KOI8-R", "KOI8-U", "windows-1251"),
    "Greek": ("ISO-8859-7", "windows-1253"),
    "Hebrew": ("windows-1255", "ISO-8859-8"),
    "Arabic": ("windows-1256", "ISO-8859-6"),
    "Thai": ("TIS-620",),
    "Vietnamese": ("windows-1258",),
    "Turkish": ("ISO-8859-9", "windows-1254"),
}
TABLES = (("Tables GBK", ("Tables Simplified",), "GBK"),
          ("Tables Big5", ("Tables Traditional",), "Big5"),
          ("Tables Shift_JIS", ("Tables Japanese",), "Shift_JIS"),
          ("Tables EUC-JP", ("Tables Japanese",), "EUC-JP"))
TABLE_GROUPS = ("Tables Simplified", "Tables Traditional", "Tables Japanese")


def all_kinds():
    kinds = []
    for group, legacy in CJK_LEGACY.items():
        kinds += [Kind(f"{group} {name}", (group,), name, "") for name in legacy]
        kinds += [Kind(f"{group} {label}", (group,), name, mark) for label, name, mark in UTF_FORMS]
    kinds += [Kind(name, groups, encoding, "") for name, groups, encoding in TABLES]
    kinds += [Kind(f"Tables {name}", TABLE_GROUPS, name, "") for name in ("UTF-16LE", "UTF-16BE")]
    for group, legacy in NEGATIVE_LEGACY.items():
        kinds += [Kind(f"{group} {name}", (group,), name, "") for name in legacy]
    return tuple(kinds)


KINDS = all_kinds()
NEGATIVE_GROUPS = frozenset(NEGATIVE_LEGACY)

# Sizes in bytes; None is the whole document.
SIZES = (64, 300, 2048, 8192, None)
SAMPLE = 2048  # what the library's own verdict reads


def size_label(size):
    return "whole" if size is None else str(size)


def part_of(unit):
    """fit or held-out, by a hash that no Python run or machine changes."""
    return "fit" if int(hashlib.sha256(unit.encode()).hexdigest()[:8], 16) % 3 == 0 else "held-out"


def writes(text, codec):
    try:
        text.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def for_windows_1258(text):
    """Vietnamese as windows-1258 writes it, or None: the code page has the
    base letters with their vowel marks (â, ơ, ư...) but the tone marks only
    as combining characters, so a precomposed letter is written decomposed
    (canonically the same text)."""
    out = []
    for char in text:
        if writes(char, "cp1258"):
            out.append(char)
            continue
        base, *marks = unicodedata.normalize("NFD", char)
        for i, mark in enumerate(marks):
            composed = unicodedata.normalize("NFC", base + mark)
            rest = marks[:i] + marks[i + 1:]
            if len(composed) == 1 and writes(composed + "".join(rest), "cp1258"):
                out.append(composed + "".join(rest))
                break
        else:
            if not writes(base + "".join(marks), "cp1258"):
                return None
            out.append(base + "".join(marks))
    return "".join(out)


# glibc reads 0x5C and 0x7E of SHIFT_JIS as JIS-Roman's yen sign and overline;
# Python's codec (as every other reader here) as the backslash and tilde. The
# corpus takes Python's side, so a conversion through iconv's SHIFT_JIS that
# turns them into yen signs counts as a wrong text.
JIS_ROMAN = str.maketrans("\u00a5\u203e", "\\~")


def legacy_text(text, encoding):
    """(the text as this legacy encoding writes it whole, None), or (None, why
    not): it cannot write it, or nothing in it needs this encoding over the
    plainer one, or Python's codec and glibc's iconv read the bytes back as
    different text."""
    spec = ENCODINGS[encoding]
    if spec.codec == "cp1258":
        text = for_windows_1258(text)
        if text is None:
            return None, "cannot write it"
    try:
        data = text.encode(spec.codec)
    except UnicodeEncodeError:
        return None, "cannot write it"
    if spec.beyond and writes(text, spec.beyond):
        return None, f"{spec.beyond} writes it"
    if data.decode(spec.codec) != text:
        return None, "Python reads it back otherwise"
    if spec.iconv:
        back = glibc.decode(data, spec.iconv)
        if back is not None and spec.iconv == "SHIFT_JIS":
            back = back.translate(JIS_ROMAN)
        if back != text:
            return None, "iconv reads it otherwise"
    return text, None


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


def telling(cut, spec):
    """Does the cut hold what its kind is about?"""
    if cut.isascii():
        return False
    return not spec.beyond or not writes(cut, spec.beyond)


def documents(stride):
    """Every stride-th document of each source, in its order, and a count of
    documents by source."""
    kept, counts = [], {}
    for label, docs in sources.all_sources():
        docs = [d for d in docs if not d[3].isascii()][::stride]
        counts[label] = len(docs)
        kept += docs
    return kept, counts


def build(out, stride):
    """Writes the corpus under out and returns its manifest (one entry a file:
    its path, kind, size label, codec, expected answer, part, and the
    document it was cut from) and the documents left out, by kind and why."""
    if out.exists():
        shutil.rmtree(out)
    manifest, left_out = [], collections.Counter()
    docs, per_source = documents(stride)
    by_group = collections.defaultdict(list)
    for kind in KINDS:
        for group in kind.groups:
            by_group[group].append(kind)
    for name, group, unit, text in docs:
        part = part_of(unit)
        written = set()  # bytes of this document already written, legacy kinds
        for kind in by_group[group]:
            spec = ENCODINGS[kind.encoding]
            body = text
            if kind.encoding not in ("UTF-8", "UTF-16LE", "UTF-16BE"):
                body, why = legacy_text(text, kind.encoding)
                if body is None:
                    if not why.endswith("writes it"):  # a plainer kind has it
                        left_out[kind.name, why] += 1
                    continue
                encoded = body.encode(spec.codec)
                if encoded in written:
                    continue
                written.add(encoded)
            whole = len((kind.mark + body).encode(spec.codec))
            for size in SIZES:
                if size is not None and whole <= size:
                    continue
                cut = body if size is None else longest_prefix(body, spec.codec, kind.mark, size)
                if not telling(cut, spec):
                    continue
                data = (kind.mark + cut).encode(spec.codec)
                path = out / kind.name.replace(" ", "-") / size_label(size) / f"{name}.txt"
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_bytes(data)
                manifest.append({
                    "path": str(path),
                    "kind": kind.name,
                    "group": group,
                    "encoding": kind.encoding,
                    "codec": spec.codec,
                    "expected": spec.answer,
                    "negative": group in NEGATIVE_GROUPS,
                    "size": size_label(size),
                    # the library's verdict sees no byte above 0x7F here
                    "ascii_head": "16" not in spec.codec and data[:SAMPLE].isascii(),
                    "bytes": len(data),
                    "document": name,
                    "unit": unit,
                    "part": part,
                })
    if not manifest:
        raise SystemExit("accuracy: no text found: are the accuracy group's packages installed,"
                         " and does dpkg keep their files (see /etc/dpkg/dpkg.cfg.d)?")
    (out / "manifest.json").write_text(json.dumps(manifest, indent=0, ensure_ascii=False))
    print("documents by source: " + ", ".join(f"{k} {v}" for k, v in per_source.items()),
          file=sys.stderr)
    return manifest, left_out


def truth(entry):
    """The text that the file at entry holds."""
    return strip_mark(pathlib.Path(entry["path"]).read_bytes().decode(entry["codec"]))


def strip_mark(text):
    return text[1:] if text.startswith("\ufeff") else text
