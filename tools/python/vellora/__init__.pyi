import io
import os
from typing import Optional, Tuple, Union

__version__: str

Buffer = Union[bytes, bytearray, memoryview]

class Verdict:
    charset: str
    runner_up: Optional[str]
    margin: int
    sure: bool
    reason: Optional[str]
    doubts: Tuple[str, ...]
    read: int
    def __init__(self, charset: str, runner_up: Optional[str], margin: int, sure: bool,
                 reason: Optional[str], doubts: Tuple[str, ...], read: int) -> None: ...

class Refused(ValueError):
    verdict: Optional[Verdict]
    candidates: Tuple[str, ...]
    def __init__(self, message: str, verdict: Optional[Verdict]) -> None: ...

class NotText(Refused): ...

def detect(data: Buffer) -> Verdict:
    """The charset that wrote data, as `vellora detect --deep` judges it."""

def decode(data: Buffer, from_: Optional[str] = None) -> str:
    """data's text, as `vellora convert` decodes it; Refused, NotText,
    UnicodeDecodeError or LookupError where it does not."""

def open(path: Union[str, bytes, os.PathLike[str], os.PathLike[bytes]], mode: str = "r", *,
         from_: Optional[str] = None, newline: Optional[str] = None) -> io.TextIOWrapper:
    """The file at path for reading as text, decoded as decode() decodes it."""
