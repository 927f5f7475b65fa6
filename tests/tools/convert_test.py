#!/usr/bin/env python3
"""vellora convert: round trips through iconv(1), errors and their byte
offsets, --lossy, --in-place and what it leaves alone, one output and
--output, --json and --list.

Run as vellora_tool.py says.
"""
import fcntl
import grp
import json
import os
import pathlib
import pwd
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import termios
import threading
import time

from vellora_tool import BIG, BUILD_DIR, DEEP, TOOL, vellora, texts, roff_header, TempDirTest, main


def summary_of(records):
    """The line that ends a run, as a program rebuilds it from --json: each
    outcome's count, in the order the line names them; none for one file."""
    words = [("converted", "converted"), ("unchanged", "unchanged"),
             ("passed_by", "passed by (not text)"), ("refused", "refused"), ("failed", "failed")]
    counts = [(sum(r["outcome"] == key for r in records), said) for key, said in words]
    parts = ", ".join(f"{n} {said}" for n, said in counts if n)
    return f"vellora convert: {len(records)} files: {parts}\n" if len(records) > 1 else ""


def give(test, path, owner, mode):
    """The file given that owner and mode, or the test skipped where this
    process may not (root without CAP_FOWNER may not set another user's
    mode; a change of owner clears the set-user-ID bit)."""
    try:
        os.chmod(path, mode)
        os.chown(path, *owner)
        if mode & 0o7000:
            os.chmod(path, mode)
    except PermissionError as e:
        test.skipTest(f"this process may not give a file that owner and mode: {e.strerror}")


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
        for name in ("UNICODE", "unicode"):  # glibc's UNICODE would write a mark first
            self.assertEqual(vellora("convert", "-t", name, self.file("u", b"ab")).out,
                             b"a\x00b\x00")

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
            # The conversion goes on from GBK where the ASCII ends; the offset
            # still counts from the file's first byte.
            ("invalid after an ascii head", roff_header(DEEP + 5000) + good * 40 + b"\x81\x20",
             [], f"at byte offset {DEEP + 5000 + 40 * len(good)}: 0x81 0x20 is not valid GBK",
             roff_header(DEEP + 5000).decode() + simplified * 40),
        ]
        for name, data, args, words, before in cases:
            with self.subTest(case=name):
                path = self.file(name, data)
                run = vellora("convert", *args, path)
                self.assertEqual(run.status, 1)
                self.assertIn(f"{path}: {words}", run.err)
                target = "gbk" if "GBK" in args and "-t" in args else "utf-8"
                self.assertEqual(run.out.decode(target), before, "what came before is written")

    def test_error_offsets_count_the_byte_order_mark(self):
        cases = [
            # mark, codec, iconv name, invalid bytes
            (b"\xef\xbb\xbf", "utf-8", "UTF-8", b"\xff"),
            (b"\xff\xfe", "utf-16-le", "UTF-16LE", b"\x00\xdc"),  # a lone low surrogate
            (b"\xfe\xff", "utf-16-be", "UTF-16BE", b"\xdc\x00"),
        ]
        for mark, codec, name, invalid in cases:
            head = mark + "中文abc".encode(codec)
            path = self.file(name, head + invalid + "xyz".encode(codec))
            shown = " ".join(f"0x{byte:02x}" for byte in invalid)
            for args in ([], ["-f", name]):
                with self.subTest(encoding=name, args=args):
                    run = vellora("convert", *args, path)
                    self.assertEqual(run.status, 1)
                    self.assertIn(f"{path}: at byte offset {len(head)}: {shown}", run.err,
                                  "counted from the file's first byte, the mark's")
                    self.assertIn(f"is not valid {name}", run.err)
                    self.assertEqual(run.out.decode(), "中文abc")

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
        half = "中".encode("utf-16-le") + b"\x00\xd8" + "ab".encode("utf-16-le")
        utf16 = vellora("convert", "-f", "UTF-16LE", "--lossy", self.file("half", half))
        self.assertEqual((utf16.status, utf16.out.decode()), (0, "中\ufffdab"), "a unit skipped")
        self.assertIn("1 invalid or unwritable sequence replaced", utf16.err)
        # Where a long ASCII head ends, the text's encoding shows: nothing is invalid.
        head = roff_header(DEEP + 5000)
        run = vellora("convert", "--lossy", self.file("head", head + good))
        self.assertEqual((run.status, run.err), (0, ""))
        self.assertEqual(run.out.decode(), head.decode() + simplified)

    def test_binary_and_empty_files(self):
        binary = self.file("binary", bytes(range(256)) * 8)
        self.assertFailed(vellora("convert", binary), 1, "looks binary, not text")
        for size in (256, 4096):
            with self.subTest(zero_bytes=size):
                self.assertFailed(vellora("convert", self.file(f"zeros-{size}", bytes(size))), 1,
                                  "looks binary, not text")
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
        self.assertEqual((run.status, run.out), (0, b""))
        self.assertEqual(run.err, "vellora convert: 4 files: 3 converted, 1 unchanged\n",
                         "a run of several files ends with what became of them")
        self.assertEqual(vellora("convert", "--in-place", str(link)).status, 0)
        for path, text, mode in ((gbk, simplified, 0o640), (big5, traditional, 0o604),
                                 (utf16, simplified, None), (empty, "", None)):
            self.assertEqual(pathlib.Path(path).read_bytes(), text.encode())
            if mode is not None:
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode)
        self.assertTrue(link.is_symlink(), "the link stays a link")
        self.assertEqual(sorted(os.listdir(self.dir / "tree")),
                         ["be.txt", "empty.txt", "gbk.txt", "sub"], "nothing left behind")

    def test_in_place_keeps_extended_attributes_and_the_acl(self):
        # The attributes go onto the new file while it is still the writer's
        # own: once it has the old file's owner and mode, the writer may no
        # longer be allowed to set them.
        simplified, _, _ = texts()
        if shutil.which("setfacl") is None:
            self.skipTest("setfacl is not installed (Debian's acl)")
        root = os.geteuid() == 0
        cases = [
            # who converts, owner and group, mode, how the tool is run
            ("its owner", None, 0o640, {}),
            ("root without CAP_FOWNER, another user's file", (65534, 65534), 0o600,
             {"without": ["fowner"]}),
            ("root, another user's set-user-ID file", (65534, 65534), 0o4755, {}),
        ]
        os.chmod(self.dir, 0o755)
        for who, owner, mode, how in cases:
            with self.subTest(who=who):
                if owner is not None and not root:
                    self.skipTest("only root may give a file to another user")
                folder = self.dir / who
                folder.mkdir()
                os.chmod(folder, 0o777)
                path = str(folder / "gbk.txt")
                pathlib.Path(path).write_bytes(simplified.encode("gbk"))
                os.chmod(path, mode)
                try:
                    os.setxattr(path, "user.vellora.note", b"kept")
                except OSError as e:
                    self.skipTest(f"no extended attributes here: {e.strerror}")
                if subprocess.run(["setfacl", "-m", "u:12345:r--", path]).returncode != 0:
                    self.skipTest("no ACLs here")
                if owner is not None:
                    give(self, path, owner, os.stat(path).st_mode & 0o7777 | (mode & 0o7000))
                before = {name: os.getxattr(path, name) for name in os.listxattr(path)}
                mode = os.stat(path).st_mode  # the ACL's mask is its group bits
                run = vellora("convert", "--in-place", path, **how)
                self.assertEqual((run.status, run.err), (0, ""))
                self.assertEqual(pathlib.Path(path).read_bytes(), simplified.encode())
                self.assertIn("system.posix_acl_access", before)
                self.assertEqual({name: os.getxattr(path, name) for name in os.listxattr(path)},
                                 before)
                self.assertEqual(os.stat(path).st_mode, mode)
                if owner is not None:
                    self.assertEqual((os.stat(path).st_uid, os.stat(path).st_gid), owner)

    def test_in_place_refuses_what_a_new_file_could_not_be(self):
        # A new file is its maker's: where it could not be given the old
        # one's owner or special bits, the file is left as it was.
        simplified, _, _ = texts()
        if os.geteuid() != 0:
            self.skipTest("only root may give a file to another user")
        cases = [
            # what, owner and group, mode, how the tool is run, words
            ("another user's file that all may write", (0, 0), 0o666, {"user": 65534},
             "belongs to root:root, and a new file in its place could not"),
            ("another user's set-user-ID file, root without CAP_FOWNER", (65534, 65534), 0o4755,
             {"without": ["fowner"]}, "has mode 4755, whose set-user-ID"),
            # The user's own file, but in a group it is not in: a new file made
            # in a folder without set-group-ID takes the user's group instead.
            ("the user's own file in another group", (65534, 0), 0o644, {"user": 65534},
             f"belongs to {pwd.getpwuid(65534).pw_name}:{grp.getgrgid(0).gr_name}, and a new "
             "file in its place could not"),
        ]
        os.chmod(self.dir, 0o755)
        for what, owner, mode, how, words in cases:
            with self.subTest(what=what):
                folder = self.dir / what
                folder.mkdir(mode=0o777)
                os.chmod(folder, 0o777)
                path = str(folder / "gbk.txt")
                data = simplified.encode("gbk")
                pathlib.Path(path).write_bytes(data)
                give(self, path, owner, mode)
                before = os.stat(path)
                run = vellora("convert", "--in-place", "--json", path, **how)
                self.assertEqual(run.status, 1, run.err)
                self.assertIn(f"{path} {words}", run.err)
                self.assertIn(f"{path} is left as it was", run.err)
                self.assertEqual(run.records[0]["outcome"], "refused")
                self.assertTrue(run.records[0]["error"].startswith(words))
                after = os.stat(path)
                self.assertEqual((after.st_ino, after.st_mode, after.st_uid, after.st_gid),
                                 (before.st_ino, before.st_mode, before.st_uid, before.st_gid))
                self.assertEqual(pathlib.Path(path).read_bytes(), data)
                self.assertEqual(os.listdir(folder), ["gbk.txt"], "no new file left behind")

    def test_in_place_can_keep_the_timestamps(self):
        simplified, _, _ = texts()
        past = (1_000_000_000, 1_100_000_000)  # atime and mtime, in seconds
        for args, kept in ((["--preserve-timestamps"], True), (["-p"], True), ([], False)):
            with self.subTest(args=args):
                path = self.file("book.txt", simplified.encode("gbk"))
                os.utime(path, past)
                run = vellora("convert", "-i", *args, path)
                self.assertEqual((run.status, run.err), (0, ""))
                after = os.stat(path)  # before a read that may touch the access time
                self.assertEqual((after.st_atime, after.st_mtime) == past, kept)
                self.assertEqual(pathlib.Path(path).read_bytes(), simplified.encode())
        self.assertFailed(vellora("convert", "-p", self.file("x", b"x")), 2,
                          "--preserve-timestamps goes with --in-place")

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

    def test_in_place_in_a_folder_one_may_not_write_names_the_folder(self):
        # The user's own file, which it may write, in a folder it may not
        # (root may write any folder, so the tool runs as a user).
        simplified, _, _ = texts()
        user = 65534 if os.geteuid() == 0 else None
        folder = self.dir / "read-only folder"
        folder.mkdir()
        path = str(folder / "gbk.txt")
        data = simplified.encode("gbk")
        pathlib.Path(path).write_bytes(data)
        os.chmod(folder, 0o555)
        if user is not None:
            os.chown(folder, user, user)
            os.chown(path, user, user)
        os.chmod(self.dir, 0o755)
        run = vellora("convert", "--in-place", "--json", path, user=user)
        self.assertEqual(run.status, 1, run.err)
        self.assertIn(f"cannot replace {path}: Permission denied (its folder {folder} may not be "
                      "written: the new file goes there)", run.err)
        self.assertEqual(run.records[0]["error"][:len("cannot replace: ")], "cannot replace: ")
        self.assertEqual(pathlib.Path(path).read_bytes(), data)

    def test_in_place_failures_give_back_their_descriptors(self):
        # Each failure comes after the new file is open: one left open per
        # file would run out of 16 descriptors long before the 30th.
        simplified, _, _ = texts()
        kinds = [
            # name, bytes, words after the path on standard error
            ("invalid", b"\xef\xbb\xbfabc\xff", ": at byte offset 6: 0xff is not valid UTF-8"),
            ("truncated", b"\xff\xfe" + "中文".encode("utf-16-le") + b"\x2d",
             ": at byte offset 6: the input ends inside a UTF-16LE sequence"),
            ("unwritable", "汉字\U0001F600".encode(),
             ": at byte offset 6: U+1F600 has no GBK form"),
            ("binary", bytes(range(256)) * 8, " looks binary, not text"),
        ]
        files = []
        for i in range(30):
            name, data, words = kinds[i % len(kinds)]
            files.append((self.file(f"tree/{i:02d}-{name}.txt", data), data, words))
        good = self.file("tree/99-good.txt", simplified.encode())

        def few_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (16, 16))
        run = vellora("convert", "--in-place", "-t", "GBK", *(path for path, _, _ in files), good,
                      preexec_fn=few_descriptors)
        self.assertEqual(run.status, 1, run.err)
        self.assertNotIn("Too many open files", run.err)
        for path, data, words in files:
            with self.subTest(path=path):
                self.assertIn(f"{path}{words}", run.err)
                self.assertIn(f"{path} is left as it was", run.err)
                self.assertEqual(pathlib.Path(path).read_bytes(), data)
        self.assertEqual(pathlib.Path(good).read_bytes(), simplified.encode("gbk"),
                         "the file after them is still converted")
        self.assertEqual(len(os.listdir(self.dir / "tree")), len(files) + 1,
                         "no new file left behind")

    def test_in_place_takes_no_standard_input(self):
        # A dash among files too: the command line is wrong, and no file is touched.
        simplified, _, _ = texts()
        data = simplified.encode("gbk")
        path = self.file("book.txt", data)
        for args in (["-i"], ["-i", "-"], ["-i", path, "-"], ["-i", "-", path],
                     ["-i", "-r", str(self.dir), "-"]):
            with self.subTest(args=args):
                self.assertFailed(vellora("convert", *args, stdin=b"x"), 2, "has no place")
                self.assertEqual(pathlib.Path(path).read_bytes(), data)

    def test_a_text_of_many_reads_comes_through_whole(self):
        # Past the first read's 64 KiB, twice over; each read ends inside a
        # character (one ASCII byte, then two-byte characters only).
        simplified, _, _ = texts()
        text = "a" + simplified.replace("\n", "，") * 1200
        data = text.encode("gbk")
        self.assertGreater(len(data), 3 * DEEP)
        path = self.file("long.txt", data)
        run = vellora("convert", path)
        self.assertEqual((run.status, run.err), (0, ""))
        self.assertTrue(run.out == text.encode(), "to standard output")
        out = str(self.dir / "out.txt")
        self.assertEqual(vellora("convert", "-o", out, path).status, 0)
        self.assertTrue(pathlib.Path(out).read_bytes() == text.encode(), "to -o FILE")
        self.assertEqual(vellora("convert", "-i", path).status, 0)
        self.assertTrue(pathlib.Path(path).read_bytes() == text.encode(), "in place")
        bad = self.file("bad.txt", data + b"\x81\x20")
        self.assertIn(f"{bad}: at byte offset {len(data)}: 0x81 0x20 is not valid GBK",
                      vellora("convert", bad).err, "counted over every read")

    def test_the_text_of_japanese_korean_gb18030_and_crlf_lines_comes_back(self):
        cases = [
            ("cp932", "日本語のテキストです。これは試験です。\n"),
            ("euc_jp", "日本語のテキストです。これは試験です。\n"),
            ("euc_kr", "한국어 텍스트입니다. 이것은 시험입니다.\n"),
            ("gb18030", "中文文本😀，还有𠀀字。\n"),
            # Short lines ended as Windows ends them: a carriage return in
            # every few bytes is still text.
            ("gbk", "中文\r\n" * 200),
        ]
        for codec, text in cases:
            with self.subTest(codec=codec):
                run = vellora("convert", self.file(codec, text.encode(codec)))
                self.assertEqual((run.status, run.out.decode()), (0, text), run.err)

    def test_refuses_what_it_cannot_tell_unless_told(self):
        # 传体 in GBK is 換极 in Big5 and 눈竟 in EUC-KR: text in each.
        close = self.file("close", "传体".encode("gbk"))
        latin = self.file("latin", "Café crème, naïve façade, très bien.\n".encode("latin-1"))
        # Hungarian in Latin-2 that GBK alone decodes, into four rare
        # characters, each an accented letter and the ASCII letter after it.
        lone = self.file("lone", "Az osszes fordításokat is befésüli.\n".encode("iso-8859-2"))
        # 認越题节香 read the other way round is 越認题节香.
        both = self.file("both", "認越题节香".encode("utf-16-le"))
        # A few characters are not enough to choose between readings, however
        # far one leads: 版本 reads as Big5's common characters and GB18030's
        # rare ones.
        few = self.file("few", b"Built on 2024 " + "版本".encode("big5") + b" by the team.\n")
        # But where one charset alone reads the bytes as text, a few are
        # enough: 中文 in UTF-32LE is 中, NUL, 文, NUL in UTF-16LE.
        units = self.file("units", "中文".encode("utf-32-le"))
        for path, words in ((close, "a close call between GBK and EUC-KR (--from GBK or --from "
                                    "EUC-KR converts it)"),
                            (few, "a close call between BIG5 and GB18030 (--from BIG5 or --from "
                                  "GB18030 converts it)"),
                            (latin, "none of the charsets here reads it as text (--from ENC"),
                            (lone, "none of the charsets here reads it as text (--from ENC"),
                            (both, "UTF-16 whose bytes read as text in both byte orders (--from "
                                   "UTF-16LE or --from UTF-16BE converts it)")):
            with self.subTest(path=path):
                for args in ([path], ["--in-place", path]):
                    before = pathlib.Path(path).read_bytes()
                    run = vellora("convert", *args)
                    self.assertEqual((run.status, run.out), (1, b""), run.err)
                    self.assertIn(words, run.err)
                    self.assertEqual(pathlib.Path(path).read_bytes(), before)
        self.assertEqual(vellora("convert", "-f", "GBK", close).out.decode(), "传体")
        run = vellora("convert", units)
        self.assertEqual((run.status, run.out.decode()), (0, "中文"), run.err)
        self.assertEqual(vellora("convert", "-f", "LATIN1", latin).out.decode(),
                         "Café crème, naïve façade, très bien.\n")

    def test_a_close_call_after_a_long_ascii_head_is_refused_too(self):
        # The text is judged anew where the ASCII ends, past the first look's
        # 64 KiB; a close call there is no surer than one at the start. Nor
        # is a charset in which ASCII is not ASCII: a UTF-32 unit there is no
        # text that went on from the head.
        header = roff_header(DEEP + 5000)
        for name, text in (("close-late", "传体".encode("gbk")),
                           ("utf32-late", "\u08ff".encode("utf-32-le"))):
            with self.subTest(text=name):
                path = self.file(name, header + text)
                run = vellora("convert", path)
                self.assertEqual((run.status, run.out), (1, header), run.err)
                self.assertIn(f"{path}: at byte offset {len(header)}", run.err)
                before = pathlib.Path(path).read_bytes()
                run = vellora("convert", "--in-place", path)
                self.assertEqual(run.status, 1, run.err)
                self.assertEqual(pathlib.Path(path).read_bytes(), before)

    def test_a_declaration_of_the_old_charset_says_the_new_one(self):
        words = "中文的网页"
        cases = [
            # the text, as written in GBK; as converted to UTF-8
            ('<html><head><meta charset="gb2312"><title>{}</title>',
             '<html><head><meta charset="UTF-8"><title>{}</title>'),
            ("<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=GBK'>{}",
             "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=UTF-8'>{}"),
            ('<?xml version="1.0" encoding="GB2312"?>\n<p>{}</p>',
             '<?xml version="1.0" encoding="UTF-8"?>\n<p>{}</p>'),
            ("#!/usr/bin/python3\n# -*- coding: gbk -*-\nprint('{}')",
             "#!/usr/bin/python3\n# -*- coding: UTF-8 -*-\nprint('{}')"),
            ("# vim: set fileencoding=cp936 :\n{}", "# vim: set fileencoding=UTF-8 :\n{}"),
            # Two in one head, each name shorter than the new one: the second
            # is written where it stood, not where the first's length moved it.
            ('<?xml version="1.0" encoding="gbk"?>\n<html><meta charset=gbk>{}',
             '<?xml version="1.0" encoding="UTF-8"?>\n<html><meta charset=UTF-8>{}'),
            ("# coding: gb2312\n# vim: set fileencoding=gb18030 :\n<meta charset=cp936>{}",
             "# coding: UTF-8\n# vim: set fileencoding=UTF-8 :\n<meta charset=UTF-8>{}"),
            # A modeline on the XML declaration's line: its "encoding=" is
            # also a "coding=", and the one name is written once.
            ('<?xml version="1.0" encoding="gbk"?> -*- mode: xml -*-\n<p>{}</p>',
             '<?xml version="1.0" encoding="UTF-8"?> -*- mode: xml -*-\n<p>{}</p>'),
            ('@charset "GBK";\nbody::after {{ content: "{}" }}',
             '@charset "UTF-8";\nbody::after {{ content: "{}" }}'),
            ("// a\n// b\n// c\n// vim: set ts=4 fenc=gbk :\n{}",
             "// a\n// b\n// c\n// vim: set ts=4 fenc=UTF-8 :\n{}"),
            ("{}\n\n/* vim: set fenc=gbk: */\n", "{}\n\n/* vim: set fenc=UTF-8: */\n"),
            ("{}\n\n;; Local Variables:\n;; mode: text\n;; coding: gbk\n;; End:\n",
             "{}\n\n;; Local Variables:\n;; mode: text\n;; coding: UTF-8\n;; End:\n"),
            # A modeline past vim's first and last five lines says nothing.
            ("1\n2\n3\n4\n5\nvim: fenc=gbk\n{}\n7\n8\n9\n10\n11\n",
             "1\n2\n3\n4\n5\nvim: fenc=gbk\n{}\n7\n8\n9\n10\n11\n"),
            # Words that only look like one, and one that says the new charset already.
            ("This decoding: gbk is not a comment\n{}", "This decoding: gbk is not a comment\n{}"),
            ('<meta charset="utf-8">{}', '<meta charset="utf-8">{}'),
        ]
        for i, (written, converted) in enumerate(cases):
            with self.subTest(text=written):
                path = self.file(f"page{i}", written.format(words).encode("gbk"))
                run = vellora("convert", "-f", "GBK", path)
                self.assertEqual((run.status, run.out.decode()), (0, converted.format(words)),
                                 run.err)
                if "utf-8" not in written:  # which GBK's bytes belie: noted
                    self.assertNotIn("note:", run.err, "GB2312 and CP936 name GBK's text")
                run = vellora("convert", "-i", path)
                self.assertEqual(run.status, 0, run.err)
                self.assertEqual(pathlib.Path(path).read_text(), converted.format(words))
        # A target that does not write ASCII as ASCII cannot say it where it stood.
        path = self.file("page.html", '<meta charset="gb2312">{}'.format(words).encode("gbk"))
        for args in ([path], ["-i", path]):
            run = vellora("convert", "-t", "UTF-16LE", *args)
            self.assertEqual((run.status, run.out), (1, b""), run.err)
            self.assertIn("not converted: it declares its charset as gb2312, which a UTF-16LE "
                          "text could not say", run.err)
        self.assertEqual(pathlib.Path(path).read_bytes(),
                         '<meta charset="gb2312">{}'.format(words).encode("gbk"))
        # A closing declaration far past the first read, and one a UTF-16
        # target could not say there.
        long = "# -*- coding: gbk -*-\n" + words * 30000 + "\n# Local Variables:\n# coding: gbk\n# End:\n"
        path = self.file("long.txt", long.encode("gbk"))
        run = vellora("convert", "-t", "UTF-16LE", "-i", path)
        self.assertEqual(run.status, 1, run.err)
        self.assertEqual(pathlib.Path(path).read_bytes(), long.encode("gbk"))
        run = vellora("convert", "-i", path)
        self.assertEqual(run.status, 0, run.err)
        self.assertEqual(pathlib.Path(path).read_text(), long.replace("gbk", "UTF-8"))
        path = self.file("ends.txt", (words * 30000 + "\n# vim: fenc=gbk\n").encode("gbk"))
        run = vellora("convert", "-t", "UTF-16LE", "-i", path)
        self.assertEqual(run.status, 1, run.err)
        self.assertIn("it declares its charset as gbk, which a UTF-16LE text could not say", run.err)

    def test_a_declaration_in_a_long_ascii_head_says_the_new_charset(self):
        # The head is ASCII past the deeper look's 64 KiB, so it is written out
        # before the text shows its charset: its declaration says the new one
        # all the same, as in a shorter file, and it is true of ASCII too.
        header = roff_header(DEEP + 5000)
        simplified, traditional, _ = texts()
        cases = [
            # the head's first line as written; as converted to UTF-8; the text's charset after it
            ('<?xml version="1.0" encoding="gbk"?>\n', '<?xml version="1.0" encoding="UTF-8"?>\n',
             "GBK"),
            ('<html><head><meta charset="big5">\n', '<html><head><meta charset="UTF-8">\n',
             "BIG5"),
            ("# -*- coding: gb2312 -*-\n", "# -*- coding: UTF-8 -*-\n", "GBK"),
            ('@charset "GBK";\n', '@charset "UTF-8";\n', "GBK"),
            ("# vim: set fenc=cp936 :\n", "# vim: set fenc=UTF-8 :\n", "GBK"),
            # UTF-8 after the head: what it says is written anew as well.
            ('<?xml version="1.0" encoding="gbk"?>\n', '<?xml version="1.0" encoding="UTF-8"?>\n',
             "UTF-8"),
            ('<meta charset="utf-8">\n', '<meta charset="utf-8">\n', "GBK"),
            # ASCII to its end: UTF-8 holds of it too.
            ('<?xml version="1.0" encoding="gbk"?>\n', '<?xml version="1.0" encoding="UTF-8"?>\n',
             None),
        ]
        for i, (written, converted, charset) in enumerate(cases):
            with self.subTest(head=written, charset=charset):
                words = traditional if charset == "BIG5" else simplified
                late = self.iconv(words.encode(), "UTF-8", charset) if charset else b""
                data = written.encode() + header + late
                self.assertGreater(len(written) + len(header), DEEP)
                expected = converted + header.decode() + (words if charset else "")
                path = self.file(f"late{i}", data)
                run = vellora("convert", path)
                self.assertEqual((run.status, run.out.decode()), (0, expected), run.err)
                run = vellora("convert", "-i", path)
                self.assertEqual(run.status, 0, run.err)
                self.assertEqual(pathlib.Path(path).read_text(), expected)
        # A target that could not say it where it stood refuses the text
        # where the ASCII ends, as it refuses a shorter one.
        data = b'<meta charset="gb2312">\n' + header + self.iconv(simplified.encode(), "UTF-8", "GBK")
        path = self.file("late.html", data)
        out = self.dir / "out"
        for args in (["-o", out, path], ["-i", path]):
            with self.subTest(args=args[0]):
                run = vellora("convert", "-t", "UTF-16LE", *args)
                self.assertEqual(run.status, 1, run.err)
                self.assertIn(f"{path}: not converted: it declares its charset as gb2312, which a "
                              "UTF-16LE text could not say", run.err)
                self.assertFalse(out.exists())
                self.assertEqual(pathlib.Path(path).read_bytes(), data)

    def test_a_declaration_that_its_bytes_belie_is_noted(self):
        cases = [
            # the text, its charset, what it declares, what its bytes read as (None: no note)
            ('<?xml version="1.0" encoding="gbk"?>\n<p>中文的网页</p>', "utf-8", "gbk", "UTF-8"),
            ("# -*- coding: utf-8 -*-\n中文網頁的文字", "big5", "utf-8", "BIG5"),
            ("# coding: gbk\nASCII only", "ascii", "gbk", None),
        ]
        for text, charset, declared, read_as in cases:
            with self.subTest(text=text):
                path = self.file("page", text.encode(charset))
                run = vellora("convert", "-i", path)
                self.assertEqual(run.status, 0, run.err)
                note = f"{path}: note: it declares its charset as {declared}, but its bytes read as"
                if read_as is None:
                    self.assertNotIn("note:", run.err)
                else:
                    self.assertIn(f"{note} {read_as}", run.err)

    def test_several_files_one_after_another_each_by_its_own_encoding(self):
        simplified, traditional, _ = texts()
        paths = [self.file("a", simplified.encode("gbk")), self.file("b", traditional.encode("big5")),
                 self.file("c", simplified.encode("utf-16-be"))]
        run = vellora("convert", "-v", *paths)
        self.assertEqual(run.status, 0, run.err)
        self.assertEqual(run.out.decode(), simplified + traditional + simplified)
        for path, name in zip(paths, ("GBK", "BIG5", "UTF-16BE")):
            self.assertIn(f"{path}: from {name} (the deeper look", run.err)


