"""glibc's iconv, called through ctypes: what the tool's conversion will make
of a file's bytes. The corpus keeps a legacy file only where it agrees with
Python's codec (they differ on a few code points, e.g. 0x80 in GBK), so that
a right name is right by both."""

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
    handle = _libc.iconv_open(b"UTF-8", charset.encode())
    if handle in (None, _FAILED):
        raise ValueError(f"iconv knows no {charset}")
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
        return out.raw[:room - target_left.value].decode("utf-8")
    finally:
        _libc.iconv_close(handle)
