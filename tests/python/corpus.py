"""A corpus the tests write themselves, quickly: the samples' passages and a
Japanese and a Korean one in every charset the judge names (written by
iconv; HZ, which glibc's iconv cannot write, by Python's codec), whole, cut
short (mid-sequence too), behind a long ASCII head, damaged, declared in
an XML head, and the inputs that are refused or not text."""

import pathlib
import subprocess

JAPANESE = (
    "朝の町はまだ霧の中で眠っている。川のそばの古い本屋に最初の明かりがともり、"
    "店主は昨夜読み終えた本を木の棚に戻して、熱いお茶をいれた。"
    "窓の外の霧がゆっくりと晴れ、日の光がページの上に落ちた。\n"
)
KOREAN = (
    "이른 아침, 작은 마을은 아직 안개 속에서 잠들어 있다. 강가의 오래된 책방에 "
    "가장 먼저 불이 켜지고, 주인은 어젯밤 다 읽은 책을 나무 선반에 다시 꽂았다. "
    "창밖의 안개가 천천히 걷히고 햇빛이 책장 위에 내려앉았다.\n"
)

# Each passage and the charsets it is written in.
def _passages(samples):
    simplified = (samples / "utf8.txt").read_text("utf-8")
    traditional = (samples / "big5.txt").read_bytes().decode("big5")
    return [
        ("zh-hans", simplified,
         ["GBK", "GB18030", "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE",
          "ISO-2022-CN", "HZ"]),
        ("zh-hant", traditional, ["BIG5", "BIG5-HKSCS", "UTF-8"]),
        ("ja", JAPANESE * 3, ["CP932", "EUC-JP", "ISO-2022-JP", "UTF-8"]),
        ("ko", KOREAN * 3, ["EUC-KR", "CP949", "ISO-2022-KR", "UTF-16LE"]),
    ]


def encode(text, charset):
    if charset == "HZ":
        return text.encode("hz")
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", charset], input=text.encode("utf-8"),
                          stdout=subprocess.PIPE, check=True).stdout


def variants(samples):
    """(name, bytes) of every file of the corpus."""
    out = []
    for tag, text, charsets in _passages(samples):
        for charset in charsets:
            data = encode(text, charset)
            stem = f"{tag}-{charset}"
            out.append((f"{stem}.txt", data))
            for cut in (5, 64, 101, 300):
                out.append((f"{stem}-cut{cut}.txt", data[:cut]))
            if charset not in ("UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"):
                # The ASCII head outlasts the judge's 64 KiB: the text is judged
                # again where it ends.
                out.append((f"{stem}-ascii-head.txt", b"ascii line\n" * 6600 + data))
                damaged = bytearray(data)
                damaged[len(damaged) // 2] = 0xFF
                out.append((f"{stem}-damaged.txt", bytes(damaged)))
            if charset in ("GBK", "BIG5", "EUC-JP", "EUC-KR", "UTF-8"):
                declared = f'<?xml version="1.0" encoding="{charset}"?>\n<p>{text}</p>\n'
                out.append((f"{stem}-declared.xml", encode(declared, charset)))
    gbk = encode((samples / "utf8.txt").read_text("utf-8"), "GBK")
    # GBK past the judge's 64 KiB meets a GB18030 four-byte sequence.
    out.append(("gbk-then-gb18030.txt", gbk * 300 + "€𠀀".encode("gb18030") + gbk))
    for name in sorted(p.name for p in samples.iterdir()):
        out.append((f"sample-{name}", (samples / name).read_bytes()))
    out += [
        ("empty.txt", b""),
        ("close-call.txt", b"\xb0\xa1"),
        ("binary.bin", bytes(range(256)) * 4),
        ("latin1.txt", "Ça déjà été très simple, n'est-ce pas? Où êtes-vous?\n".encode("latin-1")),
        ("utf16-both-orders.txt", "\u4e00\u4e01\u4e02\u4e03".encode("utf-16-le")),
    ]
    return out


def write(samples, root):
    root = pathlib.Path(root)
    root.mkdir(parents=True, exist_ok=True)
    paths = []
    for name, data in variants(samples):
        path = root / name
        path.write_bytes(data)
        paths.append(path)
    return paths