class LeaveAloneTest(TempDirTest):
    """--in-place writes only what changes, and loses nothing."""

    PAST = (1_000_000_000, 1_000_000_000)  # atime and mtime, in seconds

    def test_a_file_already_in_its_target_form_is_not_rewritten(self):
        simplified, _, english = texts()
        cases = [
            # name, bytes, arguments, outcome
            ("utf-8", simplified.encode(), [], "unchanged"),
            ("ascii", english.encode(), [], "unchanged"),
            ("ascii beyond the deeper look", roff_header(DEEP + 5000), [], "unchanged"),
            ("gbk to gbk", simplified.encode("gbk"), ["-t", "GBK"], "unchanged"),
            ("empty", b"", [], "unchanged"),
            ("gbk", simplified.encode("gbk"), [], "converted"),
            ("ascii, then gbk", roff_header(DEEP + 5000) + simplified.encode("gbk"), [],
             "converted"),
            ("utf-8 with a mark", b"\xef\xbb\xbf" + simplified.encode(), [], "converted"),
        ]
        for name, data, args, outcome in cases:
            with self.subTest(case=name):
                path = self.file(name, data)
                os.utime(path, self.PAST)
                before = os.stat(path)
                text = vellora("convert", *args, path).out
                run = vellora("convert", "-i", "-v", "--json", *args, path)
                self.assertEqual(run.status, 0, run.err)
                self.assertEqual(run.records[0]["outcome"], outcome)
                self.assertTrue(pathlib.Path(path).read_bytes() == text, "the text written out")
                after = os.stat(path)
                untouched = (after.st_ino, after.st_mtime_ns) == (before.st_ino,
                                                                  before.st_mtime_ns)
                self.assertEqual(untouched, outcome == "unchanged")
                if outcome == "unchanged" and data:
                    self.assertIn(f"{path}: already", run.err)
                    self.assertIn("left as it is", run.err)
                elif not data:
                    self.assertEqual(run.err, f"vellora convert: {path}: empty, nothing to "
                                              "convert\n")

    def test_a_file_left_alone_needs_no_right_to_replace_it(self):
        _, _, english = texts()
        folder = self.dir / "read-only"
        folder.mkdir()
        path = self.file("read-only/ascii.txt", english.encode())
        os.chmod(path, 0o444)
        os.chmod(folder, 0o555)
        os.chmod(self.dir, 0o755)
        run = vellora("convert", "-i", path, user=65534 if os.geteuid() == 0 else None)
        self.assertEqual((run.status, run.err), (0, ""))

    def test_a_file_with_more_names_is_refused_unless_links_may_break(self):
        simplified, _, _ = texts()
        gbk = simplified.encode("gbk")
        path = self.file("book.txt", gbk)
        other = str(self.dir / "other-name.txt")
        os.link(path, other)
        run = vellora("convert", "-i", "--json", path)
        self.assertEqual(run.status, 1)
        self.assertIn(f"{path} has 2 names (hard links)", run.err)
        self.assertIn("--break-links", run.err)
        self.assertIn(f"{path} is left as it was", run.err)
        self.assertEqual(run.records[0]["outcome"], "refused")
        self.assertEqual((os.stat(path).st_nlink, pathlib.Path(path).read_bytes()), (2, gbk))
        linked_utf8 = self.file("utf8.txt", simplified.encode())
        os.link(linked_utf8, self.dir / "utf8-too.txt")
        self.assertEqual(vellora("convert", "-i", linked_utf8).status, 0, "nothing to replace")
        run = vellora("convert", "-i", "--break-links", path)
        self.assertEqual((run.status, run.err), (0, ""))
        self.assertEqual(pathlib.Path(path).read_bytes(), simplified.encode())
        self.assertEqual(pathlib.Path(other).read_bytes(), gbk, "the other name keeps the old text")

    def test_lines_appended_while_converting_are_converted_with_it_on_a_second_try(self):
        # The conversion says a second verbose line midway, where the ASCII
        # ends. Standard error is a pipe filled so that the first line fits
        # and the second does not: once the first is in, the file's facts
        # have been taken, and the replacement cannot come before the pipe
        # is drained.
        simplified, _, _ = texts()
        data = roff_header(DEEP + 5000) + simplified.encode("gbk") * 20
        path = self.file("book.txt", data)
        first = vellora("convert", "-v", path).err.splitlines(keepends=True)[0].encode()
        read_end, write_end = os.pipe()
        try:
            fcntl.fcntl(write_end, getattr(fcntl, "F_SETPIPE_SZ", 1031), 4096)
            capacity = fcntl.fcntl(write_end, getattr(fcntl, "F_GETPIPE_SZ", 1032))
            os.write(write_end, b"." * (capacity - len(first)))
            tool = subprocess.Popen(TOOL + ["convert", "-i", "-v", path], stderr=write_end,
                                    stdout=subprocess.DEVNULL)
            os.close(write_end)
            write_end = None
            deadline = time.monotonic() + 120
            while self.pipe_holds(read_end) < capacity:
                self.assertLess(time.monotonic(), deadline, "the first line never came")
                time.sleep(0.01)
            lines = [f"line {i} appended meanwhile\n".encode() for i in range(400)]
            for line in lines:
                with open(path, "ab") as book:
                    book.write(line)
            said = b""
            while chunk := os.read(read_end, 65536):
                said += chunk
            self.assertEqual(tool.wait(timeout=300), 0, said)
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.assertNotIn(b"changed while converting", said)
        converted = roff_header(DEEP + 5000) + (simplified * 20).encode() + b"".join(lines)
        self.assertEqual(pathlib.Path(path).read_bytes(), converted)

    def test_a_file_another_process_holds_open_is_not_replaced_while_it_does(self):
        # What that process wrote next would go to the old file, which no
        # longer has the name: the file is left as it is until it is closed.
        simplified, _, _ = texts()
        data = simplified.encode("gbk")
        path = self.file("held.txt", data)
        holder = subprocess.Popen(["sh", "-c", 'exec 3>>"$0"; read line', path],
                                  stdin=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 60
            while not any(os.path.realpath(f"/proc/{holder.pid}/fd/{fd}") == path
                          for fd in os.listdir(f"/proc/{holder.pid}/fd")):
                self.assertLess(time.monotonic(), deadline, "the holder never opened it")
                time.sleep(0.01)
            run = vellora("convert", "-i", "--json", path)
            self.assertEqual(run.status, 1, run.err)
            self.assertIn(f"{path} is open in another process: not replaced while it is", run.err)
            self.assertEqual(run.records[0]["outcome"], "refused")
            self.assertEqual(pathlib.Path(path).read_bytes(), data)
        finally:
            holder.communicate(b"done\n", timeout=60)
        run = vellora("convert", "-i", path)
        self.assertEqual((run.status, run.err), (0, ""))
        self.assertEqual(pathlib.Path(path).read_bytes(), simplified.encode())

    def test_no_line_an_appending_writer_adds_is_lost(self):
        # A writer that opens, appends a line and closes, over and over, as
        # loggers do, while the files are converted in place: every line it
        # wrote is in the files afterwards, in the old text or carried into
        # the new. Many rounds, so that appends fall at every moment.
        simplified, _, _ = texts()
        base = pathlib.Path(tempfile.mkdtemp(dir="/dev/shm" if os.access("/dev/shm", os.W_OK)
                                             else None))
        self.addCleanup(shutil.rmtree, base, True)
        paths = [base / f"log{i}.txt" for i in range(8)]
        data = simplified.encode("gbk")
        written = []
        for round_ in range(150):
            for path in paths:
                path.write_bytes(data)
            stop = threading.Event()

            def append():
                n = 0
                while not stop.is_set():
                    line = f"round {round_} line {n}\n".encode()
                    path = paths[n % len(paths)]
                    with open(path, "ab") as log:
                        log.write(line)
                    written.append((path, line))
                    n += 1
                    time.sleep(0.0002)  # most files converted, some appends in every step
            writer = threading.Thread(target=append)
            writer.start()
            run = vellora("convert", "-i", "-f", "GBK", *map(str, paths))
            stop.set()
            writer.join()
            self.assertNotIn("could not be added", run.err)
            texts_now = {path: path.read_bytes() for path in paths}
            lost = [(path.name, line) for path, line in written if line not in texts_now[path]]
            self.assertEqual(lost, [], f"round {round_}: {run.err}")
            written.clear()

    def test_a_start_read_again_as_other_bytes_is_refused_not_written(self):
        # As on a FUSE file system that gave NULs where the file had its
        # ASCII head: the part of the file kept as it was is read again
        # (pread) once the new file begins, and a read that gives other
        # bytes than the first leaves the file as it is, in words.
        compiler = shutil.which("cc")
        if compiler is None or len(TOOL) > 1:
            self.skipTest("no C compiler, or the tool runs under an emulator: no pread shim")
        shim = self.dir / "zeros.so"
        source = self.dir / "zeros.c"
        source.write_text(
            "#define _GNU_SOURCE\n#include <dlfcn.h>\n#include <string.h>\n#include <unistd.h>\n"
            "static ssize_t zeroed(ssize_t n, void* b) { if (n > 0) memset(b, 0, n); return n; }\n"
            "ssize_t pread64(int fd, void* b, size_t c, off_t o) {\n"
            "  ssize_t (*real)(int, void*, size_t, off_t) = dlsym(RTLD_NEXT, \"pread64\");\n"
            "  return zeroed(real(fd, b, c, o), b); }\n"
            "ssize_t pread(int fd, void* b, size_t c, off_t o) { return pread64(fd, b, c, o); }\n")
        built = subprocess.run([compiler, "-shared", "-fPIC", "-o", str(shim), str(source), "-ldl"],
                               capture_output=True)
        if built.returncode != 0:
            self.skipTest(f"the pread shim does not build: {built.stderr.decode()[:200]}")
        simplified, _, _ = texts()
        data = roff_header(DEEP + 5000) + simplified.encode("gbk") * 20
        path = self.file("book.txt", data)
        env = dict(os.environ, LD_PRELOAD=str(shim))
        done = subprocess.run(TOOL + ["convert", "-i", path], env=env, capture_output=True,
                              timeout=300)
        err = done.stderr.decode()
        if "LD_PRELOAD" in err or "ASan" in err:
            self.skipTest(f"the shim cannot be loaded with this build: {err[:200]}")
        self.assertEqual(done.returncode, 1, err)
        self.assertIn(f"{path} read again, its first {DEEP + 5000} bytes were not what they were",
                      err)
        self.assertEqual(pathlib.Path(path).read_bytes(), data)
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".vellora")], [])

    def test_a_file_written_all_the_while_is_refused_after_a_few_tries(self):
        # A writer of its own that opens the file, rewrites a line of its
        # last part and closes it, as fast as it can: every try finds the file
        # changed, and not by bytes appended, which a try could carry over.
        simplified, _, _ = texts()
        head = simplified.encode("gbk") * 6000
        path = self.file("busy.log", head + b"a line\n" * 100)
        rewriter = ("import os, sys\n"
                    "path, at = sys.argv[1], int(sys.argv[2])\n"
                    "for n in range(10 ** 9):\n"
                    "    fd = os.open(path, os.O_WRONLY)\n"
                    "    os.pwrite(fd, b'ab'[n % 2:][:1], at)\n"
                    "    os.close(fd)\n")
        writer = subprocess.Popen([sys.executable, "-c", rewriter, path, str(len(head) + 350)])
        try:
            while pathlib.Path(path).read_bytes()[len(head) + 350:][:1] == b"a":
                time.sleep(0.01)
            run = vellora("convert", "-i", path)
        finally:
            writer.kill()
            writer.wait()
        self.assertEqual(run.status, 1, run.err)
        self.assertIn(f"{path} changed while converting, 5 times: it is left as it is", run.err)
        self.assertTrue(pathlib.Path(path).read_bytes().startswith(head))

    def test_a_walk_passes_by_the_hidden_files_of_a_replacement(self):
        # Left by a killed run (or live, another run's): never inputs, even
        # where they hold text that would convert.
        simplified, _, _ = texts()
        data = simplified.encode("gbk")
        self.file("tree/a.txt", data)
        hidden = [self.file("tree/.vellora-0123456789abcdef.tmp", data),
                  self.file("tree/sub/.crc-0000abcd-00000001.tmp", data)]
        for args in (["convert", "-i", "-t", "UTF-16LE", "--json"], ["detect"]):
            with self.subTest(args=args):
                run = vellora(*args, "-r", str(self.dir / "tree"))
                self.assertEqual(run.status, 0, run.err)
                self.assertNotIn(".tmp", run.text + run.err)
        for path in hidden:
            self.assertFalse(os.path.exists(path) and pathlib.Path(path).read_bytes() != data)

    def test_a_file_reached_twice_in_one_run_is_converted_once(self):
        simplified, _, _ = texts()
        data = simplified.encode("gbk")
        for i in range(40):
            self.file(f"tree/sub/{i:02d}.txt", data)
        path = self.file("a.txt", data)
        tree = str(self.dir / "tree")
        for jobs in ("1", "8"):
            with self.subTest(jobs=jobs):
                for name in [path] + [str(p) for p in pathlib.Path(tree).rglob("*.txt")]:
                    pathlib.Path(name).write_bytes(data)
                run = vellora("convert", "-i", "--json", "-j", jobs, path,
                              os.path.join(os.path.dirname(path), ".", "a.txt"),
                              "-r", tree, tree + "/sub")
                self.assertEqual(run.status, 0, run.err)
                paths = [os.path.realpath(r["path"]) for r in run.records]
                self.assertEqual(sorted(paths), sorted(set(paths)), "one record a file")
                self.assertEqual(len(paths), 41)
                self.assertEqual({r["outcome"] for r in run.records}, {"converted"})
                self.assertEqual(pathlib.Path(path).read_bytes(), simplified.encode())

    def test_two_runs_over_one_tree_give_each_file_one_outcome(self):
        simplified, _, _ = texts()
        data = simplified.encode("gbk") * 20
        for i in range(300):
            self.file(f"tree/{i // 50}/{i:03d}.txt", data)
        tree = str(self.dir / "tree")
        runs = [subprocess.Popen(TOOL + ["convert", "-i", "-r", "-j", "4", tree],
                                 stderr=subprocess.PIPE) for _ in range(2)]
        said = [run.communicate(timeout=300)[1].decode() for run in runs]
        for words in said:
            lines = [line for line in words.splitlines() if "files:" not in line]
            strange = [line for line in lines if "another run" not in line]
            self.assertEqual(strange, [], "a clear word, where the other run holds a file")
        for path in pathlib.Path(tree).rglob("*"):
            if path.is_file():
                self.assertEqual(path.read_bytes(), (simplified * 20).encode(), path)
        self.assertEqual(list(pathlib.Path(tree).rglob(".vellora-*")), [])

    @staticmethod
    def pipe_holds(fd):
        return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, bytes(4)), "little")


