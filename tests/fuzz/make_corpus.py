#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs to corpus/<target>/, a handful of
small files each: texts in every encoding the detection knows, CRC data files
whole, cut and damaged, and keyed buffers; for the tool's deeper look and
stream, text of each kind the accuracy benchmark holds, written by iconv(1);
for the declarations' rewriting, heads that declare a charset. Run it again
after changing it and commit what it writes."""

import pathlib
import shutil
import struct
import subprocess

HERE = pathlib.Path(__file__).resolve().parent


def crc16_x25(data: bytes) -> int:
    """CRC-16/X-25: reflected polynomial 0x8408, init and final XOR 0xFFFF."""
    r = 0xFFFF
    for b in data:
        r ^= b
        for _ in range(8):
            r = (r >> 1) ^ 0x8408 if r & 1 else r >> 1
    return r ^ 0xFFFF


def crc_file(stored: bytes) -> bytes:
    """A CRC data file holding stored as its (already scrambled) payload."""
    return struct.pack("<H", crc16_x25(stored)) + stored


SIMPLIFIED = "我们的生活中有很多美好的事情，大家一起学习中文。"
TRADITIONAL = "我們的生活中有很多美好的事情，大家一起學習中文。"

DETECT = {
    "ascii": b"hello world\n",
    "utf8": SIMPLIFIED.encode("utf-8"),
    "gbk": SIMPLIFIED.encode("gbk"),
    "big5": TRADITIONAL.encode("big5"),
    "utf16le": "Hello 世界".encode("utf-16-le"),
    "mark-utf16le": b"\xff\xfe" + "ab".encode("utf-16-le"),
    "mark-utf16be": b"\xfe\xff" + "ab".encode("utf-16-be"),
    "mark-utf8": b"\xef\xbb\xbf" + "中".encode("utf-8"),
    "cut-sequence": "中".encode("utf-8") * 5 + b"\xe4\xb8",
    "controls": b"ab\x01\x02\x03cd\x1f",
}

# The first byte is the signed offset of the length from the stored payload.
STORED = bytes((i * 151 + 3) & 0xFF for i in range(40))
WHOLE = crc_file(STORED)
CRC_LOAD = {
    "exact": b"\x00" + WHOLE,
    "length-short-by-one": b"\xff" + WHOLE,
    "length-long-by-one": b"\x01" + WHOLE,
    "checksum-only": b"\x00" + WHOLE[:2],
    "one-byte": b"\x00" + WHOLE[:1],
    "damaged": b"\x00" + WHOLE[:10] + bytes([WHOLE[10] ^ 0x10]) + WHOLE[11:],
    "negative-length": b"\x80" + WHOLE[:20],
}

# The first four bytes are the key, little-endian.
ROUND_TRIP = {
    "default-key": struct.pack("<I", 0) + b"payload",
    "key-1": struct.pack("<I", 1) + bytes(range(64)),
    "key-negative": struct.pack("<i", -2) + b"\xff" * 33,
    "key-only": struct.pack("<I", 0x5A17C3E9),
    "one-byte": struct.pack("<I", 0x01000000) + b"\x00",
}


def iconv(text: str, charset: str) -> bytes:
    """The text as iconv(1) writes it in charset."""
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", charset], input=text.encode(),
                          capture_output=True, check=True).stdout


def hz(text: str) -> bytes:
    """HZ, which glibc's iconv lacks: GB2312's bytes without their top bits
    between ~{ and ~}."""
    return b"~{" + bytes(b & 0x7F for b in iconv(text, "GB2312")) + b"~}"


JAPANESE = "日本語のテキストです。これはテストです。\n"
KOREAN = "한국어 텍스트입니다. 이것은 시험입니다.\n"
HONG_KONG = "這是香港的字：𨋢和𠝹，還有嘅同咗。\n"
TABLE = "┌──────┬──────┐\n│ 名称 │ 数量 │\n└──────┴──────┘\n"
TRADITIONAL_TABLE = "┌──────┬──────┐\n│ 名稱 │ 數量 │\n└──────┴──────┘\n"
KANA_TABLE = "┌────┬────┐\n│ 名前 │ 数量 │\n└────┴────┘\n"
# The benchmark's kinds: its CJK groups in each of their legacy and Unicode
# forms, its tables, and text in none of the charsets the deeper look names.
KINDS = {
    "gbk": iconv(SIMPLIFIED, "GBK"),
    "gb18030": iconv(SIMPLIFIED + "😀𠀀\n", "GB18030"),
    "hz": b"Subject: " + hz(SIMPLIFIED) + b"\n",
    "iso-2022-cn": iconv(SIMPLIFIED, "ISO-2022-CN"),
    "big5": iconv(TRADITIONAL, "BIG5"),
    "big5-hkscs": iconv(HONG_KONG, "BIG5-HKSCS"),
    "shift_jis": iconv(JAPANESE, "CP932"),
    "euc-jp": iconv(JAPANESE, "EUC-JP"),
    "iso-2022-jp": iconv(JAPANESE, "ISO-2022-JP"),
    "euc-kr": iconv(KOREAN, "EUC-KR"),
    "cp949": iconv("똠방각하 햏자 " + KOREAN, "CP949"),
    "iso-2022-kr": iconv(KOREAN, "ISO-2022-KR"),
    "utf-8": iconv(SIMPLIFIED, "UTF-8"),
    "utf-8-mark": b"\xef\xbb\xbf" + iconv(JAPANESE, "UTF-8"),
    "utf-16le": iconv(TRADITIONAL, "UTF-16LE"),
    "utf-16le-mark": b"\xff\xfe" + iconv(KOREAN, "UTF-16LE"),
    "utf-16be": iconv(JAPANESE, "UTF-16BE"),
    "utf-16be-mark": b"\xfe\xff" + iconv(SIMPLIFIED, "UTF-16BE"),
    "utf-32le": iconv(SIMPLIFIED, "UTF-32LE"),
    "utf-32be-mark": b"\0\0\xfe\xff" + iconv(KOREAN, "UTF-32BE"),
    "table-gbk": iconv(TABLE, "GBK"),
    "table-big5": iconv(TRADITIONAL_TABLE, "BIG5"),
    "table-shift_jis": iconv(KANA_TABLE, "CP932"),
    "table-euc-jp": iconv(KANA_TABLE, "EUC-JP"),
    "table-utf-16le": iconv(TABLE, "UTF-16LE"),
    "latin-1": iconv("Café crème, naïve façade, très bien.\n", "ISO-8859-1"),
    "latin-2": iconv("Nie znaleziono plików do tłumaczenia.\n", "ISO-8859-2"),
    "koi8-r": iconv("Привет, как дела? Это тестовый текст.\n", "KOI8-R"),
    "windows-1251": iconv("Привет, как дела? Это тестовый текст.\n", "WINDOWS-1251"),
    "greek": iconv("Καλημέρα σας, τι κάνετε σήμερα;\n", "ISO-8859-7"),
    "hebrew": iconv("שלום, מה שלומך היום?\n", "WINDOWS-1255"),
    "arabic": iconv("مرحبا، كيف حالك اليوم؟\n", "WINDOWS-1256"),
    "thai": iconv("คำอธิบายโดยสังเขปได้\n", "TIS-620"),
    "vietnamese": iconv("Xin chào, hôm nay bạn thế nào?\n", "WINDOWS-1258"),
    "turkish": iconv("Günaydın, bugün nasılsınız?\n", "ISO-8859-9"),
    "ascii": b"Plain ASCII text, as most files are.\n",
    "few": b"Built on 2024 " + iconv("版本", "BIG5") + b" by the team.\n",
}

# The first byte: whether more of the input follows the bytes.
DEEP = {**{name: b"\x00" + data for name, data in KINDS.items()},
        "gbk-cut": b"\x01" + KINDS["gbk"][:-1]}

HEAD = '<?xml version="1.0" encoding="gbk"?>\n<html><head><meta charset=gb2312>'
# The first byte picks the charset written (UTF-8, utf8, GBK, GB18030,
# BIG5-HKSCS, x); the rest is the text.
DECLARATION = {
    "xml-and-meta": b"\x00" + HEAD.encode(),
    "meta-http-equiv": b"\x02<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=GBK'>",
    "python": b"\x03#!/usr/bin/python3\n# -*- coding: gbk -*-\nprint('x')\n",
    "vim": b"\x04# vim: set fileencoding=cp936 :\n",
    "xml-and-modeline": b"\x00<?xml version=\"1.0\" encoding=\"gbk\"?> -*- mode: xml -*-\n",
    "already": b"\x01<meta charset=\"utf-8\">",
    "not-a-comment": b"\x05This decoding: gbk is not a comment\n",
    "many-metas": b"\x00" + b"<meta charset=big5>" * 10,
}


def stream_seed(from_index, to_index, text, head=0, from_file=False, lossy=False, seed=1):
    """A stream input: the settings byte (the charset given: 0-2 none, 3 GBK,
    4 UTF-8, 5 UTF-16BE, 6 ISO-2022-JP, 7 CP932; the target: 0-1 UTF-8, 2
    GB18030, 3 UTF-16, 4 UTF-16LE, 5 BIG5-HKSCS, 6 ISO-2022-JP, 7 UTF-32BE;
    a file or a pipe; --lossy), the head byte (0x80 and up: an ASCII head,
    0xC0 and up a GBK one, about 64 KiB), the chunks' seed, the text."""
    settings = from_index | to_index << 3 | from_file << 6 | lossy << 7
    return bytes([settings, head]) + struct.pack("<H", seed) + text


