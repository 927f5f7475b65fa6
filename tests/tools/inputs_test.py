#!/usr/bin/env python3
"""What the commands share: standard input, walking with -r, FIFOs, and
inputs too long for a length.

Run as vellora_tool.py says.
"""
import os
import pathlib
import random
import stat
import subprocess

from vellora_tool import SAMPLE, DEEP, TOOL, SAMPLES, vellora, texts, TempDirTest, main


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


if __name__ == "__main__":
    main()