class StopTest(TempDirTest):
    """Stopped by a signal part way, a run finishes or gives up the files in
    hand and leaves nothing behind."""

    def test_a_signal_part_way_leaves_whole_records_and_nothing_behind(self):
        simplified, _, _ = texts()
        data = simplified.encode("gbk")
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                tree = self.dir / sig.name
                for i in range(3000):
                    self.file(f"{sig.name}/d{i // 300}/{i:04d}.txt", data)
                tool = subprocess.Popen(TOOL + ["convert", "-i", "-r", "-j", "8", "--json", str(tree)],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
                first = tool.stdout.readline()  # the run is under way
                tool.send_signal(sig)
                rest, err = tool.communicate(timeout=300)
                self.assertEqual(tool.returncode, 128 + sig, err)
                said = first + rest
                self.assertTrue(said.endswith(b"\n"), "the last record is whole")
                records = [json.loads(line) for line in said.splitlines()]
                converted = {r["path"] for r in records if r["outcome"] == "converted"}
                files = [p for p in tree.rglob("*") if p.is_file()]
                self.assertEqual(len(files), 3000, "nothing left behind")
                replaced = {str(p) for p in files if p.read_bytes() != data}
                self.assertEqual(replaced, converted, "a record for every file replaced")
                self.assertLess(len(replaced), 3000, "stopped part way")
                for path in replaced:
                    self.assertEqual(pathlib.Path(path).read_bytes(), simplified.encode())

    def test_a_second_signal_ends_a_run_whose_file_in_hand_cannot_end_at_once(self):
        # The text goes to a pipe that nobody reads: the conversion in hand
        # cannot finish, so the first signal leaves the run waiting for it,
        # and the second must end the process then and there. Two kinds of
        # signal, which the system never merges into one.
        if "VELLORA_SANITIZE:STRING=thread" in (BUILD_DIR / "CMakeCache.txt").read_text():
            self.skipTest("ThreadSanitizer takes a signal only once the write it came in "
                          "has returned, and the run must be held in one")
        simplified, _, _ = texts()
        path = self.file("long.txt", (simplified * (4 * BIG // len(simplified))).encode("gbk"))
        for first, second in ((signal.SIGINT, signal.SIGTERM), (signal.SIGTERM, signal.SIGINT)):
            with self.subTest(first=first.name, second=second.name):
                read_end, write_end = os.pipe()
                tool = subprocess.Popen(TOOL + ["convert", path], stdout=write_end,
                                        stderr=subprocess.DEVNULL)
                os.close(write_end)
                try:
                    self.wait_until_writing_to_a_full_pipe(tool)
                    tool.send_signal(first)
                    self.nudge(read_end)
                    self.wait_until_heard(tool, first)
                    self.assertIsNone(tool.poll(), "the file in hand holds the run")
                    tool.send_signal(second)
                    self.nudge(read_end)
                    # By a signal itself, either: qemu hands the two on to
                    # the tool in its own order once the write returns.
                    self.assertIn(tool.wait(timeout=20), (-first, -second), "ended by a signal")
                finally:
                    os.close(read_end)
                    if tool.poll() is None:
                        tool.kill()
                    tool.wait()

    @staticmethod
    def nudge(read_end):
        """A little of the text taken, which lets the write the tool waits
        in move on: qemu takes a signal only once the call it came in
        returns."""
        os.read(read_end, 4096)

    def wait_until_writing_to_a_full_pipe(self, tool):
        deadline = time.monotonic() + 60
        tasks = pathlib.Path(f"/proc/{tool.pid}/task")
        while True:
            waits = set()
            for task in tasks.iterdir():
                try:
                    waits.add((task / "wchan").read_text())
                except OSError:
                    pass  # a thread that has ended
            if any("pipe_write" in wait for wait in waits):  # anon_pipe_write on some kernels
                return
            self.assertIsNone(tool.poll(), "the tool ended before the pipe was full")
            self.assertLess(time.monotonic(), deadline, "the tool never waited to write")
            time.sleep(0.01)

    def wait_until_heard(self, tool, sig):
        """Waits until the signal is no longer pending for the process."""
        deadline = time.monotonic() + 60
        bit = 1 << (sig - 1)
        while True:
            with open(f"/proc/{tool.pid}/status") as status:
                pending = [int(line.split()[1], 16) for line in status
                           if line.startswith(("SigPnd:", "ShdPnd:"))]
            if not any(mask & bit for mask in pending):
                return
            self.assertLess(time.monotonic(), deadline, f"{sig.name} never taken")
            time.sleep(0.01)


class OneOutputTest(TempDirTest):
    """Several files to one output: iconv's rule, the first failure stops it."""

    def books(self):
        simplified, traditional, _ = texts()
        good = simplified.encode("gbk")
        return [("a.txt", good, simplified),
                ("b.txt", good[:100] + b"\x81\x20" + good[100:], good[:100].decode("gbk")),
                ("c.txt", traditional.encode("gbk", "replace"), None)]

    def test_the_output_stops_at_the_first_failure(self):
        (a, a_data, a_text), (b, b_data, b_start), (c, c_data, _) = self.books()
        paths = [self.file(a, a_data), self.file(b, b_data), self.file(c, c_data)]
        missing = str(self.dir / "missing.txt")
        cases = [
            # inputs, words on standard error, the output before it
            (paths, f"{paths[1]}: at byte offset 100", a_text + b_start),
            ([paths[0], missing, paths[2]], f"cannot read {missing}", a_text),
        ]
        for inputs, words, before in cases:
            for jobs in (["-j", "1"], []):
                with self.subTest(inputs=inputs, jobs=jobs):
                    run = vellora("convert", "-f", "GBK", *jobs, *inputs)
                    self.assertEqual(run.status, 1)
                    self.assertIn(words, run.err)
                    self.assertIn("the output stops there", run.err)
                    self.assertNotIn(paths[2], run.err, "no later file is looked at")
                    self.assertEqual(run.out.decode(), before)

    def test_a_failure_among_files_found_side_by_side_stops_there_whatever_the_jobs(self):
        # -r gives a folder's files to one job as one task: after the failing
        # file, neither the next file of its folder nor those of the folders
        # after it go out, and what the run says of itself (the summary, the
        # records) is what one file after another says.
        (a, a_data, a_text), (b, b_data, b_start), _ = self.books()
        self.file(f"tree/{a}", a_data * 200)  # the head, still converting while others run
        self.file(f"tree/d1/{a}", a_data)
        self.file(f"tree/d1/{b}", b_data)
        self.file("tree/d1/c.txt", a_data)
        for folder in range(2, 8):
            self.file(f"tree/d{folder}/e.txt", a_data)
        tree = str(self.dir / "tree")
        out = str(self.dir / "out.txt")
        # To standard output the texts before the failure were written; to
        # -o FILE they were thrown away with it, and their records say so.
        expected = [(f"{tree}/{a}", "failed"), (f"{tree}/d1/{a}", "failed"),
                    (f"{tree}/d1/{b}", "failed")]
        alone = None
        for jobs in (["-j", "1"], ["-j", "2"], ["-j", "8"], []):
            with self.subTest(jobs=jobs):
                run = vellora("convert", "-f", "GBK", *jobs, "-r", tree)
                self.assertEqual(run.status, 1, run.err)
                self.assertEqual(run.out.decode(), a_text * 200 + a_text + b_start)
                self.assertIn("vellora convert: 3 files: 2 converted, 1 failed\n", run.err)
                recorded = vellora("convert", "-f", "GBK", "--json", *jobs, "-o", out, "-r", tree)
                self.assertEqual([(r["path"], r["outcome"]) for r in recorded.records], expected)
                self.assertIn("vellora convert: 3 files: 3 failed\n", recorded.err)
                said = (run.err, recorded.err, recorded.out)
                alone = alone or said
                self.assertEqual(said, alone, "as -j 1 says it")
                self.assertFalse(os.path.exists(out))

    def test_a_text_that_cannot_be_written_fails_its_file_whatever_the_jobs(self):
        # The text of the files behind the first waits in memory while it
        # converts, and its write fails later: the file whose text it was
        # fails, as with one job, and nothing after it counts.
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        (a, a_data, _), _, _ = self.books()
        for n in range(6):
            self.file(f"tree/{n}.txt", a_data * (200 if n == 0 else 1))
        tree = str(self.dir / "tree")
        alone = None
        for jobs in ("1", "8"):
            with self.subTest(jobs=jobs):
                run = vellora("convert", "-f", "GBK", "--json", "-j", jobs, "-o", "/dev/full",
                              "-r", tree)
                self.assertEqual(run.status, 1, run.err)
                self.assertEqual([(r["path"], r["outcome"], r["error"]) for r in run.records],
                                 [(f"{tree}/0.txt", "failed",
                                   "cannot write: No space left on device")])
                self.assertIn("cannot write /dev/full: No space left on device; the output "
                              "stops there", run.err)
                alone = alone or (run.err, run.out)
                self.assertEqual((run.err, run.out), alone, "as -j 1 says it")

    def test_in_place_each_file_is_its_own(self):
        simplified, traditional, _ = texts()
        (a, a_data, a_text), (b, b_data, _), (c, c_data, _) = self.books()
        paths = [self.file(a, a_data), self.file(b, b_data), self.file(c, c_data)]
        run = vellora("convert", "-i", "-f", "GBK", *paths)
        self.assertEqual(run.status, 1)
        self.assertIn(f"{paths[1]} is left as it was", run.err)
        self.assertEqual([pathlib.Path(p).read_bytes() for p in paths],
                         [a_text.encode(), b_data, c_data.decode("gbk").encode()])

    def test_output_file_holds_every_text_or_is_left_as_it_was(self):
        (a, a_data, a_text), (b, b_data, _), (c, c_data, _) = self.books()
        a, b, c = self.file(a, a_data), self.file(b, b_data), self.file(c, c_data)
        c_text = c_data.decode("gbk")
        out = self.file("out/all.txt", b"what was there")
        run = vellora("convert", "-f", "GBK", "-o", out, a, c)
        self.assertEqual((run.status, run.out, run.err),
                         (0, b"", "vellora convert: 2 files: 2 converted\n"))
        self.assertEqual(pathlib.Path(out).read_text(), a_text + c_text)
        for args in (["-o", out, a, b, c], ["--output=" + out, a, str(self.dir / "missing"), c]):
            with self.subTest(args=args):
                before = os.stat(out)
                run = vellora("convert", "-f", "GBK", *args)
                self.assertFailed(run, 1, f"{out} is left as it was")
                self.assertEqual(pathlib.Path(out).read_text(), a_text + c_text)
                self.assertEqual(os.stat(out).st_ino, before.st_ino)
        run = vellora("convert", "-f", "GBK", "--json", "-o", out, a, b)
        self.assertEqual([(r["path"], r["outcome"], r["error"]) for r in run.records],
                         [(a, "failed", f"thrown away with the output: {out} is left as it was"),
                          (b, "failed", run.records[1]["error"])],
                         "a record a file, up to the failure, the texts before it thrown away")
        self.assertTrue(run.records[1]["error"].startswith("at byte offset"))
        self.assertEqual(pathlib.Path(out).read_text(), a_text + c_text)
        self.assertEqual(os.listdir(self.dir / "out"), ["all.txt"], "no new file left behind")
        new = str(self.dir / "out" / "new.txt")
        self.assertFailed(vellora("convert", "-f", "GBK", "-o", new, a, b), 1)
        self.assertFalse(os.path.exists(new))
        self.assertEqual(vellora("convert", "-f", "GBK", "-o", "-", a).out.decode(), a_text)
        self.assertEqual(vellora("convert", "-f", "GBK", "-o", "/dev/stdout", a).out.decode(),
                         a_text)
        run = vellora("convert", "-f", "GBK", "-o", "/dev/null", a)
        self.assertEqual((run.status, run.out, run.err), (0, b"", ""), "a device is written to")

    def test_an_output_file_with_more_names_is_refused_unless_links_may_break(self):
        (a, a_data, a_text), _, _ = self.books()
        a = self.file(a, a_data)
        out = self.file("out.txt", b"what was there")
        other = str(self.dir / "other-name.txt")
        os.link(out, other)
        run = vellora("convert", "-f", "GBK", "-o", out, a)
        self.assertFailed(run, 1, f"cannot write {out}: it has 2 names (hard links)",
                          "--break-links")
        self.assertEqual(pathlib.Path(out).read_bytes(), b"what was there")
        run = vellora("convert", "-f", "GBK", "--break-links", "-o", out, a)
        self.assertEqual((run.status, run.err), (0, ""))
        self.assertEqual(pathlib.Path(out).read_text(), a_text)
        self.assertEqual(pathlib.Path(other).read_bytes(), b"what was there",
                         "the other name keeps the old text")

    def test_empty_input_is_empty_output(self):
        empty = self.file("empty.txt", b"")
        out = str(self.dir / "out.txt")
        for args in (["/dev/null"], [empty], ["-"], ["-o", out, "/dev/null"]):
            with self.subTest(args=args):
                run = vellora("convert", *args)
                self.assertEqual((run.status, run.out, run.err), (0, b"", ""))
        self.assertEqual(pathlib.Path(out).read_bytes(), b"")


class RecordsTest(TempDirTest):
    def test_json_records_every_file_also_those_that_failed(self):
        simplified, _, english = texts()
        gbk = self.file("tree/1-gbk.txt", simplified.encode("gbk"))
        ascii_ = self.file("tree/2-ascii.txt", english.encode())
        binary = self.file("tree/3-binary", bytes(range(256)) * 8)
        bad = self.file("tree/4-bad.txt", b"\xef\xbb\xbfabc\xff")
        odd = self.file("tree/5-\xe9t\xe9.txt".encode("latin-1").decode("utf-8", "surrogateescape"),
                        simplified.encode("big5", "replace"))
        missing = str(self.dir / "missing.txt")
        run = vellora("convert", "-i", "--json", gbk, ascii_, binary, bad, missing, odd)
        self.assertEqual(run.status, 1)
        records = [json.loads(line) for line in run.out.splitlines()]
        for record in records:
            record.pop("path_bytes", None)
        self.assertEqual(records, [
            {"path": gbk, "from": "GBK", "to": "UTF-8", "outcome": "converted"},
            {"path": ascii_, "from": "ASCII", "to": "UTF-8", "outcome": "unchanged"},
            {"path": binary, "from": None, "to": "UTF-8", "outcome": "refused",
             "error": "looks binary, not text: not converted (--from ENC converts it anyway)"},
            {"path": bad, "from": "UTF-8", "to": "UTF-8", "outcome": "failed",
             "error": "at byte offset 6: 0xff is not valid UTF-8"},
            {"path": missing, "from": None, "to": "UTF-8", "outcome": "failed",
             "error": "cannot read: No such file or directory"},
            {"path": odd.encode("utf-8", "surrogateescape").decode("utf-8", "replace"),
             "from": "BIG5", "to": "UTF-8", "outcome": "converted"},
        ])
        self.assertIn("path_bytes", json.loads(run.out.splitlines()[-1]))
        self.assertIn("vellora convert: 6 files: 2 converted, 1 unchanged, 1 refused, 2 failed\n",
                      run.err)
        self.assertIn(summary_of(records), run.err, "the records add up to the summary")

    def test_the_summary_is_what_the_records_add_up_to(self):
        # Every outcome, in place and to one output, found and named, with
        # one job and with many: the last line counts the records' words.
        simplified, _, english = texts()
        self.file("tree/1-gbk.txt", simplified.encode("gbk"))
        self.file("tree/2-ascii.txt", english.encode())
        self.file("tree/3-binary", bytes(range(256)) * 8)
        self.file("tree/4-latin1.txt", "caf\xe9 na\xefve \xe0 la carte".encode("latin-1") * 20)
        self.file("tree/5-bad.txt", b"\xef\xbb\xbfabc\xff")
        self.file("tree/6-gbk.txt", simplified.encode("gbk"))
        fifo = str(self.dir / "fifo")
        os.mkfifo(fifo)
        tree = str(self.dir / "tree")
        out = str(self.dir / "out.txt")
        cases = [
            # arguments, the outcomes of the records in order
            (["-i", "-r", tree, fifo],
             ["converted", "unchanged", "passed_by", "refused", "failed", "converted", "refused"]),
            (["-o", out, "-r", tree], ["failed", "failed", "passed_by", "refused"]),
            (["-o", out, str(self.dir / "tree/3-binary")], ["refused"]),
        ]
        for args, outcomes in cases:
            for jobs in ("1", "8"):
                with self.subTest(args=args[:2], jobs=jobs):
                    copy = self.dir / "copy"
                    shutil.rmtree(copy, ignore_errors=True)
                    shutil.copytree(tree, copy)
                    run = vellora("convert", "--json", "-j", jobs,
                                  *[str(copy) if a == tree else a for a in args])
                    self.assertEqual(run.status, 1, run.err)
                    self.assertEqual([r["outcome"] for r in run.records], outcomes)
                    if len(outcomes) > 1:
                        self.assertIn(summary_of(run.records), run.err)
                    self.assertNotIn("files:", run.err.replace(summary_of(run.records), ""))
                    # Standard error says each file's outcome in the same word,
                    # but for texts thrown away with the output, which the
                    # failure that threw them away says.
                    lines = run.err.splitlines()
                    for record in run.records:
                        word = record["outcome"].replace("_", " ")
                        if word in ("converted", "unchanged") or record.get(
                                "error", "").startswith("thrown away"):
                            continue
                        said = [line for line in lines if record["path"] in line]
                        self.assertTrue(said and said[0].startswith(f"vellora convert: {word}: "),
                                        (record, said))

    def test_list_names_every_encoding_with_its_charset(self):
        for command in ("detect", "convert"):
            run = vellora(command, "--list")
            self.assertEqual((run.status, run.err), (0, ""))
            rows = [line.split() for line in run.lines[1:]]
            for row in (["GBK", "1", "GBK", "GBK"], ["UNICODE", "2", "UTF-16LE", "UTF-16LE"],
                        ["UTF8", "3", "UTF-8", "UTF-8"], ["BIG5", "4", "BIG5", "Big5"],
                        ["UNICODE_BE", "5", "UTF-16BE", "UTF-16BE"],
                        ["GB18030", "-", "GB18030", "GB18030"],
                        ["BIG5-HKSCS", "-", "BIG5-HKSCS", "Big5-HKSCS"],
                        ["SHIFT_JIS", "-", "CP932", "windows-31j"], ["EUC-JP", "-", "EUC-JP", "EUC-JP"],
                        ["EUC-KR", "-", "EUC-KR", "EUC-KR"], ["ASCII", "-", "ASCII", "US-ASCII"],
                        ["CP949", "-", "CP949", "x-windows-949"],
                        ["UTF-32LE", "-", "UTF-32LE", "UTF-32LE"],
                        ["UTF-32BE", "-", "UTF-32BE", "UTF-32BE"],
                        ["ISO-2022-JP", "-", "ISO-2022-JP", "ISO-2022-JP"],
                        ["ISO-2022-KR", "-", "ISO-2022-KR", "ISO-2022-KR"],
                        ["ISO-2022-CN", "-", "ISO-2022-CN", "ISO-2022-CN"],
                        # glibc's iconv has no HZ: the tool unwraps it into GB2312.
                        ["HZ-GB-2312", "-", "HZ-GB-2312", "-"]):
                self.assertIn(row, rows)
            for name, _, charset, _ in rows:
                if charset in ("-", "HZ-GB-2312"):
                    continue
                with self.subTest(command=command, charset=charset):
                    done = subprocess.run(["iconv", "-f", charset, "-t", "UTF-8"], input=b"",
                                          capture_output=True, timeout=60)
                    self.assertEqual(done.returncode, 0, "a name iconv knows")
                    self.assertEqual(vellora("convert", "-f", name, "/dev/null").status, 0)


class ConvertBeyondTheLibrarysEncodingsTest(TempDirTest):
    """The encodings the deeper look names beyond the library's five, and the
    texts it once read wrongly: each converts to its own text, or is refused;
    never another text with status 0."""

    CHINESE = "中文文本，这是测试。简体中文的例子。\n"

    def iconv(self, text, charset):
        done = subprocess.run(["iconv", "-f", "UTF-8", "-t", charset], input=text.encode(),
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def converts_to(self, data, text, name):
        path = self.file(name, data)
        run = vellora("convert", path)
        self.assertEqual((run.status, run.text), (0, text), run.err)
        placed = vellora("convert", "-i", "--json", path)
        self.assertEqual(placed.records[0]["outcome"], "converted")
        self.assertEqual(pathlib.Path(path).read_text(encoding="utf-8"), text)

    def test_each_encoding_converts_to_its_text(self):
        japanese = "日本語のテキストです。これはテストです。\n"
        korean = "한국어 텍스트입니다. 이것은 시험입니다.\n"
        cases = [
            # what, text, iconv charset, a mark before it
            ("utf-32le", self.CHINESE, "UTF-32LE", b""),
            ("utf-32be", self.CHINESE, "UTF-32BE", b""),
            # FF FE 00 00 is UTF-32LE's mark, not UTF-16LE's and a NUL.
            ("utf-32le marked", self.CHINESE, "UTF-32LE", b"\xff\xfe\0\0"),
            ("utf-32be marked", self.CHINESE, "UTF-32BE", b"\0\0\xfe\xff"),
            ("iso-2022-jp", japanese, "ISO-2022-JP", b""),
            ("iso-2022-kr", korean, "ISO-2022-KR", b""),
            ("iso-2022-cn", self.CHINESE, "ISO-2022-CN", b""),
            ("cp949", "똠방각하 햏자 한국어 텍스트입니다.\n", "CP949", b""),
            ("korean with hanja", "大韓民國 憲法 第一條 大韓民國은 民主共和國이다.\n", "EUC-KR", b""),
            # Read in the wrong order, the rule is 开开开.
            ("utf-16le rule", "_" * 70 + "\n\nNAME\n    after - 在指定时间后执行命令\n", "UTF-16LE",
             b""),
            ("utf-16be rule", "_" * 70 + "\n\nNAME\n    after - 在指定时间后执行命令\n", "UTF-16BE",
             b""),
        ]
        for name, text, charset, mark in cases:
            with self.subTest(case=name):
                self.converts_to(mark + self.iconv(text, charset), text, name)

    def hz(self, *parts):
        """HZ-GB-2312 as RFC 1843 writes it: the Chinese parts (those not
        ASCII) as iconv's GB2312 bytes without their top bits between ~{ and
        ~}, the ASCII parts as they are."""
        out = b""
        for part in parts:
            if part.isascii():
                out += part.encode()
            else:
                out += b"~{" + bytes(b & 0x7F for b in self.iconv(part, "GB2312")) + b"~}"
        return out

    def test_hz_is_unwrapped_into_gb2312_and_converted(self):
        cases = [
            ("a run", self.hz("Subject: ", "中文文本，这是测试。", "\n"),
             "Subject: 中文文本，这是测试。\n"),
            # "~~" is a tilde; "~" before a line end joins the lines.
            ("tilde and joined lines", self.hz("~~/", "简体中文", " ~\nthe same line\n"),
             "~/简体中文 the same line\n"),
            ("runs on two lines", self.hz("", "第一行", "\n", "第二行", "\n"), "第一行\n第二行\n"),
        ]
        for name, data, text in cases:
            with self.subTest(case=name):
                self.assertEqual(vellora("detect", "--deep", "-bc", self.file(name, data)).lines,
                                 ["HZ-GB-2312"])
                self.converts_to(data, text, name)
                given = vellora("convert", "-f", "HZ-GB-2312", "-", stdin=data)
                self.assertEqual((given.status, given.text), (0, text))

    def test_broken_hz_stops_at_its_byte_offset(self):
        good = self.hz("ok ", "中文")
        cases = [
            ("a tilde before another byte", good + b"~x", len(good)),
            ("a line end inside a run", good + b"~{\n~}", len(good) + 2),
            ("half a pair at the end", good + b"~{V", None),
        ]
        for name, data, offset in cases:
            with self.subTest(case=name):
                run = vellora("convert", "-f", "HZ-GB-2312", "-", stdin=data)
                self.assertEqual(run.status, 1)
                self.assertEqual(run.text, "ok 中文")
                if offset is None:
                    self.assertIn("ends inside", run.err)
                else:
                    self.assertIn(f"at byte offset {offset}", run.err)

    def test_what_no_reader_agrees_on_is_refused(self):
        cases = [
            # Thai whose bytes GBK reads as "び透院衣獯率学啖讳撮".
            ("thai", self.iconv("คำอธิบายโดยสังเขปได้", "TIS-620")),
            # Japanese as Python's and Java's Big5 write it (kana in the rows
            # C6A1-C7FC that glibc's BIG5 and BIG5-HKSCS read otherwise;
            # iconv cannot write them): "これはテストです\nきれいな日本語".
            ("japanese big5", bytes.fromhex("c6b3c6ecc6cfc75ec751c760c6c3c6bd0a"
                                            "c6b1c6ecc6e0c6c8a4e9a5bbbb790a")),
            # The same parting with no C6 character at all: kana of the row C7,
            # Cyrillic of C8, after Chinese; glibc's BIG5 reads them as private use.
            ("big5 row c7", "這是日文的例子：".encode("big5") + bytes.fromhex("c75ec751c7600a")),
            ("big5 row c8", "這是俄文的例子：".encode("big5") + bytes.fromhex("c840c841c8420a")),
        ]
        for name, data in cases:
            with self.subTest(case=name):
                run = vellora("convert", self.file(name, data))
                self.assertEqual((run.status, run.out), (1, b""))
                self.assertIn("not converted", run.err)

    def test_a_gb18030_sequence_found_late_switches_to_gb18030(self):
        # GBK for the first 64 KiB, the deeper look's reach, then a
        # character only GB18030 writes.
        text = ("中文文本，这是测试。" * 100 + "\n") * 40 + "还有😀和𠀀字。\n"
        data = self.iconv(text, "GB18030")
        self.assertGreater(data.index(self.iconv("😀", "GB18030")), DEEP)
        self.converts_to(data, text, "late")
        run = vellora("convert", "-v", "-", stdin=data)
        self.assertEqual((run.status, run.text), (0, text))
        self.assertIn("then GB18030", run.err)

    def test_a_7bit_charset_found_after_a_long_ascii_head_is_not_passed_as_ascii(self):
        # Its escapes are ASCII bytes: they are looked for in all that the
        # deeper look reads, and past it the text is judged anew where the
        # first one starts.
        japanese = "日本語のテキストです。これはテストです。\n"
        chinese = "中文文本，这是测试。"
        for head in (9000, DEEP + 5000):
            header = roff_header(head)
            cases = [("iso-2022-jp", header + self.iconv(japanese, "ISO-2022-JP"),
                      header.decode() + japanese, "ISO-2022-JP"),
                     ("hz", header + self.hz(chinese, "\n"), header.decode() + chinese + "\n",
                      "HZ-GB-2312")]
            for name, data, text, charset in cases:
                with self.subTest(case=name, head=head):
                    path = self.file(f"late {name}", data)
                    if head < DEEP:
                        judged = vellora("detect", "--deep", "--strict", "-bc", path)
                        self.assertEqual((judged.status, judged.lines), (0, [charset]))
                    self.converts_to(data, text, f"late {name}")


if __name__ == "__main__":
    main()
