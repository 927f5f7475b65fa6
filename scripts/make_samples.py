#!/usr/bin/env python3
"""Writes the sample texts in samples/, one short passage in each encoding.

The passage is this project's own: a few lines of Chinese prose, in simplified
characters for GBK, UTF-8 and UTF-16, and in traditional characters for Big5,
plus the same scene in English as the ASCII sample. Run by hand from the
repository root after changing a passage,

    python3 scripts/make_samples.py

and commit samples/. The output is deterministic: the tool's tests run this
generator again and fail when samples/ differs from what it writes.
"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SAMPLES = ROOT / "samples"

SIMPLIFIED = """\
清晨，小镇还在薄雾里睡着。
河边的老书店最先亮起灯，店主把昨夜读完的书放回木架，又泡了一壶热茶。
第一位客人是个背着书包的女孩，她在窗前坐下，翻开一本旧诗集，轻声念给自己听。
窗外的雾慢慢散开，阳光落在纸页上，字句好像也暖和起来。
店主没有打扰她，只是在帐本上写下：今天是个好天气。
"""

TRADITIONAL = """\
清晨，小鎮還在薄霧裡睡著。
河邊的老書店最先亮起燈，店主把昨夜讀完的書放回木架，又泡了一壺熱茶。
第一位客人是個背著書包的女孩，她在窗前坐下，翻開一本舊詩集，輕聲念給自己聽。
窗外的霧慢慢散開，陽光落在紙頁上，字句好像也暖和起來。
店主沒有打擾她，只是在帳本上寫下：今天是個好天氣。
"""

ENGLISH = """\
At dawn the small town still slept in a thin mist.
The old bookshop by the river was the first to light its lamp. The owner put
last night's book back on the wooden shelf and brewed a pot of hot tea.
The first customer was a girl with a satchel. She sat down by the window,
opened an old book of poems and read it softly to herself.
The mist outside slowly lifted, sunlight fell on the pages, and the words
seemed to grow warm as well. The owner left her in peace and only wrote in
his ledger: a fine day today.
"""

BOM = "\ufeff"

# File name, text, codec. Python's "utf-8-sig" writes the mark; the UTF-16
# codecs named by byte order write none, so the marked ones get it here.
SAMPLES_TABLE = [
    ("gbk.txt", SIMPLIFIED, "gbk"),
    ("big5.txt", TRADITIONAL, "big5"),
    ("utf8.txt", SIMPLIFIED, "utf-8"),
    ("utf8-bom.txt", SIMPLIFIED, "utf-8-sig"),
    ("utf16le.txt", SIMPLIFIED, "utf-16-le"),
    ("utf16le-bom.txt", BOM + SIMPLIFIED, "utf-16-le"),
    ("utf16be.txt", SIMPLIFIED, "utf-16-be"),
    ("utf16be-bom.txt", BOM + SIMPLIFIED, "utf-16-be"),
    ("ascii.txt", ENGLISH, "ascii"),
]


def samples():
    """Each sample's file name and bytes."""
    return [(name, text.encode(codec, errors="strict")) for name, text, codec in SAMPLES_TABLE]


def main(argv):
    out = pathlib.Path(argv[1]) if len(argv) > 1 else SAMPLES
    out.mkdir(parents=True, exist_ok=True)
    for name, data in samples():
        (out / name).write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
