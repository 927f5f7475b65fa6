#!/usr/bin/env python3
"""Fits the deeper look's model of each language on the fit part of the
accuracy corpus, and writes its counts to tools/judge/model/counts.txt.

The model is of characters: how often each one comes in text of the
language, and how often each follows each (pairs). ASCII characters are
taken by their class (a letter, a digit, a space, a line end, other), a run
of one class as one: what the model weighs is how the language's own
characters sit among them. Only the fit part's documents are read (the same
split as the benchmark's, corpus.part_of), never a held-out one nor a guide;
the packages it reads are those of the accuracy group of
scripts/debian-packages. Run from the repository's root with them installed:

    /usr/bin/python3 bench/accuracy/fit_model.py           # writes the counts
    /usr/bin/python3 bench/accuracy/fit_model.py --check   # whether they are these

and then tools/judge/gen_model.py, which compiles the counts into the table
the build embeds. The same packages give the same counts.
"""

import collections
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import corpus  # noqa: E402
import sources  # noqa: E402

ROOT = HERE.parent.parent
OUTPUT = ROOT / "tools" / "judge" / "model" / "counts.txt"

# The model's languages, and the groups of documents each is fitted on.
LANGUAGES = {
    "zh-hans": ("Simplified", "Tables Simplified"),
    "zh-hant": ("Traditional", "Tables Traditional"),
    "ja": ("Japanese", "Tables Japanese"),
    "ko": ("Korean",),
    # Text of the other scripts, read from UTF-8 and UTF-16 beside CJK text:
    # Latin with accents, Cyrillic, Greek, ...
    "other": tuple(corpus.NEGATIVE_LEGACY),
}
# Counts below these are left out: a character or pair seen once says
# little, and keeping it would make the model many times larger.
LEAST_CHARACTER = 1
LEAST_PAIR = 2

# The ASCII classes, by the names the counts file gives them.
CLASSES = {"letter": "a", "digit": "0", "space": "_", "line": "n", "other": "."}


def ascii_class(char):
    if char.isalpha():
        return CLASSES["letter"]
    if char.isdigit():
        return CLASSES["digit"]
    if char in " \t":
        return CLASSES["space"]
    if char in "\n\r\f\v":
        return CLASSES["line"]
    return CLASSES["other"]


def tokens(text):
    """The text's characters beyond ASCII as themselves (their code point),
    and its ASCII as classes, a run of one class as one."""
    out = []
    for char in text:
        token = ascii_class(char) if ord(char) < 0x80 else ord(char)
        if isinstance(token, str) and out and out[-1] == token:
            continue
        out.append(token)
    return out


def name(token):
    return f"<{token}>" if isinstance(token, str) else f"{token:04X}"


def fit_documents():
    """The fit part's documents of each language's groups, in the corpus's
    order, with their group."""
    groups = {group: language for language, gs in LANGUAGES.items() for group in gs}
    held_out = tuple(p for p, *_ in sources.GUIDES) + tuple(p for p, *_ in sources.LEXICONS)
    docs, _ = corpus.documents(1, skip=held_out)
    for _name, group, unit, text, _lang in docs:
        if group in groups and corpus.part_of(unit) == "fit":
            yield groups[group], group, text


# Bytes before the first of a text, in the bytes' model.
START = 0x100


def byte_runs(language, group, text):
    """What the model of bytes that are no CJK text is fitted on: the other
    scripts as their legacy encodings write them, and the ASCII of every
    text (its runs between characters beyond ASCII)."""
    if language == "other":
        for encoding in corpus.NEGATIVE_LEGACY[group]:
            written, _ = corpus.legacy_text(text, encoding)
            if written is not None:
                yield written.encode(corpus.ENCODINGS[encoding].codec)
        return
    run = []
    for char in text:
        if ord(char) < 0x80:
            run.append(ord(char))
        elif run:
            yield bytes(run)
            run = []
    if run:
        yield bytes(run)


def main():
    characters = {language: collections.Counter() for language in LANGUAGES}
    pairs = {language: collections.Counter() for language in LANGUAGES}
    documents = collections.Counter()
    byte_pairs = collections.Counter()
    each = {language: [] for language in LANGUAGES}  # every document's characters
    for language, group, text in fit_documents():
        documents[language] += 1
        for run in byte_runs(language, group, text):
            byte_pairs.update(zip((START,) + tuple(run), run))
        seq = tokens(text)
        characters[language].update(seq)
        each[language].append(collections.Counter(seq))
        pairs[language].update(zip(seq, seq[1:]))
    lines = ["# The deeper look's model: characters and pairs of characters counted in",
             "# the fit part of the accuracy corpus. Written by",
             "# bench/accuracy/fit_model.py; do not edit. A line is a language's",
             "# header (= NAME documents characters unseen: the characters of a document",
             "# that the other documents do not hold), a character",
             "# (c CODE COUNT FOLLOWERS: how many kinds of character follow it) or a",
             "# pair (p CODE CODE COUNT) with a character beyond ASCII in it;",
             "# <a> <0> <_> <n> <.> are ASCII's classes: letters, digits, spaces, line",
             "# ends, the rest. The bytes' model (= bytes) counts pairs of bytes",
             "# (b XX YY COUNT) of the other scripts' legacy encodings and of ASCII."]
    for language in LANGUAGES:
        counted = characters[language]
        kept = {t for t, n in counted.items() if n >= LEAST_CHARACTER}
        # How often a document holds a character that the others do not (as
        # the model keeps them): how often text not fitted on will.
        unseen = sum(n for document in each[language] for t, n in document.items()
                     if counted[t] - n < LEAST_CHARACTER)
        lines.append(f"= {language} {documents[language]} {sum(counted.values())} {unseen}")
        pair_counts = pairs[language]
        followers = collections.Counter(a for a, _ in pair_counts)
        lines += [f"c {name(t)} {counted[t]} {followers[t]}"
                  for t in sorted(kept, key=lambda t: (-counted[t], name(t)))]
        lines += [f"p {name(a)} {name(b)} {n}"
                  for (a, b), n in sorted(pair_counts.items(),
                                          key=lambda kv: (-kv[1], name(kv[0][0]), name(kv[0][1])))
                  if n >= LEAST_PAIR and a in kept and b in kept
                  and not (isinstance(a, str) and isinstance(b, str))]
    # Bytes that are no text of these languages: every pair (b XX YY COUNT,
    # START as 100 before a text's first byte).
    lines.append(f"= bytes {sum(documents.values())} {sum(byte_pairs.values())} 0")
    lines += [f"b {a:02X} {b:02X} {n}" for (a, b), n in sorted(byte_pairs.items())]
    text = "\n".join(lines) + "\n"
    if sys.argv[1:] == ["--check"]:
        if OUTPUT.read_text() != text:
            sys.exit(f"{OUTPUT} is not what the fit part of these packages gives:"
                     " other package versions, or counts not refitted")
        print(f"{OUTPUT}: what the fit part gives", file=sys.stderr)
        return
    OUTPUT.parent.mkdir(parents=True, exist_ok=True)
    OUTPUT.write_text(text)
    print(f"{OUTPUT}: {OUTPUT.stat().st_size} bytes; documents {dict(documents)}",
          file=sys.stderr)


if __name__ == "__main__":
    main()
