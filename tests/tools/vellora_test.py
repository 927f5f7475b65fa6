#!/usr/bin/env python3
"""The vellora tool, driven as a user drives it from a shell.

Usage: vellora_test.py --samples DIR --generator FILE --default-key KEY
                       --build-dir DIR --cmake CMAKE
                       -- [EMULATOR...] VELLORA [unittest options]

Everything after "--" up to the tool's path is the command that runs it (an
emulator first when the tool is built for another processor). Expected
values come from outside the tool: the scrambler's documented generator, a
bitwise CRC-16/X-25, Python's codecs and the system's iconv(1), man(1) and
bash, and the sample generator.
"""
import base64
import functools
import json
import os
import pathlib
import pty
import random
import runpy
import stat
import subprocess
import sys
import tempfile
import unittest

TOOL = []  # the command that runs the tool
SAMPLES = None
GENERATOR = None
DEFAULT_KEY = None
BUILD_DIR = None
CMAKE = None

COMMANDS = ["detect", "convert", "crc16", "encode", "decode", "save", "load", "check", "help"]

# Larger than the tool's first read buffer (64 KiB) and than a pipe's.
BIG = 1024 * 1024 + 13

SAMPLE = 2048          # the library's sample
DEEP = 64 * 1024       # what --deep reads at most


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


