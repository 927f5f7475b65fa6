"""From a detector's charset name to Python codecs, and the judgement of one
answer: it is right only if decoding the file with it gives the text back.

Names are mapped to what they say, not to what would have been right: a
GB18030 answer decodes GBK text (GB18030 is its superset), a GB2312 answer
decodes only what GB2312 holds, and a name without a byte order (UTF-16,
UCS-2) decodes as Python's and glibc's iconv do here: by the mark, and
little-endian without one.

Two families are read either way, so that a peer is not wronged for the
spelling its maker chose: a Shift_JIS answer (SHIFT_JIS, CP932,
windows-31j...) is right where Python's shift_jis or cp932 gives the text
back, and an EUC-KR one (EUC-KR, CP949, UHC...) where euc_kr or cp949 does.
"""

import codecs

import glibc  # noqa: F401  (registers iso2022_cn, glibc's, which Python lacks)

# What the detectors say when they name no encoding. For text in none of the
# encodings the tool names, that is an honest answer.
NO_ANSWER = frozenset({"unknown", "unknown-8bit", "???", ""})

# Names that Python's codec registry does not know, or knows as something
# else than the detector means. A name mapped to None says nothing to decode
# with, and so is never right.
NAMES = {
    "utf-16": "utf-16",
    "ucs-2": "utf-16",
    "ucs-2le": "utf-16-le",
    "ucs-2be": "utf-16-be",
    "unicode": "utf-16",
    "euc-cn": "gb2312",
    "hz-gb-2312": "hz",
    # The tool's names for the East Asian encodings, spelled as iconv knows
    # them.
    "euc-jp": "euc_jp",
    "big5-hkscs": "big5hkscs",
    "gb18030": "gb18030",
    "us-ascii": "ascii",
    # Peers' names for the single-byte code pages that Python spells otherwise.
    "windows-874": "cp874",
    "iso-8859-8-i": "iso8859_8",
    "iso-8859-6-i": "iso8859_6",
    "mac-centraleurope": "mac_latin2",
    "maccentraleurope": "mac_latin2",
    "x-mac-cyrillic": "mac_cyrillic",
    "unknown": None,
    "unknown-8bit": None,
    "binary": None,
    "empty": None,
    "???": None,
    "": None,
}


# The families: any of their codecs giving the text back makes the answer right.
SHIFT_JIS = ("shift_jis", "cp932")
EUC_KR = ("euc_kr", "cp949")
FAMILIES = {
    **dict.fromkeys(("shift_jis", "shift-jis", "sjis", "s_jis", "x-sjis", "ms_kanji",
                     "csshiftjis", "cp932", "ms932", "windows-31j", "ibm-943"), SHIFT_JIS),
    **dict.fromkeys(("euc-kr", "euc_kr", "euckr", "cseuckr", "cp949", "ms949", "uhc",
                     "windows-949", "ks_c_5601-1987", "ks_c_5601"), EUC_KR),
}


def codecs_for(name):
    """The Python codecs that the charset name means (empty for none)."""
    if name is None:
        return ()
    key = name.strip().lower()
    if key in FAMILIES:
        return FAMILIES[key]
    if key in NAMES:
        return (NAMES[key],) if NAMES[key] else ()
    try:
        codec = codecs.lookup(key).name
    except LookupError:
        return ()
    return FAMILIES.get(codec, (codec,))


def no_answer(name):
    return name is None or name.strip().lower() in NO_ANSWER


def is_right(name, data, text, negative=False):
    """Does decoding data as the charset name give text back? A leading
    byte-order mark is not text: it is dropped before the comparison. For a
    negative (text in none of the encodings the tool names), naming none is
    right too."""
    if negative and no_answer(name):
        return True
    return any(decodes_to(data, codec, text) for codec in codecs_for(name))


def decodes_to(data, codec, text):
    try:
        decoded = data.decode(codec)
    except (UnicodeDecodeError, LookupError):
        return False
    if decoded.startswith("\ufeff"):
        decoded = decoded[1:]
    return decoded == text
