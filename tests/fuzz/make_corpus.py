#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs to corpus/<target>/, a handful of
small files each: texts in every encoding the detection knows, CRC data files
whole, cut and damaged, and keyed buffers. Run it again after changing it and
commit what it writes."""

import pathlib
import shutil
import struct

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


def main() -> None:
    for target, files in {"detect": DETECT, "crc_load": CRC_LOAD,
                          "round_trip": ROUND_TRIP}.items():
        directory = HERE / "corpus" / target
        shutil.rmtree(directory, ignore_errors=True)
        directory.mkdir(parents=True)
        for name, content in files.items():
            (directory / name).write_bytes(content)


if __name__ == "__main__":
    main()
