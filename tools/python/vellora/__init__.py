"""Which charset wrote a Chinese, Japanese or Korean text, and its text.

The judge and the conversion of the ``vellora`` tool (``vellora detect
--deep``, ``vellora convert``), on bytes a program already holds: the same
verdicts, the same texts and the same refusals.

    >>> import vellora
    >>> data = "清晨，小镇还在薄雾里睡着。".encode("gbk")
    >>> vellora.detect(data).charset
    'GBK'
    >>> vellora.decode(data)
    '清晨，小镇还在薄雾里睡着。'

detect(data) -> Verdict
    The charset that wrote the bytes (iconv's name: "GBK", "BIG5",
    "UTF-8", "UTF-16LE", "CP932", "EUC-JP", "EUC-KR", "GB18030", ...; or
    "ASCII", "EMPTY", "BINARY", "UNKNOWN"), the runner-up, the margin it
    leads by, and whether it is sure. The first 64 KiB are read.

decode(data, from_=None) -> str
    The text, decoded as the judge is sure it was written (or from the
    charset given). Raises Refused, a ValueError naming the candidates,
    where the judge is not sure; NotText (a Refused) for bytes that look
    binary; UnicodeDecodeError, with its offset, at a sequence that does
    not decode; LookupError for a from_ iconv does not know (Refused for
    a charset the judge names that this system's iconv cannot read).

open(path, mode="r", *, from_=None, newline=None) -> text stream
    A file for reading as text, decoded as decode() decodes it, refusing
    as it refuses, when it is opened.

data is bytes, a bytearray or a memoryview (any C-contiguous buffer).
Every function may be called from any number of threads at once: the
judging and decoding run without the GIL, side by side. A byte-order mark
is dropped; a declaration of the charset in the text's head (XML, an HTML
meta element, a coding comment) is given anew as UTF-8, as the tool
writes it.
"""

from __future__ import annotations

import io
import os
import tempfile
from dataclasses import dataclass
from typing import Optional, Tuple, Union

from vellora import _native

__all__ = ["Verdict", "Refused", "NotText", "detect", "decode", "open"]
__version__ = _native.library_version

Buffer = Union[bytes, bytearray, memoryview]

# Each doubt's bit in the library's verdict, and its name here.
_DOUBTS = tuple((getattr(_native, "DOUBT_" + name.upper()), name) for name in (
    "empty", "binary", "unknown", "ascii_only", "byte_order", "close", "unclean"))

_open = open  # the built-in, which vellora.open stands beside


@dataclass(frozen=True)
class Verdict:
    """What the judge says of a text.

    charset    iconv's name of the charset, or ASCII, EMPTY, BINARY, UNKNOWN
    runner_up  the best other reading that decodes cleanly, or None
    margin     bits the charset leads by, over the runner-up or over no
               CJK text at all (under 20 is a close call); 0 where no
               reading of the text decided
    sure       the verdict stands on what was read
    reason     why it is not sure, in words; None when sure
    doubts     the same as names: "empty", "binary", "unknown",
               "ascii_only", "byte_order", "close", "unclean"
    read       the bytes looked at (at most 64 KiB)
    """

    charset: str
    runner_up: Optional[str]
    margin: int
    sure: bool
    reason: Optional[str]
    doubts: Tuple[str, ...]
    read: int


def _verdict(raw) -> Optional[Verdict]:
    if raw is None:
        return None
    charset, runner_up, margin, sure, bits, reason, read = raw
    doubts = tuple(name for bit, name in _DOUBTS if bits & bit)
    return Verdict(charset, runner_up, margin, bool(sure), reason, doubts, read)


class Refused(ValueError):
    """The judge is not sure which charset wrote the text: nothing decoded.

    candidates  the charsets it could be (empty where none reads it); pass
                one as from_ to decode it anyway
    verdict     the judge's Verdict
    """

    def __init__(self, message: str, verdict: Optional[Verdict]):
        super().__init__(message)
        self.verdict = verdict
        self.candidates: Tuple[str, ...] = _candidates(verdict)


class NotText(Refused):
    """The bytes look binary, not text: nothing decoded."""


def _candidates(verdict: Optional[Verdict]) -> Tuple[str, ...]:
    if verdict is None or verdict.charset in ("UNKNOWN", "BINARY", "EMPTY"):
        return ()
    if "byte_order" in verdict.doubts:
        return ("UTF-16LE", "UTF-16BE")
    return tuple(c for c in (verdict.charset, verdict.runner_up) if c is not None)


def _raise(outcome, data, given: bool) -> None:
    status, _, from_, verdict, offset, length, message, error = outcome
    verdict = _verdict(verdict)
    if status == _native.REFUSED:
        raise Refused(message, verdict)
    if status == _native.NOT_TEXT:
        raise NotText(message, verdict)
    if status == _native.INVALID:
        # Python's own reason, with the tool's words after it.
        raise UnicodeDecodeError(from_ or "", data(offset + length), offset, offset + length,
                                 message)
    if error != 0:
        raise OSError(error, os.strerror(error))
    if given:
        raise LookupError(message)
    # A charset the judge names that the C library's iconv cannot read.
    raise Refused(message, verdict)


def detect(data: Buffer) -> Verdict:
    """The charset that wrote data, as `vellora detect --deep` judges it.

    Reads at most the first 64 KiB. See Verdict for what it holds.
    """
    return _verdict(_native.judge(data))


def decode(data: Buffer, from_: Optional[str] = None) -> str:
    """data's text, as `vellora convert` decodes it.

    from_: the charset to decode from (iconv's names, and the library's
    GBK, UNICODE, UTF8, BIG5, UNICODE_BE); None: the one the judge is sure
    of. Raises Refused (a ValueError) where the judge is not sure, NotText
    where the bytes look binary, UnicodeDecodeError at a sequence that does
    not decode (its start is the byte offset), LookupError where iconv does
    not know from_.
    """
    outcome = _native.convert(data, from_)
    if outcome[0] != _native.OK:
        _raise(outcome, lambda end: bytes(memoryview(data).cast("B")[:end]), from_ is not None)
    return outcome[1]


def open(path: Union[str, bytes, os.PathLike], mode: str = "r", *, from_: Optional[str] = None,
         newline: Optional[str] = None) -> io.TextIOWrapper:
    """The file at path for reading as text, decoded as decode() decodes it.

    The whole file is converted when it is opened, chunk by chunk into an
    unnamed temporary file (in TMPDIR), so a file larger than memory opens
    too, and a refusal or an undecodable sequence is raised here, as
    decode() raises it, before any text is read. mode is "r" or "rt";
    newline is open()'s.
    """
    if mode not in ("r", "rt"):
        raise ValueError(f"vellora.open reads text only: mode {mode!r}")
    with _open(path, "rb") as source:
        text = tempfile.TemporaryFile()
        try:
            outcome = _native.convert_fd(source.fileno(), text.fileno(), from_)
            if outcome[0] != _native.OK:
                _raise(outcome, lambda end: os.pread(source.fileno(), end, 0), from_ is not None)
            text.seek(0)
            return io.TextIOWrapper(text, encoding="utf-8", newline=newline)
        except BaseException:
            text.close()
            raise
