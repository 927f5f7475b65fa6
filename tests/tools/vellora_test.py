#!/usr/bin/env python3
"""The vellora tool, driven as a user drives it from a shell.

Usage: vellora_test.py --samples DIR --generator FILE --default-key KEY
                       -- [EMULATOR...] VELLORA [unittest options]

Everything after "--" up to the tool's path is the command that runs it (an
emulator first when the tool is built for another processor). Expected
values come from outside the tool: the scrambler's documented generator, a
bitwise CRC-16/X-25, and the sample generator.
"""
import functools
import os
import pathlib
import random
import runpy
import subprocess
import sys
import tempfile
import unittest

TOOL = []  # the command that runs the tool
SAMPLES = None
GENERATOR = None
DEFAULT_KEY = None

COMMANDS = ["detect", "crc16", "encode", "decode", "save", "load", "check"]

# Larger than the tool's first read buffer (64 KiB) and than a pipe's.
BIG = 1024 * 1024 + 13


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


def vellora(*args, stdin=b""):
    """Runs the tool; stdin is bytes for a pipe, or an open file."""
    if isinstance(stdin, bytes):
        completed = subprocess.run(TOOL + list(args), input=stdin, capture_output=True, timeout=300)
    else:
        completed = subprocess.run(TOOL + list(args), stdin=stdin, capture_output=True, timeout=300)
    return Run(completed)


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


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self._dir.name)

    def tearDown(self):
        self._dir.cleanup()

    def file(self, name, data):
        path = self.dir / name
        path.write_bytes(data)
        return str(path)

    def assertFailed(self, run, status, *words):
        self.assertEqual(run.status, status, run.err)
        self.assertEqual(run.out, b"", "nothing on standard output after a failure")
        for word in words:
            self.assertIn(word, run.err)


class HelpTest(TempDirTest):
    def test_tool_help_names_every_command(self):
        for args in (["--help"], ["-h"], ["help"]):
            run = vellora(*args)
            self.assertEqual(run.status, 0, args)
            self.assertTrue(run.text.startswith("Usage: vellora"), args)
            for command in COMMANDS:
                self.assertIn(f"  {command} ", run.text)
            self.assertIn("Exit status", run.text)
            self.assertEqual(run.err, "")

    def test_each_command_has_help(self):
        for command in COMMANDS:
            for args in ([command, "--help"], [command, "-h"], ["help", command]):
                run = vellora(*args)
                self.assertEqual(run.status, 0, args)
                self.assertTrue(run.text.startswith(f"Usage: vellora {command}"), args)
                self.assertIn("Exit status", run.text, args)
                self.assertEqual(run.err, "", args)

    def test_help_says_why_the_scrambler_reads_all_input(self):
        for command in ("encode", "decode"):
            text = vellora(command, "--help").text
            self.assertIn("read into memory first", text)
            self.assertIn("scrambled in one call", text)
            self.assertIn("keystream restarts at", text)

    def test_detect_help_says_what_an_empty_file_gets(self):
        self.assertIn("An empty file has nothing to judge", vellora("detect", "--help").text)

    def test_wrong_command_lines_exit_2_and_say_why(self):
        cases = [
            ([], "Usage: vellora"),
            (["frob"], "unknown command 'frob'"),
            (["help", "frob"], "unknown command 'frob'"),
            (["--frob", "detect"], "unknown option '--frob'"),
            (["detect"], "no FILE given"),
            (["detect", "--frob", "x"], "unknown option '--frob'"),
            (["detect", "--scores=yes", "x"], "--scores takes no value"),
            (["crc16", "-x"], "unknown option '-x'"),
            (["encode", "file"], "takes no FILE"),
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

    def detect_scores(self, *paths):
        run = vellora("detect", "--scores", *paths)
        rows = [line.split(None, 7) for line in run.lines]
        return run, rows

    def test_each_sample(self):
        paths = [str(SAMPLES / name) for name in self.VERDICTS]
        plain = vellora("detect", *paths)
        self.assertEqual(plain.status, 0, plain.err)
        self.assertEqual(plain.err, "")
        expected = [f"{name} {code} {SAMPLES / file}"
                    for file, (name, code, _) in self.VERDICTS.items()]
        self.assertEqual(plain.lines, expected)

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
        self.assertIn(f"cannot read {directory}: Is a directory", run.err)

    def test_log_lines_pass_only_when_asked_for(self):
        path = str(SAMPLES / "ascii.txt")
        self.assertEqual(vellora("detect", path).err, "")
        run = vellora("--log", "detect", path)
        self.assertEqual(run.status, 0)
        self.assertIn("txt_type_init end", run.err)
        self.assertIn("TXT_ENCODE_UTF8:100", run.err)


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
    global SAMPLES, GENERATOR, DEFAULT_KEY
    split = argv.index("--")
    own, rest = argv[1:split], argv[split + 1:]
    options = dict(zip(own[0::2], own[1::2]))
    SAMPLES = pathlib.Path(options["--samples"])
    GENERATOR = options["--generator"]
    DEFAULT_KEY = int(options["--default-key"], 0)
    # The command ends at the tool; unittest's own options may follow.
    tool_end = next(i for i, arg in enumerate(rest) if os.path.basename(arg) == "vellora") + 1
    TOOL.extend(rest[:tool_end])
    unittest.main(argv=[argv[0]] + rest[tool_end:], verbosity=2)


if __name__ == "__main__":
    main(sys.argv)
