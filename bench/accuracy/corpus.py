"""The accuracy corpus: the real texts of sources.py, each written in the
encodings that can write it whole, cut at several sizes, and split into a
fit part and a held-out part.

A file's kind is its text's group and the encoding it is written in:

- Simplified Chinese in GBK, and in GB18030 where the text holds characters
  that GBK cannot write; Traditional Chinese in Big5, and in Big5-HKSCS where
  it holds characters that Big5 cannot write; Japanese in Shift_JIS (as
  Windows writes it, code page 932: real Shift_JIS files come from there) and
  EUC-JP; Korean in EUC-KR; each of the four also in UTF-8 and UTF-16LE and
  UTF-16BE, with and without a byte-order mark, and one document in four in
  UTF-32LE and UTF-32BE, with and without one;
- the 7-bit charsets of mail and news where they write the text: Simplified
  Chinese in HZ-GB-2312 and ISO-2022-CN, Japanese in ISO-2022-JP, Korean in
  ISO-2022-KR; and Korean in CP949 where it holds a syllable EUC-KR lacks;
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
(its name; a catalogue's name for its pieces, a page's for its renderings)
falls in the first third, else to the held-out part. The guides (sources.py)
are held out whole. Rules are fitted on
the fit part only; the held-out part is the score.

The documents are written by several processes at once; the manifest keeps
the documents' order.
"""

import collections
import functools
import hashlib
import json
import multiprocessing
import os
import pathlib
import shutil
import subprocess
import sys
import unicodedata

import glibc
import sources
from sources import writes

# Encoding: (Python codec, glibc name or None for the negatives, the tool's
# answer, a char that must not be writable in this codec for the kind).
Encoding = collections.namedtuple("Encoding", "codec iconv answer beyond", defaults=(None,))
ENCODINGS = {
    "GBK": Encoding("gbk", "GBK", "GBK"),
    "GB18030": Encoding("gb18030", "GB18030", "GB18030", "gbk"),
    "Big5": Encoding("big5", "BIG5", "BIG5"),
    "Big5-HKSCS": Encoding("big5hkscs", "BIG5-HKSCS", "BIG5-HKSCS", "big5"),
    # glibc's own SHIFT_JIS reads 0x5C as a yen sign; its CP932 reads the
    # backslash, as Windows and Python's cp932 do.
    "Shift_JIS": Encoding("cp932", "CP932", "CP932"),
    "EUC-JP": Encoding("euc_jp", "EUC-JP", "EUC-JP"),
    "EUC-KR": Encoding("euc_kr", "EUC-KR", "EUC-KR"),
    "UTF-8": Encoding("utf-8", None, "UTF-8"),
    "UTF-16LE": Encoding("utf-16-le", None, "UTF-16LE"),
    "UTF-16BE": Encoding("utf-16-be", None, "UTF-16BE"),
    "UTF-32LE": Encoding("utf-32-le", None, "UTF-32LE"),
    "UTF-32BE": Encoding("utf-32-be", None, "UTF-32BE"),
    # The 7-bit charsets of mail and news, and Korean as Windows writes it
    # (where the text holds a syllable EUC-KR lacks). glibc has no HZ to
    # check Python's against; Python no ISO-2022-CN (glibc.py lends it
    # glibc's).
    "ISO-2022-JP": Encoding("iso2022_jp", "ISO-2022-JP", "ISO-2022-JP"),
    "ISO-2022-KR": Encoding("iso2022_kr", "ISO-2022-KR", "ISO-2022-KR"),
    "ISO-2022-CN": Encoding("iso2022_cn", "ISO-2022-CN", "ISO-2022-CN"),
    "HZ-GB-2312": Encoding("hz", None, "HZ-GB-2312"),
    "CP949": Encoding("cp949", "CP949", "CP949", "euc_kr"),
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
             ("UTF-16BE", "UTF-16BE", ""), ("UTF-16BE mark", "UTF-16BE", "\ufeff"),
             ("UTF-32LE", "UTF-32LE", ""), ("UTF-32LE mark", "UTF-32LE", "\ufeff"),
             ("UTF-32BE", "UTF-32BE", ""), ("UTF-32BE mark", "UTF-32BE", "\ufeff"))
