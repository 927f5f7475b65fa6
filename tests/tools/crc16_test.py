#!/usr/bin/env python3
"""vellora crc16: CRC-16/X-25 of files and of standard input.

Run as vellora_tool.py says.
"""
import random

from vellora_tool import vellora, crc16_x25, TempDirTest, main


class Crc16Test(TempDirTest):
    KNOWN = [(b"123456789", 0x906E), (b"abc", 0x9E25), (b"\x00", 0xF078), (b"\xff", 0xFF00),
             (b"", 0)]

    def test_known_checksums_of_files(self):
        paths = [self.file(f"f{i}", data) for i, (data, _) in enumerate(self.KNOWN)]
        run = vellora("crc16", *paths)
        self.assertEqual(run.status, 0, run.err)
        self.assertEqual(run.lines,
                         [f"0x{crc:04x} {path}" for (_, crc), path in zip(self.KNOWN, paths)])

    def test_paths_show_as_detect_shows_them(self):
        path = self.file("new\nline\\and\ttab", b"123456789")
        shown = path.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")
        self.assertEqual(vellora("crc16", path).lines, [f"0x906e {shown}"])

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

    def test_files_that_pass_the_memory_bound_together_are_each_checksummed(self):
        # Each is held whole; two together pass the 256 MiB the inputs may
        # hold at once, so the second waits for the first's memory.
        paths = [str(self.dir / name) for name in ("a", "b")]
        for path in paths:
            with open(path, "wb") as f:
                f.truncate(130 << 20)  # zeros, sparse
        run = vellora("crc16", *paths)
        self.assertEqual((run.status, run.err), (0, ""))
        self.assertEqual([line.split()[1] for line in run.lines], paths)
        self.assertEqual(run.lines[0].split()[0], run.lines[1].split()[0], "the same zeros")


if __name__ == "__main__":
    main()
