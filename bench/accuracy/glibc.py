"""glibc's iconv, called through ctypes: what the tool's conversion will make
of a file's bytes. The corpus keeps a legacy file only where it agrees with
Python's codec (they differ on a few code points, e.g. 0x80 in GBK), so that
a right name is right by both. Python has no ISO-2022-CN: importing this
registers glibc's as the codec iso2022_cn, for the corpus and the scoring
alike."""

import codecs
import ctypes
import ctypes.util

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t)]
_libc.iconv_close.argtypes = [ctypes.c_void_p]
_FAILED = ctypes.c_size_t(-1).value


def decode(data, charset):
    """data decoded by glibc's iconv from charset, or None where it stops (an
    invalid or incomplete sequence)."""
    out = convert(data, charset, "UTF-8")
    return None if out is None else out.decode("utf-8")


def encode(text, charset):
    """text written by glibc's iconv in charset, or None where it cannot."""
    return convert(text.encode("utf-8"), "UTF-8", charset)


def convert(data, source, target):
    handle = _libc.iconv_open(target.encode(), source.encode())
    if handle in (None, _FAILED):
        raise ValueError(f"iconv knows no {source} or {target}")
    try:
        room = 4 * len(data) + 16
        out = ctypes.create_string_buffer(room)
        source = ctypes.c_char_p(data)
        source_left = ctypes.c_size_t(len(data))
        target = ctypes.c_char_p(ctypes.addressof(out))
        target_left = ctypes.c_size_t(room)
        if _libc.iconv(handle, ctypes.byref(source), ctypes.byref(source_left),
                       ctypes.byref(target), ctypes.byref(target_left)) == _FAILED:
            return None
        # A stateful decoder may still hold a character: flush it.
        if _libc.iconv(handle, None, None, ctypes.byref(target),
                       ctypes.byref(target_left)) == _FAILED:
            return None
        return out.raw[:room - target_left.value]
    finally:
        _libc.iconv_close(handle)


def _iso2022_cn(name):
    if name.replace("-", "_") not in ("iso_2022_cn", "iso2022_cn", "iso2022cn"):
        return None

    def encode_(text, errors="strict"):
        data = encode(text, "ISO-2022-CN")
        if data is None:
            raise UnicodeEncodeError("iso2022_cn", text, 0, len(text), "iconv cannot write it")
        return data, len(text)

    def decode_(data, errors="strict"):
        text = decode(bytes(data), "ISO-2022-CN")
        if text is None:
            raise UnicodeDecodeError("iso2022_cn", bytes(data), 0, len(data), "iconv stops")
        return text, len(data)
    return codecs.CodecInfo(encode_, decode_, name="iso2022_cn")


codecs.register(_iso2022_cn)