STREAM = {
    "gbk-to-utf-8": stream_seed(0, 0, KINDS["gbk"]),
    "gbk-file": stream_seed(0, 1, KINDS["gbk"], from_file=True),
    "big5-to-utf-16": stream_seed(1, 3, KINDS["big5"]),
    "utf-16le-mark": stream_seed(0, 0, KINDS["utf-16le-mark"]),
    "utf-8-mark-to-gb18030": stream_seed(2, 2, KINDS["utf-8-mark"]),
    "shift_jis-to-iso-2022-jp": stream_seed(0, 6, KINDS["shift_jis"]),
    "iso-2022-jp-given": stream_seed(6, 0, KINDS["iso-2022-jp"]),
    "declared": stream_seed(0, 0, HEAD.encode() + KINDS["gbk"]),
    "declared-to-utf-16le": stream_seed(0, 4, HEAD.encode() + KINDS["gbk"]),
    "ascii-head-then-gbk": stream_seed(0, 0, KINDS["gbk"], head=0xA0),
    # Declared in an ASCII head that is out before the GBK past the first read shows.
    "declared-ascii-head-then-gbk": stream_seed(
        0, 0, HEAD.encode() + b"\n" + b"An ASCII line of a long head.\n" * 2300 + KINDS["gbk"]),
    "ascii-head-then-iso-2022-jp": stream_seed(0, 3, KINDS["iso-2022-jp"], head=0xBF),
    "ascii-head-then-hz": stream_seed(0, 0, KINDS["hz"], head=0x90, from_file=True),
    "gbk-head-then-gb18030": stream_seed(0, 0, KINDS["gb18030"], head=0xFF),
    "gbk-head-then-gb18030-to-utf-16": stream_seed(1, 3, KINDS["gb18030"], head=0xE0, seed=7),
    "gbk-head-then-gb18030-to-iso-2022-jp": stream_seed(2, 6, iconv("中文・abc\n", "GB18030"),
                                                        head=0xF0),
    "invalid-lossy": stream_seed(3, 0, KINDS["gbk"][:7] + b"\x81\x20" + KINDS["gbk"][7:],
                                 lossy=True),
    "unwritable": stream_seed(0, 5, KINDS["utf-8"]),
}


def main() -> None:
    for target, files in {"detect": DETECT, "crc_load": CRC_LOAD,
                          "round_trip": ROUND_TRIP, "deep": DEEP,
                          "declaration": DECLARATION, "stream": STREAM}.items():
        directory = HERE / "corpus" / target
        shutil.rmtree(directory, ignore_errors=True)
        directory.mkdir(parents=True)
        for name, content in files.items():
            (directory / name).write_bytes(content)


if __name__ == "__main__":
    main()