def vellora(*args, stdin=b"", user=None):
    """Runs the tool; stdin is bytes for a pipe, or an open file; user: a uid
    to run as (the caller being root)."""
    extra = {"preexec_fn": lambda: os.setuid(user)} if user is not None else {}
    if isinstance(stdin, bytes):
        completed = subprocess.run(TOOL + list(args), input=stdin, capture_output=True,
                                   timeout=300, **extra)
    else:
        completed = subprocess.run(TOOL + list(args), stdin=stdin, capture_output=True,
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


class HelpTest(TempDirTest):
    def test_tool_help_names_every_command(self):
        for args in (["--help"], ["-h"], ["help"], ["--log", "--help"]):
            run = vellora(*args)
            self.assertEqual(run.status, 0, args)
            self.assertTrue(run.text.startswith("Usage: vellora"), args)
            for command in COMMANDS:
                self.assertIn(f"  {command} ", run.text)
            self.assertIn("Exit status", run.text)
            self.assertEqual(run.err, "")

    def test_each_command_has_help(self):
        for command in COMMANDS:
            for args in ([command, "--help"], [command, "-h"], ["help", command],
                         ["--", command, "--help"]):
                run = vellora(*args)
                self.assertEqual(run.status, 0, args)
                self.assertTrue(run.text.startswith(f"Usage: vellora {command}"), args)
                self.assertIn("Exit status", run.text, args)
                self.assertEqual(run.err, "", args)

    def test_help_says_why_the_scrambler_reads_all_input(self):
        for command in ("encode", "decode"):
            text = " ".join(vellora(command, "--help").text.split())
            self.assertIn("read into memory first", text)
            self.assertIn("scrambled in one call", text)
            self.assertIn("keystream restarts at", text)

    def test_version_shows_the_fingerprint_that_encode_and_crc16_give(self):
        for option in ("--version", "-V"):
            run = vellora(option)
            self.assertEqual((run.status, run.err), (0, ""))
            self.assertRegex(run.lines[0], r"^vellora \d+\.\d+\.\d+ ")
            fingerprint = run.lines[1].split()[-1]
            scrambled = vellora("encode", stdin=b"vellora key fingerprint").out
            self.assertEqual(fingerprint, f"0x{crc16_x25(scrambled):04x}")

    def test_wrong_command_lines_exit_2_and_say_why(self):
        cases = [
            ([], "Usage: vellora"),
            (["frob"], "unknown command 'frob'"),
            (["help", "frob"], "unknown command 'frob'"),
            (["--frob", "detect"], "unknown option '--frob'"),
            (["--generate", "pdf"], "neither man nor bash"),
            (["detect", "--frob", "x"], "unknown option '--frob'"),
            (["detect", "-x", "x"], "unknown option '-x'"),
            (["detect", "--scores=yes", "x"], "--scores takes no value"),
            (["detect", "--json", "--brief", "x"], "one of --brief, --json and --scores"),
            (["convert", "--from"], "--from needs a value"),
            (["convert", "-f"], "-f (--from) needs a value"),
            (["convert", "--from", "NO-SUCH-CODE", "x"], "--from: iconv knows no encoding"),
            (["convert", "-t", "NO-SUCH-CODE", "x"], "--to: iconv knows no encoding"),
            (["crc16", "-x"], "unknown option '-x'"),
            (["encode", "a", "b"], "one FILE at most ('b' is a second)"),
            (["decode", "--key"], "--key needs a value"),
            (["save"], "no PATH given"),
            (["save", "a", "b"], "one PATH only ('b' is a second)"),
            (["load"], "no PATH given"),
            (["check", "a", "b"], "one PATH only"),
            (["load", "a", "--length"], "--length needs a value"),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                self.assertFailed(vellora(*args), 2, words)

    def test_no_file_from_a_terminal_is_a_wrong_command_line(self):
        parent, child = pty.openpty()
        try:
            for command in ("detect", "convert", "crc16"):
                with self.subTest(command=command):
                    with os.fdopen(os.dup(child), "rb") as terminal:
                        self.assertFailed(vellora(command, stdin=terminal), 2,
                                          "standard input is a terminal")
        finally:
            os.close(parent)
            os.close(child)

    def test_options_bundle_and_take_their_values_attached(self):
        path = self.file("gbk.txt", (SAMPLES / "gbk.txt").read_bytes())
        self.assertEqual(vellora("detect", "-bc", path).lines, ["GBK"])
        self.assertEqual(vellora("convert", "-fGBK", "-tUTF-8", path).out,
                         vellora("convert", "--from=GBK", path).out)
        self.assertEqual(vellora("detect", "--", path).lines, [f"GBK 1 {path}"])


class ManualTest(TempDirTest):
    def installed(self):
        prefix = self.dir / "prefix"
        done = subprocess.run([CMAKE, "--install", str(BUILD_DIR), "--prefix", str(prefix),
                               "--component", "vellora"], capture_output=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        return prefix

    def test_install_puts_the_tool_its_manual_and_its_completion_in_place(self):
        prefix = self.installed()
        self.assertTrue(os.access(prefix / "bin" / "vellora", os.X_OK))
        self.assertEqual((prefix / "share" / "man" / "man1" / "vellora.1").read_bytes(),
                         vellora("--generate", "man").out)
        self.assertEqual(
            (prefix / "share" / "bash-completion" / "completions" / "vellora").read_bytes(),
            vellora("--generate=bash").out)

    def test_manual_renders_without_warnings_and_holds_every_option_and_status(self):
        page = self.file("vellora.1", vellora("--generate", "man").out)
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
        done = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, env=env,
                              timeout=300)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        manual = " ".join(done.stdout.decode().split())
        for command in [None] + COMMANDS:
            help_text = vellora(*(["help", command] if command else ["--help"])).text
            if command:
                self.assertIn(f"vellora {command} ", manual)
            options, statuses = help_text.split("\nOptions:\n")[1].split("\nExit status:\n")
            for line in options.splitlines():
                if line.startswith("  -"):
                    label = line.split("  ")[1].strip()
                    self.assertIn(label, manual, f"{command}: {label}")
            for line in statuses.splitlines():
                meaning = " ".join(line.split()[1:4])
                self.assertIn(meaning, manual, f"{command}: exit status {line}")

    def complete(self, *words):
        script = self.file("completion", vellora("--generate", "bash").out)
        words_text = " ".join("'" + w.replace("'", "'\\''") + "'" for w in words)
        program = (f"source {script}; COMP_WORDS=({words_text}); COMP_CWORD={len(words) - 1}; "
                   "_vellora; printf '%s\\n' \"${COMPREPLY[@]}\"")
        done = subprocess.run(["bash", "--norc", "-c", program], capture_output=True, timeout=60)
        self.assertEqual(done.stderr, b"")
        return sorted(line for line in done.stdout.decode().splitlines() if line)

    def test_bash_completion_completes_commands_options_and_values(self):
        self.file("sample-a.txt", b"a")
        self.file("sample-b.txt", b"b")
        cases = [
            (["vellora", "det"], ["detect"]),
            (["vellora", "--log", "cr"], ["crc16"]),
            (["vellora", "--ver"], ["--version"]),
            (["vellora", "--generate", ""], ["bash", "man"]),
            (["vellora", "help", "con"], ["convert"]),
            (["vellora", "detect", "--de"], ["--deep"]),
            (["vellora", "detect", "-r", "--st"], ["--strict"]),
            (["vellora", "convert", "--from", "UTF-16"], ["UTF-16BE", "UTF-16LE"]),
            (["vellora", "convert", "--to", "=", "G"], ["GBK"]),
            (["vellora", "load", "x", "--le"], ["--length"]),
            (["vellora", "detect", str(self.dir / "sam")],
             [str(self.dir / "sample-a.txt"), str(self.dir / "sample-b.txt")]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(*words), expected)


class DetectTest(TempDirTest):
    # Each sample's verdict: name, type code, how it was reached. UTF-16
    # without a mark is judged by its zero bytes, and the scores never yield
    # 5, so unmarked big-endian text comes out as UNICODE 2.
    VERDICTS = {
        "ascii.txt": ("UTF8", 3, "scores"),
        "big5.txt": ("BIG5", 4, "scores"),
        "gbk.txt": ("GBK", 1, "scores"),
        "utf8.txt": ("UTF8", 3, "scores"),
        "utf8-bom.txt": ("UTF8", 3, "mark"),
        "utf16le.txt": ("UNICODE", 2, "scores"),
        "utf16le-bom.txt": ("UNICODE", 2, "mark"),
        "utf16be.txt": ("UNICODE", 2, "scores"),
        "utf16be-bom.txt": ("UNICODE_BE", 5, "mark"),
    }
    CHARSETS = {"GBK": "GBK", "UNICODE": "UTF-16LE", "UTF8": "UTF-8", "BIG5": "BIG5",
                "UNICODE_BE": "UTF-16BE"}

    def detect_scores(self, *paths):
        run = vellora("detect", "--scores", *paths)
        rows = [line.split(None, 7) for line in run.lines]
        return run, rows

    def test_each_sample(self):
        paths = [str(SAMPLES / name) for name in self.VERDICTS]
        plain = vellora("detect", *paths)
        self.assertEqual(plain.status, 0, plain.err)
        expected = [f"{name} {code} {SAMPLES / file}"
                    for file, (name, code, _) in self.VERDICTS.items()]
        self.assertEqual(plain.lines, expected)
        self.assertEqual(plain.err.splitlines(), [
            f"vellora detect: {SAMPLES / 'utf16be.txt'}: weak verdict: UTF-16 without a "
            "byte-order mark, and it reads as big-endian; the library says little-endian for "
            "both orders (--deep tells them apart)"])

        run, rows = self.detect_scores(*paths)
        self.assertEqual(run.status, 0, run.err)
        for (file, (name, code, how)), row in zip(self.VERDICTS.items(), rows):
            with self.subTest(sample=file):
                self.assertEqual(row[:3], [name, str(code), how])
                self.assertEqual(row[7], str(SAMPLES / file))
                scores = dict(field.split("=") for field in row[3:7])
                self.assertEqual(list(scores), ["gbk", "utf8", "unicode", "big5"])
                if how == "mark":
                    self.assertEqual(set(scores.values()), {"-"})
                else:
                    self.assertTrue(all(value.isdigit() for value in scores.values()), row)

    def test_brief_and_charset_names(self):
        paths = [str(SAMPLES / name) for name in self.VERDICTS]
        names = [name for name, _, _ in self.VERDICTS.values()]
        charsets = [self.CHARSETS[name] for name in names]
        cases = [
            (["-b"], names),
            (["--brief", "--charset"], charsets),
            (["-c"], [f"{c} {code} {p}" for c, (_, code, _), p
                      in zip(charsets, self.VERDICTS.values(), paths)]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                run = vellora("detect", *args, *paths)
                self.assertEqual((run.status, run.lines), (0, expected))

    def test_json_agrees_with_the_plain_lines(self):
        empty = self.file("empty.txt", b"")
        missing = str(self.dir / "missing.txt")
        head = self.file("head.txt", roff_header(3000) + "中文".encode("gbk"))
        paths = [str(SAMPLES / name) for name in self.VERDICTS] + [empty, head]
        run = vellora("detect", "--json", *paths, missing)
        self.assertEqual(run.status, 1)
        records = run.records
        self.assertEqual([r["path"] for r in records], paths + [missing])
        _, rows = self.detect_scores(*paths)
        charsets = vellora("detect", "-bc", *paths).lines
        for record, row, charset in zip(records, rows, charsets):
            with self.subTest(path=record["path"]):
                self.assertEqual([record["name"], str(record["code"])], row[:2])
                self.assertEqual(record["charset"], charset)
                how = {"mark": "mark", "scores": "scores", "empty": "failure"}[row[2]]
                self.assertEqual(record["how"], how)
                if record["scores"] is None:
                    self.assertEqual(set(f.split("=")[1] for f in row[3:7]), {"-"})
                else:
                    self.assertEqual([f"{k}={v}" for k, v in record["scores"].items()], row[3:7])
        by_path = {r["path"]: r for r in records}
        self.assertEqual(by_path[empty]["reason"], "empty")
        self.assertEqual(by_path[empty]["flags"], ["empty"])
        self.assertEqual(by_path[head]["flags"], ["ascii_only"])
        self.assertEqual((by_path[missing]["how"], by_path[missing]["code"]), ("failure", 1))
        self.assertEqual(by_path[missing]["reason"], "cannot read: No such file or directory")
        self.assertEqual(by_path[str(SAMPLES / "utf16be.txt")]["flags"], ["byte_order"])
        self.assertNotIn("weak verdict", run.err, "--json carries the flags, not notes")

    def test_paths_that_could_split_a_line(self):
        names = {
            b"new\nline.txt": "new\\nline.txt",
            b"back\\slash.txt": "back\\\\slash.txt",
            b"tab\there\rand\x1bescape.txt": "tab\\there\\rand\\x1bescape.txt",
            b"not utf-8 \xff.txt": None,
        }
        data = (SAMPLES / "gbk.txt").read_bytes()
        paths = []
        for name in names:
            path = os.path.join(bytes(self.dir), name)
            with open(path, "wb") as f:
                f.write(data)
            paths.append(path)
        plain = subprocess.run(TOOL + ["detect"] + paths, capture_output=True, timeout=300)
        lines = plain.stdout.split(b"\n")[:-1]
        self.assertEqual(len(lines), len(names), "one line a file")
        for line, (name, shown) in zip(lines, names.items()):
            if shown is not None:
                self.assertEqual(line, b"GBK 1 " + bytes(self.dir) + b"/" + shown.encode())
        records = [json.loads(line) for line in subprocess.run(
            TOOL + ["detect", "--json"] + paths, capture_output=True, timeout=300).stdout.splitlines()]
        for record, path in zip(records, paths):
            if b"\xff" in path:
                self.assertEqual(base64.b64decode(record["path_bytes"]), path)
                self.assertIn("\ufffd", record["path"])
            else:
                self.assertEqual(record["path"].encode(), path)
                self.assertNotIn("path_bytes", record)

    def test_scores_are_the_librarys(self):
        # Lower-case letters, a space and a line feed: known scores of the
        # four scorers, and UTF-8 wins.
        path = self.file("letters.txt", b"hello world\n")
        run, rows = self.detect_scores(path)
        self.assertEqual(
            rows, [["UTF8", "3", "scores", "gbk=50", "utf8=100", "unicode=0", "big5=50", path]])

    def test_marks_decide_only_when_whole(self):
        cases = [
            (b"\xff\xfe", "UNICODE", "2", "mark"),
            (b"\xfe\xff", "UNICODE_BE", "5", "mark"),
            (b"\xef\xbb\xbf", "UTF8", "3", "mark"),
            (b"\xff\xfe\x00\x00", "UNICODE", "2", "mark"),
            (b"\xff", None, None, "scores"),
            (b"\xef\xbb", None, None, "scores"),
            (b"\xfe\xfe", None, None, "scores"),
        ]
        for i, (data, name, code, how) in enumerate(cases):
            with self.subTest(data=data):
                run, rows = self.detect_scores(self.file(f"mark{i}", data))
                self.assertEqual(run.status, 0, run.err)
                self.assertEqual(rows[0][2], how)
                if name is not None:
                    self.assertEqual(rows[0][:2], [name, code])

    def test_only_the_first_2048_bytes_are_judged(self):
        # Zero bytes past the sample would make the UTF-16 score 100.
        head = b"plain words and more plain words\n" * 62 + b"x" * 2
        self.assertEqual(len(head), 2048)
        _, rows_alone = self.detect_scores(self.file("head.txt", head))
        _, rows_longer = self.detect_scores(self.file("long.txt", head + b"\x00" * 4000))
        self.assertEqual(rows_longer[0][:7], rows_alone[0][:7])
        self.assertEqual(rows_longer[0][5], "unicode=0")

    def test_an_empty_file_gets_the_librarys_answer_and_a_note(self):
        path = self.file("empty.txt", b"")
        run = vellora("detect", path)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.lines, [f"GBK 1 {path}"])
        self.assertIn(f"{path} is empty", run.err)
        _, rows = self.detect_scores(path)
        self.assertEqual(
            rows, [["GBK", "1", "empty", "gbk=-", "utf8=-", "unicode=-", "big5=-", path]])

    def test_unreadable_files_say_cannot_read_and_why(self):
        missing = str(self.dir / "missing.txt")
        directory = str(self.dir)
        sample = str(SAMPLES / "gbk.txt")
        run = vellora("detect", missing, sample, directory)
        self.assertEqual(run.status, 1)
        self.assertEqual(run.lines, [f"GBK 1 {sample}"], "the readable file is still judged")
        self.assertIn(f"cannot read {missing}: No such file or directory", run.err)
        self.assertIn(f"cannot read {directory}: Is a directory (-r looks inside)", run.err)

    def test_log_lines_pass_only_when_asked_for(self):
        path = str(SAMPLES / "ascii.txt")
        self.assertEqual(vellora("detect", path).err, "")
        run = vellora("--log", "detect", path)
        self.assertEqual(run.status, 0)
        self.assertIn("txt_type_init end", run.err)
        self.assertIn("TXT_ENCODE_UTF8:100", run.err)


class WeakVerdictTest(TempDirTest):
    def cases(self):
        simplified, _, english = texts()
        binary = bytes(random.Random(5).randbytes(3000))
        return [
            # name, bytes, library flags, words of the note
            ("empty", b"", ["empty"], "is empty: nothing to judge"),
            ("ascii head", roff_header(4000) + simplified.encode("gbk"), ["ascii_only"],
             "only ASCII in the first 2048 bytes, and the rest was not looked at"),
            ("binary", binary, ["binary", "byte_order"], "it looks binary, not text"),
            ("utf-16be", simplified.encode("utf-16-be"), ["byte_order"],
             "and it reads as big-endian"),
            ("utf-16 ascii big", english.encode("utf-16-be"), ["byte_order"],
             "and it reads as big-endian"),
            ("ascii whole", english.encode(), [], None),
            ("ascii 2048 and no more", roff_header(2048), [], None),
            ("gbk", simplified.encode("gbk"), [], None),
            ("utf-16le", simplified.encode("utf-16-le"), [], None),
            ("utf-16 ascii little", english.encode("utf-16-le"), [], None),
            ("utf-16be marked", ("\ufeff" + simplified).encode("utf-16-be"), [], None),
        ]

    def test_flags_and_notes(self):
        for name, data, flags, note in self.cases():
            with self.subTest(case=name):
                path = self.file(name, data)
                record = vellora("detect", "--json", path).records[0]
                self.assertEqual(record["flags"], flags)
                plain = vellora("detect", path)
                self.assertEqual(plain.status, 0)
                if note is None:
                    self.assertEqual(plain.err, "")
                else:
                    self.assertIn(note, " ".join(plain.err.split()))
                # The verdict itself stays the library's.
                self.assertEqual(vellora("detect", "--strict", path).lines, plain.lines)

    def test_strict_exits_3_for_a_weak_verdict_and_1_for_a_failure(self):
        weak = self.file("weak", roff_header(3000) + "中文".encode("gbk"))
        sound = str(SAMPLES / "gbk.txt")
        missing = str(self.dir / "missing")
        cases = [
            ([sound], 0), ([weak], 3), ([sound, weak], 3), ([weak, missing], 1),
            (["--deep", weak], 0), (["--deep", self.file("empty", b"")], 3),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                self.assertEqual(vellora("detect", "--strict", *args).status, status)
                self.assertEqual(vellora("detect", *args).status, 1 if missing in args else 0)


class DeepTest(TempDirTest):
    def gbk_that_scores_as_big5(self):
        # GB2312 characters whose two bytes are frequent Big5 characters
        # score higher as Big5; one character with a trail byte of 0x80-0xA0,
        # which Big5 has no place for, is all that tells them apart.
        chars = "".join(bytes.fromhex(h).decode("gbk") for h in
                        "b9ba b8ea b8b6 b4b3 bec7 b3b6 bba1 b0dd bdd0 bbf2".split())
        text = (chars * 20 + "\n") * 3 + bytes.fromhex("b080").decode("gbk") + "\n"
        return text, text.encode("gbk")

    def cases(self):
        simplified, traditional, english = texts()
        header = roff_header(5000)
        tricky_text, tricky = self.gbk_that_scores_as_big5()
        return [
            # name, bytes, library's name, deep charset, deep how, deep skipped
            ("gbk after an ascii head", header + simplified.encode("gbk"), "UTF8", "GBK",
             "scores", len(header)),
            ("big5 after an ascii head", header + traditional.encode("big5"), "UTF8", "BIG5",
             "scores", len(header)),
            ("utf-8 after an ascii head", header + simplified.encode(), "UTF8", "UTF-8",
             "scores", len(header)),
            ("utf-16be", simplified.encode("utf-16-be"), "UNICODE", "UTF-16BE", "zeros", 0),
            ("utf-16le", simplified.encode("utf-16-le"), "UNICODE", "UTF-16LE", "zeros", 0),
            ("utf-16be english", english.encode("utf-16-be"), "UNICODE", "UTF-16BE", "zeros", 0),
            ("gbk that scores as big5", tricky, "BIG5", "GBK", "decode", 0),
            ("gbk", simplified.encode("gbk"), "GBK", "GBK", "scores", 0),
            ("utf-16be marked", ("\ufeff" + simplified).encode("utf-16-be"), "UNICODE_BE",
             "UTF-16BE", "mark", 0),
            ("ascii", english.encode(), "UTF8", "ASCII", "ascii", 0),
            ("empty", b"", "GBK", "EMPTY", "empty", 0),
            ("binary", bytes(range(256)) * 8, "UNICODE", "BINARY", "binary", 0),
        ]

    def test_hard_kinds(self):
        for name, data, library, charset, how, skipped in self.cases():
            with self.subTest(case=name):
                path = self.file(name, data)
                run = vellora("detect", "--deep", "--json", path)
                self.assertEqual(run.status, 0, run.err)
                record = run.records[0]
                self.assertEqual(record["name"], library, "the library's verdict stays")
                deep = record["deep"]
                self.assertEqual((deep["charset"], deep["how"], deep["skipped"]),
                                 (charset, how, skipped))
                self.assertEqual(deep["read"], min(len(data), DEEP))
                self.assertEqual(vellora("detect", path).lines[0].split()[0], library)
                if deep["code"] is not None:  # convert decodes by the same answer
                    codec = {"UTF-16LE": "utf-16-le", "UTF-16BE": "utf-16-be"}.get(charset, charset)
                    text = data.decode(codec).lstrip("\ufeff")
                    self.assertEqual(vellora("convert", path).out.decode(), text)

    def test_a_strict_decode_names_what_it_rejected(self):
        text, data = self.gbk_that_scores_as_big5()
        deep = vellora("detect", "--deep", "--json", self.file("tricky", data)).records[0]["deep"]
        self.assertGreater(deep["scores"]["big5"], deep["scores"]["gbk"])
        self.assertEqual(deep["rejected"],
                         [{"charset": "BIG5", "offset": data.index(bytes.fromhex("b080"))}])

    def test_lines_say_the_answer_is_the_tools(self):
        simplified, _, _ = texts()
        path = self.file("be.txt", simplified.encode("utf-16-be"))
        self.assertEqual(vellora("detect", "--deep", path).lines, [f"UNICODE_BE deep {path}"])
        self.assertEqual(vellora("detect", "--deep", "-c", path).lines, [f"UTF-16BE deep {path}"])
        self.assertEqual(vellora("detect", "--deep", "-bc", path).lines, ["UTF-16BE"])
        row = vellora("detect", "--deep", "--scores", path).lines[0].split()
        self.assertEqual(row[:3] + row[-1:], ["UNICODE_BE", "deep", "zeros", path])

    def test_ascii_past_the_bound_is_a_weak_answer(self):
        path = self.file("long", roff_header(DEEP + 100) + "中文".encode("gbk"))
        run = vellora("detect", "--deep", path)
        self.assertEqual(run.lines, [f"ASCII deep {path}"])
        self.assertIn("only ASCII in the first 65536 bytes", run.err)
        deep = vellora("detect", "--deep", "--json", path).records[0]["deep"]
        self.assertEqual((deep["read"], deep["flags"]), (DEEP, ["ascii_only"]))


class StandardInputTest(TempDirTest):
    def test_dash_and_no_file_read_standard_input_in_every_command(self):
        gbk = (SAMPLES / "gbk.txt").read_bytes()
        simplified, _, _ = texts()
        payload = b"a payload"
        saved = self.file("saved.crc", b"")
        self.assertEqual(vellora("save", saved, stdin=payload).status, 0)
        stored = pathlib.Path(saved).read_bytes()
        cases = [
            (["detect"], gbk, b"GBK 1 -\n"),
            (["detect", "-"], gbk, b"GBK 1 -\n"),
            (["detect", "--deep", "-c", "-"], gbk, b"GBK deep -\n"),
            (["convert"], gbk, simplified.encode()),
            (["convert", "-"], gbk, simplified.encode()),
            (["crc16", "-"], b"123456789", b"0x906e -\n"),
            (["encode", "-"], payload, vellora("encode", stdin=payload).out),
            (["decode", "-"], vellora("encode", stdin=payload).out, payload),
            (["save", "-"], payload, stored),
            (["load", "-"], stored, payload),
            (["check", "-"], stored, b"ok\n"),
        ]
        for args, data, expected in cases:
            with self.subTest(args=args):
                run = vellora(*args, stdin=data)
                self.assertEqual((run.status, run.err), (0, ""))
                self.assertEqual(run.out, expected)
        self.assertFailed(vellora("check", "-", stdin=stored[:-1] + b"?"), 1,
                          "standard input: checksum mismatch")

    def test_a_pipe_keeps_what_the_mode_does_not_read(self):
        data = random.Random(7).randbytes(3 * DEEP)
        for args, taken in ((["detect", "-"], SAMPLE), (["detect"], SAMPLE),
                            (["detect", "--deep", "-"], DEEP), (["detect", "--json"], SAMPLE)):
            with self.subTest(args=args):
                out = self.dir / "out"
                shell = '"$@" > "$OUT"; cat'
                done = subprocess.run(["sh", "-c", shell, "sh"] + TOOL + args, input=data,
                                      capture_output=True, timeout=300,
                                      env=dict(os.environ, OUT=str(out)))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertTrue(done.stdout == data[taken:], "the rest is left in the pipe")


class WalkTest(TempDirTest):
    def tree(self):
        gbk = (SAMPLES / "gbk.txt").read_bytes()
        self.file("tree/b.txt", gbk)
        self.file("tree/B.txt", gbk)
        self.file("tree/.hidden", gbk)
        self.file("tree/sub/c.txt", gbk)
        self.file("outside/d.txt", gbk)
        os.mkfifo(self.dir / "tree" / "fifo")
        os.symlink("b.txt", self.dir / "tree" / "link.txt")
        os.symlink("../outside", self.dir / "tree" / "linked-dir")
        os.symlink("..", self.dir / "tree" / "sub" / "loop")
        return str(self.dir / "tree")

    def test_recursive_walks_regular_files_in_byte_order_and_passes_fifos_by(self):
        tree = self.tree()
        files = [".hidden", "B.txt", "b.txt", "sub/c.txt"]
        followed = [".hidden", "B.txt", "b.txt", "link.txt", "linked-dir/d.txt", "sub/c.txt"]
        cases = [
            (["detect", "-r", tree], [f"GBK 1 {tree}/{f}" for f in files], 0),
            (["detect", "-r", "-b", tree + "/"], ["GBK"] * len(files), 0),
            (["detect", "-rL", tree], [f"GBK 1 {tree}/{f}" for f in followed], 0),
            (["crc16", "--recursive", tree],
             [f"{vellora('crc16', tree + '/b.txt').lines[0].split()[0]} {tree}/{f}"
              for f in files], 0),
        ]
        for args, lines, status in cases:
            with self.subTest(args=args):
                run = vellora(*args)  # a FIFO opened for reading would block here
                self.assertEqual(run.status, status, run.err)
                self.assertEqual(run.lines, lines)
        run = vellora("detect", "-rL", tree)
        self.assertIn("a directory loop, not walked again", run.err)

    def test_no_file_with_recursive_is_the_current_directory(self):
        self.file("here/a.txt", (SAMPLES / "gbk.txt").read_bytes())
        done = subprocess.run(TOOL + ["detect", "-r"], cwd=self.dir / "here", capture_output=True,
                              timeout=300)
        self.assertEqual(done.stdout, b"GBK 1 ./a.txt\n")

    def test_a_fifo_named_is_skipped_not_read(self):
        fifo = str(self.dir / "fifo")
        os.mkfifo(fifo)
        sample = str(SAMPLES / "gbk.txt")
        for command in ("detect", "convert", "crc16"):
            with self.subTest(command=command):
                run = vellora(command, fifo, sample)
                self.assertEqual(run.status, 1)
                self.assertIn(f"skipped {fifo}: a FIFO, not a regular file", run.err)
                self.assertNotEqual(run.out, b"", "the next file is still done")

    def test_crc_data_file_commands_on_a_fifo_answer_at_once_and_leave_it(self):
        fifo = str(self.dir / "fifo")
        os.mkfifo(fifo)
        for args, words in ((["check", fifo], "a FIFO, not a regular file"),
                            (["load", fifo, "--length", "4"], "a FIFO, not a regular file"),
                            (["save", fifo], "not a regular file, and is left as it is")):
            with self.subTest(args=args):
                self.assertFailed(vellora(*args, stdin=b"data"), 1, words)
                self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode), "still a FIFO")


class ConvertTest(TempDirTest):
    ENCODINGS = [
        # codec for Python, iconv name, file prefix (a mark), what detection finds
        ("gbk", "GBK", b""),
        ("big5", "BIG5", b""),
        ("utf-8", "UTF-8", b""),
        ("utf-8", "UTF-8", b"\xef\xbb\xbf"),
        ("utf-16-le", "UTF-16LE", b""),
        ("utf-16-le", "UTF-16LE", b"\xff\xfe"),
        ("utf-16-be", "UTF-16BE", b""),
        ("utf-16-be", "UTF-16BE", b"\xfe\xff"),
    ]

    def iconv(self, data, source, target):
        done = subprocess.run(["iconv", "-f", source, "-t", target], input=data,
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_round_trips_through_iconv_for_every_encoding(self):
        simplified, traditional, _ = texts()
        for codec, name, mark in self.ENCODINGS:
            text = traditional if codec == "big5" else simplified
            data = mark + text.encode(codec)
            with self.subTest(encoding=name, mark=mark):
                path = self.file(f"in.{name}", data)
                for args in ([], ["--from", name], ["-f", name.lower()]):
                    run = vellora("convert", *args, path)
                    self.assertEqual((run.status, run.err), (0, ""))
                    self.assertEqual(run.out.decode(), text, "to UTF-8, the mark dropped")
                back = vellora("convert", "--to", name, self.file("text.utf8", text.encode()))
                self.assertEqual(back.status, 0, back.err)
                self.assertEqual(back.out, text.encode(codec))
                self.assertEqual(self.iconv(back.out, name, "UTF-8").decode(), text)

    def test_the_librarys_names_mean_what_they_mean_there(self):
        simplified, _, _ = texts()
        path = self.file("le", simplified.encode("utf-16-le"))
        for name in ("UNICODE", "unicode"):
            self.assertEqual(vellora("convert", "-f", name, path).out.decode(), simplified)
        self.assertEqual(vellora("convert", "-t", "UNICODE_BE", self.file("u", b"ab")).out,
                         b"\x00a\x00b")

    def test_ascii_runs_on_until_the_text_shows_its_encoding(self):
        simplified, _, _ = texts()
        header = roff_header(DEEP + 5000)
        for codec in ("gbk", "big5", "utf-8"):
            text = texts()[1] if codec == "big5" else simplified
            with self.subTest(codec=codec):
                path = self.file(codec, header + text.encode(codec))
                run = vellora("convert", "-t", "UTF-16", path)
                self.assertEqual((run.status, run.err), (0, ""))
                self.assertEqual(run.out.decode("utf-16"), header.decode() + text,
                                 "one mark, at the start")

    def test_errors_say_the_byte_offset(self):
        simplified, _, _ = texts()
        good = simplified.encode("gbk")
        cases = [
            # name, bytes, arguments, words on standard error, good output before it
            ("invalid", good[:100] + b"\x81\x20" + good[100:], ["-f", "GBK"],
             "at byte offset 100: 0x81 0x20", simplified.encode("gbk")[:100].decode("gbk")),
            ("truncated", good + b"\xb0", ["-f", "GBK"],
             f"at byte offset {len(good)}: the input ends inside a GBK sequence", simplified),
            ("unwritable", "汉字\U0001F600".encode(), ["-t", "GBK"],
             "at byte offset 6: U+1F600 has no GBK form", "汉字"),
            ("half a surrogate", "中".encode("utf-16-le") + b"\x00\xd8" + b"a\x00",
             ["-f", "UTF-16LE"], "at byte offset 2: 0x00 0xd8 0x61 0x00 is not valid UTF-16LE",
             "中"),
        ]
        for name, data, args, words, before in cases:
            with self.subTest(case=name):
                path = self.file(name, data)
                run = vellora("convert", *args, path)
                self.assertEqual(run.status, 1)
                self.assertIn(f"{path}: {words}", run.err)
                target = "gbk" if "GBK" in args and "-t" in args else "utf-8"
                self.assertEqual(run.out.decode(target), before, "what came before is written")

    def test_lossy_replaces_instead_of_stopping(self):
        simplified, _, _ = texts()
        good = simplified.encode("gbk")
        path = self.file("bad", good[:100] + b"\x81\x20" + good[100:] + b"\xb0")
        run = vellora("convert", "-f", "GBK", "--lossy", path)
        self.assertEqual(run.status, 0, run.err)
        self.assertEqual(run.out.decode(),
                         good[:100].decode("gbk") + "\ufffd " + good[100:].decode("gbk") + "\ufffd")
        self.assertIn("2 invalid or unwritable sequences replaced", run.err)
        to_gbk = vellora("convert", "-f", "UTF-8", "-t", "GBK", "--lossy",
                         self.file("emoji", "a\U0001F600b".encode()))
        self.assertEqual((to_gbk.status, to_gbk.out), (0, b"a?b"), "GBK has no U+FFFD")

    def test_binary_and_empty_files(self):
        binary = self.file("binary", bytes(range(256)) * 8)
        self.assertFailed(vellora("convert", binary), 1, "looks binary, not text")
        self.assertEqual(vellora("convert", "-f", "ISO-8859-1", binary).status, 0)
        run = vellora("convert", self.file("empty", b""))
        self.assertEqual((run.status, run.out, run.err), (0, b"", ""))

    def test_in_place_replaces_each_file_keeping_its_mode_and_links(self):
        simplified, traditional, _ = texts()
        gbk = self.file("tree/gbk.txt", simplified.encode("gbk"))
        big5 = self.file("tree/sub/big5.txt", traditional.encode("big5"))
        utf16 = self.file("tree/be.txt", ("\ufeff" + simplified).encode("utf-16-be"))
        empty = self.file("tree/empty.txt", b"")
        os.chmod(gbk, 0o640)
        os.chmod(big5, 0o604)
        link = self.dir / "link.txt"
        os.symlink(utf16, link)
        run = vellora("convert", "-i", "-r", str(self.dir / "tree"))
        self.assertEqual((run.status, run.out, run.err), (0, b"", ""))
        self.assertEqual(vellora("convert", "--in-place", str(link)).status, 0)
        for path, text, mode in ((gbk, simplified, 0o640), (big5, traditional, 0o604),
                                 (utf16, simplified, None), (empty, "", None)):
            self.assertEqual(pathlib.Path(path).read_bytes(), text.encode())
            if mode is not None:
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode)
        self.assertTrue(link.is_symlink(), "the link stays a link")
        self.assertEqual(sorted(os.listdir(self.dir / "tree")),
                         ["be.txt", "empty.txt", "gbk.txt", "sub"], "nothing left behind")

    def test_in_place_errors_leave_the_file_as_it_was(self):
        simplified, _, _ = texts()
        good = simplified.encode("gbk")
        invalid = good[:100] + b"\x81\x20" + good[100:]
        cases = [
            # name, bytes, arguments, mode, as an unprivileged user, status, words
            ("invalid", invalid, ["-f", "GBK"], 0o644, False, 1, "at byte offset 100"),
            ("truncated", good + b"\xb0", ["-f", "GBK"], 0o644, False, 1, "ends inside"),
            ("unknown from", good, ["-f", "NO-SUCH-CODE"], 0o644, False, 2, "knows no encoding"),
            ("unwritable", "汉字\U0001F600".encode(), ["-t", "GBK"], 0o644, False, 1,
             "U+1F600 has no GBK form"),
            ("binary", bytes(range(256)) * 8, [], 0o644, False, 1, "looks binary"),
            ("read-only", good, [], 0o444, True, 1, "Permission denied"),
        ]
        os.chmod(self.dir, 0o755)  # for the unprivileged user
        for name, data, args, mode, unprivileged, status, words in cases:
            with self.subTest(case=name):
                folder = self.dir / name
                folder.mkdir(mode=0o777)
                os.chmod(folder, 0o777)
                path = str(folder / "file.txt")
                pathlib.Path(path).write_bytes(data)
                os.chmod(path, mode)
                user = None
                if unprivileged and os.geteuid() == 0:
                    user = 65534  # nobody: root may write a read-only file
                run = vellora("convert", "--in-place", *args, path, user=user)
                self.assertEqual(run.status, status, run.err)
                self.assertIn(words, run.err)
                if status == 1:
                    self.assertIn(f"{path} is left as it was", run.err)
                self.assertEqual(pathlib.Path(path).read_bytes(), data)
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode)
                self.assertEqual(os.listdir(folder), ["file.txt"], "no new file left behind")

    def test_in_place_takes_no_standard_input(self):
        for args in (["-i"], ["-i", "-"]):
            self.assertFailed(vellora("convert", *args, stdin=b"x"), 2, "has no place")

    def test_several_files_one_after_another_each_by_its_own_encoding(self):
        simplified, traditional, _ = texts()
        paths = [self.file("a", simplified.encode("gbk")), self.file("b", traditional.encode("big5")),
                 self.file("c", simplified.encode("utf-16-be"))]
        run = vellora("convert", "-v", *paths)
        self.assertEqual(run.status, 0, run.err)
        self.assertEqual(run.out.decode(), simplified + traditional + simplified)
        for path, name in zip(paths, ("GBK", "BIG5", "UTF-16BE")):
            self.assertIn(f"{path}: from {name} (the deeper look", run.err)


class Crc16Test(TempDirTest):
    KNOWN = [(b"123456789", 0x906E), (b"abc", 0x9E25), (b"\x00", 0xF078), (b"\xff", 0xFF00),
             (b"", 0)]

    def test_known_checksums_of_files(self):
        paths = [self.file(f"f{i}", data) for i, (data, _) in enumerate(self.KNOWN)]
        run = vellora("crc16", *paths)
        self.assertEqual(run.status, 0, run.err)
        self.assertEqual(run.lines,
                         [f"0x{crc:04x} {path}" for (_, crc), path in zip(self.KNOWN, paths)])

    def test_standard_input(self):
        data = random.Random(16).randbytes(200_000)
        for args in ([], ["-"]):
            run = vellora("crc16", *args, stdin=data)
            self.assertEqual(run.status, 0, run.err)
            self.assertEqual(run.lines, [f"0x{crc16_x25(data):04x} -"])
        self.assertEqual(vellora("crc16", stdin=b"123456789").lines, ["0x906e -"])

    def test_unreadable_file(self):
        missing = str(self.dir / "missing")
        good = self.file("good", b"123456789")
        run = vellora("crc16", missing, good)
        self.assertEqual(run.status, 1)
        self.assertEqual(run.lines, [f"0x906e {good}"])
        self.assertIn(f"cannot read {missing}: No such file or directory", run.err)


class ScrambleTest(TempDirTest):
    def test_ones_come_out_as_the_keystream_of_one_call(self):
        # Scrambling 0xFF gives the keystream whatever the bit permutation;
        # a tool that scrambled piece by piece would restart it.
        ones = b"\xff" * BIG
        for key, spelled in ((0x1234567, "0x1234567"), (-2, "-2"), (0, None)):
            with self.subTest(key=spelled):
                args = ["--key", spelled] if spelled else []
                run = vellora("encode", *args, stdin=ones)
                self.assertEqual(run.status, 0, run.err)
                self.assertTrue(run.out == keystream(key, BIG), "0xFF bytes give the keystream")

    def test_each_byte_depends_on_its_own_byte_key_and_index_only(self):
        data = random.Random(6).randbytes(BIG)
        key = 0x2468ACE0
        encoded = vellora("encode", "--key", str(key), stdin=data)
        self.assertEqual(encoded.status, 0, encoded.err)
        self.assertEqual(len(encoded.out), BIG)
        # Without the keystream every index shows one fixed map of byte values.
        unmasked = xor(encoded.out, keystream(key, BIG))
        table = bytearray(256)
        for value in range(256):
            table[value] = unmasked[data.index(value)]
        self.assertTrue(unmasked == data.translate(bytes(table)), "one map at every index")
        self.assertEqual(sorted(table), list(range(256)))
        self.assertEqual(table[0x00], 0xFF)

        path = self.file("encoded", encoded.out)
        with open(path, "rb") as stdin:  # a regular file this time, not a pipe
            decoded = vellora("decode", "--key", str(key), stdin=stdin)
        self.assertEqual(decoded.status, 0, decoded.err)
        self.assertTrue(decoded.out == data, "decode gives the input back")
        self.assertTrue(vellora("decode", "--key", str(key), path).out == data, "and as a FILE")

    def test_one_key_in_every_spelling(self):
        ones = b"\xff" * 120  # scrambled, the keystream of the key given
        cases = [
            (-1, [["--key", "-1"], ["--key", "4294967295"], ["--key", "0xffffffff"],
                  ["--key", "0XFFFFFFFF"], ["--key=-1"]]),
            (-2**31, [["--key", "-2147483648"], ["--key", "2147483648"], ["--key", "0x80000000"]]),
            (0, [[], ["--key", "0"], ["--key", "0x0"]]),
            (0x7FFFFFFF, [["--key", "2147483647"], ["--key", "0x7fffffff"]]),
        ]
        for key, spellings in cases:
            for args in spellings:
                with self.subTest(args=args):
                    run = vellora("encode", *args, stdin=ones)
                    self.assertEqual((run.status, run.err), (0, ""))
                    self.assertEqual(run.out, keystream(key, len(ones)))

    def test_bad_keys_name_the_argument(self):
        not_numbers = ["abc", "", "0x", "1.5", " 1", "+1", "-0x1", "0x-1", "12abc", "1e3"]
        too_big = ["0x100000000", "4294967296", "-2147483649", "99999999999999999999999"]
        for command in ("encode", "decode"):
            for key in not_numbers:
                with self.subTest(command=command, key=key):
                    self.assertFailed(vellora(command, "--key", key, stdin=b"x"), 2,
                                      "--key", "is not a number")
            for key in too_big:
                with self.subTest(command=command, key=key):
                    self.assertFailed(vellora(command, "--key", key, stdin=b"x"), 2,
                                      "--key", "does not fit in 32 bits")

    def test_no_input_gives_no_output(self):
        for command in ("encode", "decode"):
            run = vellora(command, stdin=b"")
            self.assertEqual((run.status, run.out, run.err), (0, b"", ""))


class CrcFileTest(TempDirTest):
    def saved(self, payload, name="data.crc"):
        path = str(self.dir / name)
        run = vellora("save", path, stdin=payload)
        self.assertEqual((run.status, run.out, run.err), (0, b"", ""))
        return path

    def test_save_load_check_round_trip(self):
        payload = random.Random(23).randbytes(5000)
        path = self.saved(payload)
        stored = pathlib.Path(path).read_bytes()
        self.assertEqual(len(stored), len(payload) + 2)
        self.assertEqual(int.from_bytes(stored[:2], "little"), crc16_x25(stored[2:]))
        self.assertEqual(stored[2:], vellora("encode", stdin=payload).out,
                         "the payload is scrambled under the built-in key")

        for args in ([], ["--length", "5000"], ["--length=0x1388"]):
            with self.subTest(args=args):
                loaded = vellora("load", path, *args)
                self.assertEqual((loaded.status, loaded.err), (0, ""))
                self.assertTrue(loaded.out == payload)
                checked = vellora("check", *args, path)
                self.assertEqual((checked.status, checked.text, checked.err), (0, "ok\n", ""))

    def test_save_replaces_a_longer_file(self):
        path = self.file("data.crc", b"x" * 100)
        self.saved(b"short", "data.crc")
        self.assertEqual(len(pathlib.Path(path).read_bytes()), 7)
        self.assertEqual(vellora("load", path).out, b"short")

    def test_any_changed_bit_is_a_checksum_mismatch(self):
        path = self.saved(b"a payload worth keeping")
        good = pathlib.Path(path).read_bytes()
        for index in (0, 1, 2, len(good) - 1):
            bad = bytearray(good)
            bad[index] ^= 0x10
            pathlib.Path(path).write_bytes(bad)
            for command in ("load", "check"):
                with self.subTest(index=index, command=command):
                    self.assertFailed(vellora(command, path), 1, "checksum mismatch", "stored 0x")

    def test_a_shorter_length_is_a_mismatch_and_says_what_the_file_holds(self):
        path = self.saved(b"0123456789")
        for command in ("load", "check"):
            self.assertFailed(vellora(command, path, "--length", "4"), 1, "checksum mismatch",
                              "the file holds 10 bytes of payload")

    def test_short_files_say_how_long_they_are_and_what_was_expected(self):
        path = self.saved(b"0123456789")
        cases = [
            (b"", [], "it is 0 bytes long", "needs at least 3"),
            (b"x", [], "it is 1 byte long", "needs at least 3"),
            (b"xy", [], "it is 2 bytes long", "needs at least 3"),
            (b"x", ["--length", "5"], "it is 1 byte long", "needs 7"),
            (pathlib.Path(path).read_bytes(), ["--length", "20"], "it is 12 bytes long",
             "needs 22"),
        ]
        for i, (data, args, length, expected) in enumerate(cases):
            short = self.file(f"short{i}", data)
            for command in ("load", "check"):
                with self.subTest(data=data, args=args, command=command):
                    self.assertFailed(vellora(command, short, *args), 1,
                                      "too short", length, expected)

    def test_unreadable_files_say_cannot_read_and_why(self):
        missing = str(self.dir / "missing.crc")
        for command in ("load", "check"):
            self.assertFailed(vellora(command, missing), 1,
                              f"cannot read {missing}: No such file or directory")
            self.assertFailed(vellora(command, str(self.dir)), 1,
                              f"cannot read {self.dir}: Is a directory")

    def test_bad_lengths_name_the_argument(self):
        path = self.saved(b"payload")
        cases = [
            ("abc", "is not a number"), ("", "is not a number"), ("1.5", "is not a number"),
            ("0", "is not a length of at least 1 byte"),
            ("-1", "is not a length of at least 1 byte"),
            ("-99999999999999999999999", "is not a length of at least 1 byte"),
            ("2147483648", "is more than 2147483647"), ("0x80000000", "is more than 2147483647"),
            ("99999999999999999999999", "is more than 2147483647"),
        ]
        for length, words in cases:
            for command in ("load", "check"):
                with self.subTest(length=length, command=command):
                    self.assertFailed(vellora(command, path, "--length", length), 2,
                                      "--length", words)

    def test_failed_saves_say_why(self):
        self.assertFailed(vellora("save", str(self.dir / "empty.crc"), stdin=b""), 1,
                          "standard input is empty")
        self.assertFalse((self.dir / "empty.crc").exists())
        nowhere = str(self.dir / "no" / "such" / "dir.crc")
        self.assertFailed(vellora("save", nowhere, stdin=b"x"), 1, f"cannot save {nowhere}",
                          "No such file or directory")
        self.assertFailed(vellora("save", str(self.dir), stdin=b"x"), 1,
                          "cannot save", "Is a directory")


class LongInputTest(TempDirTest):
    def test_inputs_longer_than_a_length_are_refused_in_words(self):
        # A sparse file of 2 GiB + 3 bytes: its size alone says it is too long.
        path = str(self.dir / "sparse")
        with open(path, "wb") as f:
            f.truncate(2**31 + 3)
        self.assertFailed(vellora("load", path), 1, "payload of 2147483649 bytes",
                          "is more than 2147483647")
        self.assertFailed(vellora("crc16", path), 1, f"cannot read {path}",
                          "longer than 2147483647 bytes")
        with open(path, "rb") as stdin:
            self.assertFailed(vellora("encode", stdin=stdin), 1, "cannot read standard input",
                              "longer than 2147483647 bytes")


class SamplesTest(unittest.TestCase):
    def test_samples_are_what_the_generator_writes(self):
        expected = dict(runpy.run_path(GENERATOR)["samples"]())
        self.assertEqual(sorted(os.listdir(SAMPLES)), sorted(expected))
        for name, data in expected.items():
            with self.subTest(sample=name):
                self.assertEqual((SAMPLES / name).read_bytes(), data)
        self.assertEqual(sorted(expected), sorted(DetectTest.VERDICTS))


def main(argv):
    global SAMPLES, GENERATOR, DEFAULT_KEY, BUILD_DIR, CMAKE
    split = argv.index("--")
    own, rest = argv[1:split], argv[split + 1:]
    options = dict(zip(own[0::2], own[1::2]))
    SAMPLES = pathlib.Path(options["--samples"])
    GENERATOR = options["--generator"]
    DEFAULT_KEY = int(options["--default-key"], 0)
    BUILD_DIR = pathlib.Path(options["--build-dir"])
    CMAKE = options["--cmake"]
    # The command ends at the tool; unittest's own options may follow.
    tool_end = next(i for i, arg in enumerate(rest) if os.path.basename(arg) == "vellora") + 1
    TOOL.extend(rest[:tool_end])
    unittest.main(argv=[argv[0]] + rest[tool_end:], verbosity=2)


if __name__ == "__main__":
    main(sys.argv)
