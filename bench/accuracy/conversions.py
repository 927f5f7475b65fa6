"""vellora convert on every file, as a user runs it: `vellora convert FILE`,
one process a file (so that each file's exit status is its own), several at
once. A conversion is judged by what the user gets:

- right: status 0, and standard output is the file's text in UTF-8;
- wrong: status 0 with any other output, the one outcome that must not be;
- refused: status 1, the tool saying it did not convert (a close call, UTF-16
  whose byte order it cannot tell, text in none of its encodings, binary);
- stopped: status 1 after a conversion error part way;
- other: any other status, status 1 saying neither (a file it cannot read),
  or no end within TIMEOUT seconds.

A leading byte-order mark is not text: one at the start of the output is
dropped before the comparison, as it is from the file's text.
"""

import collections
import multiprocessing
import os
import pathlib
import subprocess
import time

OUTCOMES = ("right", "wrong", "refused", "stopped", "other")
TIMEOUT = 60
UTF8_MARK = b"\xef\xbb\xbf"
# What the tool says when it declines a file ("vellora convert: FILE: not
# converted: a close call ...", "FILE looks binary, not text: not converted",
# "iconv cannot convert from HZ-GB-2312": the tool names what iconv cannot read)
# and when it stops part way ("FILE: at byte offset N: ..."); builds differ
# in the rest of the wording.
REFUSAL = (b"not converted", b"iconv cannot convert from")
STOP = b": at byte offset "

Conversion = collections.namedtuple("Conversion", "outcome status output message")


def supported(tool):
    """Does this build of the tool have a convert command?"""
    done = subprocess.run([tool, "convert", "--help"], capture_output=True, check=False)
    return done.returncode == 0


def convert(tool, path, codec):
    """One file's conversion, judged against its text (the file read with its
    codec, a leading mark dropped)."""
    text = pathlib.Path(path).read_bytes().decode(codec).removeprefix("\ufeff")
    try:
        done = subprocess.run([tool, "convert", "--", path], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=TIMEOUT, check=False)
    except subprocess.TimeoutExpired:
        return Conversion("other", "timeout", b"", f"no end in {TIMEOUT} s")
    message = done.stderr.decode("utf-8", "replace").strip().splitlines()
    message = message[0] if message else ""
    if done.returncode == 0:
        output = done.stdout.removeprefix(UTF8_MARK)
        outcome = "right" if output == text.encode("utf-8") else "wrong"
        return Conversion(outcome, 0, done.stdout if outcome == "wrong" else b"", message)
    if done.returncode == 1 and any(words in done.stderr for words in REFUSAL):
        return Conversion("refused", 1, b"", message)
    if done.returncode == 1 and STOP in done.stderr:
        return Conversion("stopped", 1, b"", message)
    return Conversion("other", done.returncode, b"", message)


def _convert(job):
    return convert(*job)


def convert_all(tool, files, jobs=None):
    """{path: Conversion} for every (path, codec) of files. Returns them and
    the wall time of all of them. The tool is started from a pool of small
    processes: threads of this one would wait on each other for its lock."""
    start = time.perf_counter()
    with multiprocessing.get_context("fork").Pool(jobs or os.cpu_count()) as pool:
        done = pool.map(_convert, [(tool, path, codec) for path, codec in files], chunksize=32)
    return dict(zip((path for path, _ in files), done)), time.perf_counter() - start


def first_difference(output, text, context=24):
    """Where the output leaves the text, as (offset in characters, what came
    out there, what should have)."""
    got = output.removeprefix(UTF8_MARK).decode("utf-8", "replace")
    at = next((i for i, (a, b) in enumerate(zip(got, text)) if a != b), min(len(got), len(text)))
    start = max(0, at - 4)
    return at, got[start:at + context], text[start:at + context]
