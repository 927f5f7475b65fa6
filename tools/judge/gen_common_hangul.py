#!/usr/bin/env python3
"""Writes tools/judge/common_hangul.txt: the hangul syllables that Korean
words are mostly made of, for the deeper look to tell Korean from other
text read as EUC-KR (which gives syllables too, but seldom these).

The syllables are ranked by how many words of the Korean hunspell
dictionary (Debian's hunspell-ko, /usr/share/hunspell/ko.dic) hold each,
and the first COMMON are kept: 99% of the syllables of its words. A word
list, not any text the accuracy benchmark reads. Run by hand from the
repository's root, with hunspell-ko installed:

    python3 tools/judge/gen_common_hangul.py

and commit the list; the build embeds it. The output is deterministic.
"""
import collections
import pathlib
import unicodedata

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
DICTIONARY = pathlib.Path("/usr/share/hunspell/ko.dic")
OUTPUT = ROOT / "tools" / "judge" / "common_hangul.txt"
COMMON = 1000
A_LINE = 50


def main():
    text = unicodedata.normalize("NFC", DICTIONARY.read_text(encoding="utf-8"))
    words = [line.split("/")[0] for line in text.splitlines()[1:]]
    counts = collections.Counter(c for word in words for c in word if "가" <= c <= "힣")
    # Ties in the order of the syllables, so that the list is the same every run.
    ranked = sorted(counts, key=lambda c: (-counts[c], c))[:COMMON]
    lines = ["# The hangul syllables most Korean words are made of: the first",
             f"# {COMMON} by the number of words of hunspell-ko's dictionary that hold",
             "# them. Written by tools/judge/gen_common_hangul.py; do not edit."]
    chosen = sorted(ranked)
    lines += ["".join(chosen[i:i + A_LINE]) for i in range(0, len(chosen), A_LINE)]
    OUTPUT.write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