UNICODE = ("UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE")
# UTF-32 is written for one document in UTF32_STRIDE: its files are four
# times as big as the rest, and one form tells what another does.
UTF32_STRIDE = 4
CJK_LEGACY = {
    "Simplified": ("GBK", "GB18030", "HZ-GB-2312", "ISO-2022-CN"),
    "Traditional": ("Big5", "Big5-HKSCS"),
    "Japanese": ("Shift_JIS", "EUC-JP", "ISO-2022-JP"),
    "Korean": ("EUC-KR", "CP949", "ISO-2022-KR"),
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


def stable_hash(name):
    """A hash of a name that no Python run or machine changes."""
    return int(hashlib.sha256(name.encode()).hexdigest()[:8], 16)


def part_of(unit):
    """fit or held-out; the guides, added after the rules, and the lexicons,
    added with the model, are held out whole; the word lists are fitted on
    whole."""
    if unit.startswith(sources.HELD_OUT_PREFIXES):
        return "held-out"
    if unit.startswith(sources.FIT_PREFIX):
        return "fit"
    return "fit" if stable_hash(unit) % 3 == 0 else "held-out"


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


def legacy_text(text, encoding):
    """(the text as this legacy encoding writes it whole, None), or (None, why
    not): it cannot write it, or nothing in it needs this encoding over the
    plainer one, or Python's codec and glibc's iconv read the bytes back as
    different text."""
    enc = ENCODINGS[encoding]
    if enc.codec == "cp1258":
        text = for_windows_1258(text)
        if text is None:
            return None, "cannot write it"
    try:
        data = text.encode(enc.codec)
    except UnicodeEncodeError:
        return None, "cannot write it"
    if enc.codec == "cp932":
        # Windows writes a wave dash (U+301C) and a minus sign as the
        # fullwidth tilde and hyphen-minus of code page 932, which is what
        # such a file then holds.
        text = data.decode(enc.codec)
    if enc.beyond and writes(text, enc.beyond):
        return None, f"{enc.beyond} writes it"
    try:
        back = data.decode(enc.codec)
    except UnicodeDecodeError:
        back = None
    if back != text:
        return None, "Python reads it back otherwise"
    if enc.iconv:
        if glibc.decode(data, enc.iconv) != text:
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


def telling(cut, enc):
    """Does the cut hold what its kind is about?"""
    if cut.isascii():
        return False
    return not enc.beyond or not writes(cut, enc.beyond)


def documents(stride, skip=()):
    """Every stride-th document of each source, in its order, and a count of
    documents by source; skip: the sources whose labels start so are left
    out."""
    kept, counts = [], {}
    every = [s for s in sources.all_sources() if not s[0].startswith(skip)]
    # Each source is read in a process of its own, the slow ones beside the rest.
    with multiprocessing.get_context("fork").Pool(min(len(every), os.cpu_count())) as pool:
        read = pool.map(sources.read, every, chunksize=1)
    for (label, _, _), docs in zip(every, read):
        docs = [d for d in docs if not d[3].isascii()][::stride]
        counts[label] = len(docs)
        kept += docs
    return kept, counts


@functools.cache
def kinds_by_group():
    by_group = collections.defaultdict(list)
    for kind in KINDS:
        for group in kind.groups:
            by_group[group].append(kind)
    return by_group


def write_document(out, doc):
    """Writes one document's files; returns their manifest entries and its
    left-out kinds, by kind and why."""
    name, group, unit, text, lang = doc
    part = part_of(unit)
    entries, left_out = [], collections.Counter()
    written = set()  # bytes of this document already written, legacy kinds
    for kind in kinds_by_group()[group]:
        enc = ENCODINGS[kind.encoding]
        body = text
        if kind.encoding.startswith("UTF-32") and stable_hash(name) % UTF32_STRIDE:
            continue
        if kind.encoding not in UNICODE:
            body, why = legacy_text(text, kind.encoding)
            if body is None:
                if not why.endswith("writes it"):  # a plainer kind has it
                    left_out[kind.name, why] += 1
                continue
            encoded = body.encode(enc.codec)
            if encoded in written:
                continue
            written.add(encoded)
        whole = len((kind.mark + body).encode(enc.codec))
        for size in SIZES:
            if size is not None and whole <= size:
                continue
            cut = body if size is None else longest_prefix(body, enc.codec, kind.mark, size)
            if not telling(cut, enc):
                continue
            data = (kind.mark + cut).encode(enc.codec)
            path = out / kind.name.replace(" ", "-") / size_label(size) / f"{name}.txt"
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
            entries.append({
                "path": str(path),
                "kind": kind.name,
                "group": group,
                "lang": lang,
                "encoding": kind.encoding,
                "codec": enc.codec,
                "expected": enc.answer,
                "negative": group in NEGATIVE_GROUPS,
                "size": size_label(size),
                # the library's verdict sees no byte above 0x7F here
                "ascii_head": kind.encoding not in UNICODE and data[:SAMPLE].isascii(),
                "bytes": len(data),
                "document": name,
                "unit": unit,
                "part": part,
                "guide": unit.startswith(sources.HELD_OUT_PREFIXES),
            })
    return entries, left_out


def build(out, stride):
    """Writes the corpus under out and returns its manifest (one entry a file:
    its path, kind, language, size label, codec, expected answer, part, and
    the document it was cut from) and the documents left out, by kind and
    why. A corpus already there from the same inputs (this code, the
    packages it reads, Python's codecs, the stride) is kept as it is."""
    key = inputs_key(out, stride)
    if (out / KEY).is_file() and (out / KEY).read_text() == key:
        manifest = json.loads((out / MANIFEST).read_text())
        left_out = collections.Counter({(kind, why): n for kind, why, n
                                        in json.loads((out / LEFT_OUT).read_text())})
        print(f"corpus: the same inputs as the one in {out}: kept", file=sys.stderr)
        return manifest, left_out
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    manifest, left_out = [], collections.Counter()
    docs, per_source = documents(stride)
    with multiprocessing.get_context("fork").Pool(os.cpu_count()) as pool:
        for entries, missed in pool.imap(functools.partial(write_document, out), docs,
                                         chunksize=16):
            manifest += entries
            left_out += missed
    if not manifest:
        raise SystemExit("accuracy: no text found: are the accuracy group's packages installed,"
                         " and does dpkg keep their files (see /etc/dpkg/dpkg.cfg.d)?")
    write_json(out / MANIFEST, manifest)
    write_json(out / LEFT_OUT, [[kind, why, n] for (kind, why), n in sorted(left_out.items())])
    (out / KEY).write_text(key)  # last: a build cut short is never kept
    print("documents by source: " + ", ".join(f"{k} {v}" for k, v in per_source.items()),
          file=sys.stderr)
    return manifest, left_out


MANIFEST, LEFT_OUT, KEY = "manifest.json", "left-out.json", "inputs.key"
HERE = pathlib.Path(__file__).resolve().parent


def inputs_key(out, stride):
    """What the corpus is made from: the code that makes it, the versions of
    the packages it reads (and of the C library, whose iconv checks it),
    Python's, the stride and the place."""
    digest = hashlib.sha256()
    for name in ("corpus.py", "sources.py", "glibc.py"):
        digest.update((HERE / name).read_bytes())
    digest.update(f"{package_versions()}\n{sys.version}\n{stride}\n{out}".encode())
    return digest.hexdigest()


def package_versions():
    """The versions of the packages the corpus is read from and of the C
    library, "package version" a line."""
    packages = sorted(sources.accuracy_group() | {"libc6"})
    return subprocess.run(["dpkg-query", "-W", "-f=${binary:Package} ${Version}\n"] + packages,
                          capture_output=True, text=True, check=False).stdout


def fingerprint(manifest, data):
    """A digest of every file's place in the corpus and bytes: two machines
    with the same one judged the same corpus."""
    digest = hashlib.sha256()
    for entry in sorted(manifest, key=lambda e: e["path"]):
        place = "/".join(pathlib.Path(entry["path"]).parts[-3:])  # kind/size/name.txt
        digest.update(f"{place}\0".encode() + hashlib.sha256(data[entry["path"]]).digest())
    return digest.hexdigest()


def write_json(path, entries):
    """A JSON list, an entry a line: Python's fast encoder, and lines for grep."""
    path.write_text("[\n" + ",\n".join(json.dumps(e, ensure_ascii=False) for e in entries)
                    + "\n]\n")


def truth(entry, data=None):
    """The text that the file at entry holds (data: its bytes, if read)."""
    if data is None:
        data = pathlib.Path(entry["path"]).read_bytes()
    return strip_mark(data.decode(entry["codec"]))


def strip_mark(text):
    return text[1:] if text.startswith("\ufeff") else text
