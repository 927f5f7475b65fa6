"""What the tool's test files share: the command line they are run with, the
tool runner and the expected values that come from outside the tool.

Every test file is a script run as

  FILE_test.py --samples DIR --generator FILE --default-key KEY
               --build-dir DIR --cmake CMAKE
               -- [EMULATOR...] VELLORA [unittest options]

Everything after "--" up to the tool's path is the command that runs it (an
emulator first when the tool is built for another processor). That command
line is read when this module is imported, so that the files' tests can name
SAMPLES and TOOL as plain values; main() then runs the file's tests.

Expected values come from outside the tool: the scrambler's documented
generator, a bitwise CRC-16/X-25, Python's codecs and the system's iconv(1),
man(1) and bash, and the sample generator.
"""
import atexit
import functools
import json
import os
import pathlib
import runpy
import shutil
import subprocess
import sys
import tempfile
import unittest

COMMANDS = ["detect", "convert", "crc16", "encode", "decode", "save", "load", "check", "help"]

# Larger than the tool's first read buffer (64 KiB) and than a pipe's.
BIG = 1024 * 1024 + 13

SAMPLE = 2048          # the library's sample
DEEP = 64 * 1024       # what --deep reads at most


def _given(argv):
    """The options before "--", the tool's command, and what follows it."""
    split = argv.index("--")
    own, rest = argv[1:split], argv[split + 1:]
    options = dict(zip(own[0::2], own[1::2]))
    # The command ends at the tool; unittest's own options may follow.
    tool_end = next(i for i, arg in enumerate(rest) if os.path.basename(arg) == "vellora") + 1
    return options, rest[:tool_end], rest[tool_end:]


_OPTIONS, TOOL, _UNITTEST_ARGS = _given(sys.argv)
SAMPLES = pathlib.Path(_OPTIONS["--samples"])
GENERATOR = _OPTIONS["--generator"]
DEFAULT_KEY = int(_OPTIONS["--default-key"], 0)
BUILD_DIR = pathlib.Path(_OPTIONS["--build-dir"])
CMAKE = _OPTIONS["--cmake"]


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr.decode("utf-8", "replace")

    @property
    def text(self):
        return self.out.decode("utf-8")

    @property
    def lines(self):
        return self.text.splitlines()

    @property
    def records(self):
        return [json.loads(line) for line in self.lines]


def _become(user, group=None):
    """In a child about to run something: that user, its group (or the one
    given) and no other. Nothing to do for the user one already is."""
    group = user if group is None else group
    if (os.geteuid(), os.getegid()) == (user, group):
        return
    os.setgroups([])
    os.setgid(group)
    os.setuid(user)


def _without(capabilities):
    """setpriv's words that run a command without the capabilities, or the
    test skipped, saying why, where they cannot be dropped."""
    prefix = ["setpriv"] + [f"--{kind}=" + ",".join("-" + c for c in capabilities)
                            for kind in ("inh-caps", "bounding-set")] + ["--"]
    if shutil.which("setpriv") is None:
        raise unittest.SkipTest("setpriv (Debian's util-linux) is not installed")
    if os.geteuid() != 0 or subprocess.run(prefix + ["true"], capture_output=True).returncode:
        raise unittest.SkipTest("cannot run a command as root without " + ", ".join(capabilities))
    return prefix


def _may_enter(user, folder):
    return subprocess.run(["test", "-x", folder], preexec_fn=lambda: _become(user)).returncode == 0


@functools.lru_cache(maxsize=None)
def _tool_copy():
    """TOOL with the tool run from a copy in a fresh folder others may enter:
    the build's own folder may lie under one closed to them (a home of mode
    700)."""
    folder = tempfile.mkdtemp(prefix="vellora-tool-")
    atexit.register(shutil.rmtree, folder, True)
    os.chmod(folder, 0o755)
    copy = os.path.join(folder, "vellora")
    shutil.copy(TOOL[-1], copy)
    os.chmod(copy, 0o755)
    return TOOL[:-1] + [copy]


def _tool_for(user, args):
    """The command that runs the tool as user, or the test skipped, saying
    why, where user may not reach the copy or a path among args: a refusal
    would then have that reason, not the test's."""
    command = _tool_copy()
    for path in [command[-1]] + [arg for arg in args if os.path.isabs(arg)]:
        folder = os.path.dirname(path)
        if not _may_enter(user, folder):
            raise unittest.SkipTest(f"uid {user} cannot reach {folder}: a folder above it is "
                                    "closed to that user (set TMPDIR to one it may enter)")
    return command


def vellora(*args, stdin=b"", user=None, group=None, without=(), preexec_fn=None):
    """Runs the tool; stdin is bytes for a pipe, or an open file; user: a uid
    to run as (the caller being root), its group (or group) its only one;
    without: capabilities root runs it without ("fowner"); preexec_fn: run in
    the child before the tool starts (after the change of user)."""
    command = TOOL if user is None else _tool_for(user, args)
    if without:
        command = _without(without) + command
    def prepare():
        if user is not None:
            _become(user, group)
        if preexec_fn is not None:
            preexec_fn()
    extra = {"preexec_fn": prepare} if user is not None or preexec_fn is not None else {}
    if isinstance(stdin, bytes):
        completed = subprocess.run(command + list(args), input=stdin, capture_output=True,
                                   timeout=300, **extra)
    else:
        completed = subprocess.run(command + list(args), stdin=stdin, capture_output=True,
                                   timeout=300, **extra)
    return Run(completed)


def texts():
    """The samples' passages: simplified and traditional Chinese, English."""
    generator = runpy.run_path(GENERATOR)
    return generator["SIMPLIFIED"], generator["TRADITIONAL"], generator["ENGLISH"]


@functools.lru_cache(maxsize=None)
def keystream(key, n):
    """The scrambler's keystream: the state starts at the key's 32 bits (0 is
    the default key) and advances x*214013+2531011 before each byte; byte i
    is bits 16..23 of the state after i+1 steps."""
    x = (key if key != 0 else DEFAULT_KEY) & 0xFFFFFFFF
    out = bytearray(n)
    for i in range(n):
        x = (x * 214013 + 2531011) & 0xFFFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


def xor(a, b):
    return (int.from_bytes(a, "little") ^ int.from_bytes(b, "little")).to_bytes(len(a), "little")


def crc16_x25(data):
    """Bit by bit: reflected 0x1021 (0x8408), init and final XOR 0xFFFF."""
    if not data:
        return 0
    r = 0xFFFF
    for byte in data:
        r ^= byte
        for _ in range(8):
            r = (r >> 1) ^ 0x8408 if r & 1 else r >> 1
    return r ^ 0xFFFF


def roff_header(size):
    """ASCII only, as a man page's roff header or a licence block starts."""
    line = b'.\\" This manual page is free software; see the licence for details.\n'
    return (line * (size // len(line) + 1))[:size - 1] + b"\n"


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self._dir.name)

    def tearDown(self):
        self._dir.cleanup()

    def file(self, name, data):
        path = self.dir / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return str(path)

    def assertFailed(self, run, status, *words):
        self.assertEqual(run.status, status, run.err)
        self.assertEqual(run.out, b"", "nothing on standard output after a failure")
        for word in words:
            self.assertIn(word, run.err)


def main():
    """Runs the tests of the file run as a script."""
    unittest.main(module="__main__", argv=[sys.argv[0]] + _UNITTEST_ARGS, verbosity=2)
