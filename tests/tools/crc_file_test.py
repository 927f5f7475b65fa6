#!/usr/bin/env python3
"""vellora save, load and check: the CRC-16 data file.

Run as vellora_tool.py says.
"""
import os
import pathlib
import random
import subprocess

from vellora_tool import TOOL, vellora, crc16_x25, TempDirTest, main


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
            stored = int.from_bytes(bad[:2], "little")
            computed = crc16_x25(bytes(bad[2:]))
            words = (f"{path}: checksum mismatch: stored 0x{stored:04x}, the {len(bad) - 2} bytes "
                     f"read give 0x{computed:04x}\n")  # and no word of --length
            for command in ("load", "check"):
                with self.subTest(index=index, command=command):
                    self.assertFailed(vellora(command, path), 1, words)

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

    def test_a_bad_length_is_said_before_standard_input_is_read(self):
        # Status 2 means nothing was done: what the pipe holds is still there.
        data = pathlib.Path(self.saved(b"payload")).read_bytes()
        for command in ("load", "check"):
            with self.subTest(command=command):
                reading, writing = os.pipe()
                os.write(writing, data)
                os.close(writing)
                try:
                    done = subprocess.run(TOOL + [command, "-", "--length", "abc"], stdin=reading,
                                          capture_output=True, timeout=60)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertEqual(os.read(reading, len(data) + 1), data)
                finally:
                    os.close(reading)

    def test_failed_saves_say_why(self):
        self.assertFailed(vellora("save", str(self.dir / "empty.crc"), stdin=b""), 1,
                          "standard input is empty")
        self.assertFalse((self.dir / "empty.crc").exists())
        nowhere = str(self.dir / "no" / "such" / "dir.crc")
        self.assertFailed(vellora("save", nowhere, stdin=b"x"), 1, f"cannot save {nowhere}",
                          "No such file or directory")
        self.assertFailed(vellora("save", str(self.dir), stdin=b"x"), 1,
                          "cannot save", "Is a directory")

    def test_standard_input_and_output_pass_through_tmpdir_and_leave_nothing(self):
        def run(args, data, tmpdir):
            return subprocess.run(TOOL + args, input=data, capture_output=True, timeout=300,
                                  env=dict(os.environ, TMPDIR=str(tmpdir)))
        payload = b"a payload"
        scratch = self.dir / "scratch"
        scratch.mkdir()
        saved = run(["save", "-"], payload, scratch)
        self.assertEqual((saved.returncode, saved.stderr), (0, b""))
        self.assertEqual(len(saved.stdout), len(payload) + 2)
        for command, out in (("load", payload), ("check", b"ok\n")):
            with self.subTest(command=command):
                done = run([command, "-"], saved.stdout, scratch)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, out, b""))
        self.assertEqual(os.listdir(scratch), [], "nothing left behind")
        for args, data in ((["save", "-"], payload), (["load", "-"], saved.stdout)):
            with self.subTest(args=args, tmpdir="missing"):
                done = run(args, data, self.dir / "missing")
                self.assertEqual((done.returncode, done.stdout), (1, b""))
                self.assertIn(b"cannot make a scratch directory", done.stderr)


if __name__ == "__main__":
    main()
