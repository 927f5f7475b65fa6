#!/usr/bin/env python3
"""vellora detect: the library's verdicts, the weak-verdict notes and flags,
--json and --deep; and the samples they are judged on.

Run as vellora_tool.py says.
"""
import base64
import json
import os
import random
import runpy
import subprocess
import unittest

from vellora_tool import (SAMPLE, DEEP, TOOL, SAMPLES, GENERATOR, vellora, texts, roff_header,
                          TempDirTest, main)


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
                # The line, --scores and --json say the same of every file
                # judged, an empty one too: the library's answer and how.
                self.assertEqual([record["name"], str(record["code"])], row[0:2])
                self.assertEqual(record["charset"], charset)
                self.assertEqual(record["how"], row[2])
                self.assertNotIn("error", record)
                if record["scores"] is None:
                    self.assertEqual(set(f.split("=")[1] for f in row[3:7]), {"-"})
                else:
                    self.assertEqual([f"{k}={v}" for k, v in record["scores"].items()], row[3:7])
        by_path = {r["path"]: r for r in records}
        self.assertEqual(by_path[empty]["flags"], ["empty"])
        self.assertEqual(by_path[head]["flags"], ["ascii_only"])
        self.assertEqual((by_path[missing]["how"], by_path[missing]["code"]), ("failure", 1))
        self.assertEqual((by_path[missing]["name"], by_path[missing]["charset"]), (None, None))
        # A file that could not be read keeps the library's code 1, but
        # names no charset: a program reading it must not take it for GBK.
        # Its failure is in "error", as convert's records carry theirs.
        self.assertEqual(by_path[missing]["error"], "cannot read: No such file or directory")
        self.assertNotIn("reason", by_path[missing])
        self.assertEqual(by_path[str(SAMPLES / "utf16be.txt")]["flags"], ["byte_order"])
        self.assertNotIn("weak verdict", run.err, "--json carries the flags, not notes")

    def test_paths_that_could_split_a_line(self):
        names = {
            b"new\nline.txt": "new\\nline.txt",
            b"back\\slash.txt": "back\\\\slash.txt",
            b"tab\there\rand\x1bescape.txt": "tab\\there\\rand\\x1bescape.txt",
            # Not UTF-8: a byte no sequence starts with, overlong forms, a
            # surrogate, past U+10FFFF, a sequence cut short.
            b"not utf-8 \xff.txt": None,
            b"overlong \xc0\xaf.txt": None,
            b"overlong \xe0\x80\xaf.txt": None,
            b"overlong \xf0\x80\x80\xaf.txt": None,
            b"surrogate \xed\xa0\x80.txt": None,
            b"beyond \xf4\x90\x80\x80.txt": None,
            b"cut \xe4\xb8.txt": None,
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
        # Strict: a record with raw bytes that are not UTF-8 fails to parse.
        records = [json.loads(line) for line in subprocess.run(
            TOOL + ["detect", "--json"] + paths, capture_output=True, timeout=300).stdout.splitlines()]
        self.assertEqual(len(records), len(paths))
        for record, (name, shown) in zip(records, names.items()):
            path = os.path.join(bytes(self.dir), name)
            if shown is None:
                self.assertEqual(base64.b64decode(record["path_bytes"]), path)
                self.assertIn("\ufffd", record["path"])
            else:
                self.assertEqual(record["path"].encode(), path)
                self.assertNotIn("path_bytes", record)

    def test_json_escapes_every_control_byte_in_a_path(self):
        controls = list(range(0x01, 0x20)) + [0x7F]
        data = (SAMPLES / "gbk.txt").read_bytes()
        paths = []
        for byte in controls:
            path = os.path.join(bytes(self.dir), b"c%02x-%c.txt" % (byte, byte))
            with open(path, "wb") as f:
                f.write(data)
            paths.append(path)
        run = vellora("detect", "--json", *paths)
        self.assertEqual(run.status, 0, run.err)
        lines = run.out.split(b"\n")
        self.assertEqual(lines.pop(), b"", "each record ends its line")
        self.assertEqual(len(lines), len(paths), "one line a file")
        for byte, line, path in zip(controls, lines, paths):
            with self.subTest(byte=f"0x{byte:02x}"):
                raw = [b for b in line if b < 0x20 or b == 0x7F]
                self.assertEqual(raw, [], "no control byte raw in the line")
                record = json.loads(line)  # strict: no raw control character in a string
                self.assertEqual(record["path"].encode(), path, "the path comes back whole")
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
        if len(TOOL) == 1:  # not under an emulator, whose process is another one's
            # It opens, but reading it fails: the tool's own memory, from address 0.
            run = vellora("detect", "--deep", "--json", "/proc/self/mem", sample)
            self.assertEqual(run.status, 1)
            self.assertIn("cannot read /proc/self/mem: Input/output error", run.err)
            self.assertEqual([(r["path"], r["how"], r.get("error"), r["deep"] is None)
                              for r in run.records],
                             [("/proc/self/mem", "failure", "cannot read: Input/output error",
                               True), (sample, "scores", None, False)])

    def test_log_lines_pass_only_when_asked_for(self):
        path = str(SAMPLES / "ascii.txt")
        self.assertEqual(vellora("detect", path).err, "")
        run = vellora("--log", "detect", path)
        self.assertEqual(run.status, 0)
        self.assertIn("txt_type_init end", run.err)
        self.assertIn("TXT_ENCODE_UTF8:100", run.err)

    def test_names_come_back_byte_for_byte_in_lines_and_records(self):
        cases = [
            # name, as a line shows it (None: as it is), whether it is UTF-8
            (b"del\x7f.txt", b"del\\x7f.txt", True),
            (b"del\x7f and back\\slash.txt", b"del\\x7f and back\\\\slash.txt", True),
            ("中文.txt".encode(), None, True),
            ("😀.txt".encode(), None, True),
            (b"overlong \xc0\xaf.txt", None, False),
            (b"surrogate \xed\xa0\x80.txt", None, False),
            (b"overlong \xf0\x80\x80\xaf.txt", None, False),
            (b"past U+10FFFF \xf4\x90\x80\x80.txt", None, False),
            (b"no such lead \xf5\x80\x80\x80.txt", None, False),
            (b"cut short \xe4\xb8A.txt", None, False),
            # Three lengths: every kind of base64 tail.
            (b"\xff.txt", None, False),
            (b"\xff\xff.txt", None, False),
            (b"\xff\xff\xff.txt", None, False),
        ]
        data = (SAMPLES / "gbk.txt").read_bytes()
        paths = []
        for name, _, _ in cases:
            paths.append(os.path.join(bytes(self.dir), name))
            with open(paths[-1], "wb") as f:
                f.write(data)
        lines = subprocess.run(TOOL + ["detect"] + paths, capture_output=True,
                               timeout=300).stdout.split(b"\n")[:-1]
        records = subprocess.run(TOOL + ["detect", "--json"] + paths, capture_output=True,
                                 timeout=300).stdout.splitlines()
        self.assertEqual((len(lines), len(records)), (len(cases), len(cases)))
        for (name, shown, utf8), path, line, record in zip(cases, paths, lines, records):
            with self.subTest(name=name):
                record = json.loads(record)
                self.assertEqual(line, b"GBK 1 " + bytes(self.dir) + b"/" + (shown or name))
                if utf8:
                    self.assertEqual(record["path"].encode(), path)
                    self.assertNotIn("path_bytes", record)
                else:
                    self.assertEqual(base64.b64decode(record["path_bytes"]), path)
                    self.assertIn("\ufffd", record["path"])


def iconv(text, charset):
    """text in charset, as the C library's iconv writes it."""
    done = subprocess.run(["iconv", "-f", "UTF-8", "-t", charset], input=text.encode(),
                          capture_output=True, check=True, timeout=60)
    return done.stdout


class WeakVerdictTest(TempDirTest):
    JAPANESE = "日本語のテキストです。これはテストです。ひらがなとカタカナ。\n"
    KOREAN = "한국어 텍스트입니다. 이것은 시험입니다. 띄어쓰기가 있습니다.\n"

    def cases(self):
        simplified, _, english = texts()
        binary = bytes(random.Random(5).randbytes(3000))
        other = "the deeper look reads it as"
        none = "the deeper look reads it as none of its charsets' text"
        return [
            # The library's verdict (GBK or Big5 for these) stays; the deeper
            # look on the same sample says what it reads.
            ("shift_jis", iconv(self.JAPANESE * 3, "CP932"), ["other_reading"], f"{other} CP932"),
            ("euc-jp", iconv(self.JAPANESE * 3, "EUC-JP"), ["other_reading"], f"{other} EUC-JP"),
            ("euc-kr", iconv(self.KOREAN * 3, "EUC-KR"), ["other_reading"], f"{other} EUC-KR"),
            ("latin-1", iconv("Café crème brûlée, naïve façade. Ça va très bien.\n" * 3,
                              "ISO-8859-1"), ["other_reading"], none),
            ("cp1251", iconv("Привет, как дела? Это тестовый текст.\n" * 3, "CP1251"),
             ["other_reading"], none),
            ("utf-32le marked", b"\xff\xfe\0\0" + iconv(simplified, "UTF-32LE"), ["other_reading"],
             f"{other} UTF-32LE"),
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
            # Its two orders read alike, but the mark says which it is.
            ("utf-16le marked, orders alike", "\ufeff認越题节香".encode("utf-16-le"), [], None),
        ]

    def test_flags_and_notes(self):
        for name, data, flags, note in self.cases():
            with self.subTest(case=name):
                path = self.file(name, data)
                record = vellora("detect", "--json", path).records[0]
                self.assertEqual(record["flags"], flags)
                if "other_reading" in flags:
                    self.assertEqual(record["other_reading"], note.split()[-1]
                                     if "none" not in note else "UNKNOWN")
                plain = vellora("detect", path)
                self.assertEqual(plain.status, 0)
                if note is None:
                    self.assertEqual(plain.err, "")
                else:
                    self.assertIn(note, " ".join(plain.err.split()))
                # The verdict itself stays the library's.
                self.assertEqual(vellora("detect", "--strict", path).lines, plain.lines)

    def test_strict_exits_3_for_a_weak_verdict_and_1_for_a_failure(self):
        weak = self.file("weak", roff_header(3000) + "这是一段中文的说明。".encode("gbk"))
        sound = str(SAMPLES / "gbk.txt")
        missing = str(self.dir / "missing")
        shift_jis = self.file("sjis", iconv(self.JAPANESE, "CP932"))
        cases = [
            ([sound], 0), ([weak], 3), ([sound, weak], 3), ([weak, missing], 1),
            ([shift_jis], 3), (["--deep", shift_jis], 0),
            (["--deep", weak], 0), (["--deep", self.file("empty", b"")], 3),
            # Latin-2 that GBK alone decodes, into a few rare characters.
            (["--deep", self.file("lone", "Az osszes fordításokat is befésüli.\n".encode("iso-8859-2"))], 3),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                self.assertEqual(vellora("detect", "--strict", *args).status, status)
                self.assertEqual(vellora("detect", *args).status, 1 if missing in args else 0)


class DeepTest(TempDirTest):
    def gbk_that_scores_as_big5(self):
        # A box-drawn table scores higher as Big5 (its bytes are Big5's
        # common characters), and Big5 decodes it, into rare characters;
        # one character with a trail byte of 0x80-0xA0, which Big5 has no
        # place for, ends its decoding.
        table = ("┌────┬────┐\n│名称│数量│\n├────┼────┤\n│苹果│ 12 │\n│香蕉│  7 │\n"
                 "└────┴────┘\n")
        text = table * 3 + "以上价格包括运输费用" + bytes.fromhex("b080").decode("gbk") + "\n"
        return text, text.encode("gbk")

    def cases(self):
        simplified, traditional, english = texts()
        header = roff_header(5000)
        tricky_text, tricky = self.gbk_that_scores_as_big5()
        return [
            # name, bytes, library's name, deep charset, deep how, deep skipped
            ("gbk after an ascii head", header + simplified.encode("gbk"), "UTF8", "GBK",
             "text", len(header)),
            ("big5 after an ascii head", header + traditional.encode("big5"), "UTF8", "BIG5",
             "text", len(header)),
            ("utf-8 after an ascii head", header + simplified.encode(), "UTF8", "UTF-8",
             "utf8", len(header)),
            ("utf-16be", simplified.encode("utf-16-be"), "UNICODE", "UTF-16BE", "text", 0),
            ("utf-16le", simplified.encode("utf-16-le"), "UNICODE", "UTF-16LE", "text", 0),
            ("utf-16be english", english.encode("utf-16-be"), "UNICODE", "UTF-16BE", "text", 0),
            ("gbk that scores as big5", tricky, "BIG5", "GBK", "text", 0),
            ("big5-hkscs whose characters big5 has as private use",
             "注意事項：①請勿吸煙。②請勿飲食。\n".encode("big5hkscs"), "BIG5", "BIG5-HKSCS", "text", 0),
            ("gbk", simplified.encode("gbk"), "GBK", "GBK", "text", 0),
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
                # The library's verdict stays, an empty file's as its line says it.
                self.assertEqual(record["name"], library)
                library_flags = vellora("detect", "--json", path).records[0]["flags"]
                self.assertEqual(record["flags"], library_flags, "and so do its flags")
                self.assertEqual(record["sample"], min(len(data), SAMPLE), "and its sample")
                deep = record["deep"]
                self.assertEqual((deep["charset"], deep["how"], deep["skipped"]),
                                 (charset, how, skipped))
                self.assertEqual(deep["read"], min(len(data), DEEP))
                self.assertEqual(vellora("detect", path).lines[0].split()[0], library)
                if deep["code"] is not None:  # convert decodes by the same answer
                    codec = {"UTF-16LE": "utf-16-le", "UTF-16BE": "utf-16-be"}.get(charset, charset)
                    text = data.decode(codec).lstrip("\ufeff")
                    self.assertEqual(vellora("convert", path).out.decode(), text)

    def test_names_what_could_not_have_written_it_and_where_it_fails(self):
        text, tricky = self.gbk_that_scores_as_big5()
        for head in (b"", roff_header(3000)):  # offsets from the file's first byte
            with self.subTest(head=len(head)):
                data = head + tricky
                deep = vellora("detect", "--deep", "--json",
                               self.file("tricky", data)).records[0]["deep"]
                self.assertIn({"charset": "BIG5", "offset": data.index(bytes.fromhex("b080"))},
                              deep["rejected"])
                self.assertIn({"charset": "UTF-8", "offset": len(head)}, deep["rejected"])

    def test_lines_say_the_answer_is_the_tools(self):
        simplified, _, _ = texts()
        path = self.file("be.txt", simplified.encode("utf-16-be"))
        self.assertEqual(vellora("detect", "--deep", path).lines, [f"UNICODE_BE deep {path}"])
        self.assertEqual(vellora("detect", "--deep", "-c", path).lines, [f"UTF-16BE deep {path}"])
        self.assertEqual(vellora("detect", "--deep", "-bc", path).lines, ["UTF-16BE"])
        row = vellora("detect", "--deep", "--scores", path).lines[0].split()
        self.assertEqual(row, ["UNICODE_BE", "deep", "text", "gbk=-", "utf8=-", "unicode=-",
                               "big5=-", path], "no tie was broken: no scores")

    def test_ascii_past_the_bound_is_a_weak_answer(self):
        path = self.file("long", roff_header(DEEP + 100) + "中文".encode("gbk"))
        run = vellora("detect", "--deep", path)
        self.assertEqual(run.lines, [f"ASCII deep {path}"])
        self.assertIn("only ASCII in the first 65536 bytes", run.err)
        deep = vellora("detect", "--deep", "--json", path).records[0]["deep"]
        self.assertEqual((deep["read"], deep["flags"]), (DEEP, ["ascii_only"]))

    def test_what_every_reading_reads_as_decides_whatever_the_bytes_look_like(self):
        poem = "床前明月光，疑是地上霜。举头望明月，低头思故乡。白日依山尽，黄河入海流。"
        ascii_head = roff_header(9000)
        cases = [
            # name, bytes (iconv's), the charset a right answer names
            ("a poem in UTF-16LE, 64 bytes", iconv(poem, "UTF-16LE")[:64], "UTF-16LE"),
            ("a poem in UTF-16BE, 64 bytes", iconv(poem, "UTF-16BE")[:64], "UTF-16BE"),
            ("a line of underscores in UTF-16BE", iconv("_" * 31 + "\n", "UTF-16BE"),
             "UTF-16BE"),
            ("ISO-2022-JP after 9000 bytes of ASCII",
             ascii_head + iconv("日本語のテキストです。\n", "ISO-2022-JP"), "ISO-2022-JP"),
            ("ISO-2022-KR after 9000 bytes of ASCII",
             ascii_head + iconv("한국어 텍스트입니다.\n", "ISO-2022-KR"), "ISO-2022-KR"),
        ]
        # What a few characters are is for the model: the right charset or
        # a weak answer (UNKNOWN among them), never another one as sure.
        few = [
            ("Korean words that GBK reads as characters in no order",
             iconv("파일을 저장합니다.", "EUC-KR"), "EUC-KR"),
            ("Cantonese in Big5-HKSCS that GB18030 reads", iconv("鹹薑", "BIG5-HKSCS"),
             "BIG5-HKSCS"),
            ("GBK whose every character is a sequence of valid UTF-8",
             iconv("实时模式: 只写目录值, 也写页值; 缺省为小模式", "GBK"), "GBK"),
        ]
        for name, data, charset in cases + few:
            with self.subTest(case=name):
                deep = vellora("detect", "--deep", "--json", self.file(name, data)).records[0]["deep"]
                if (name, data, charset) in cases:
                    self.assertNotIn(deep["charset"], ("BINARY", "UNKNOWN", "ASCII"))
                if not deep["flags"]:
                    self.assertEqual(deep["charset"], charset, deep)

    def test_an_answer_on_little_or_on_nothing_says_so(self):
        simplified, _, _ = texts()
        cases = [
            # name, bytes, answer, runner-up, flags, words of the note
            ("two characters that GBK, Big5 and EUC-KR all read", "传体".encode("gbk"), "GBK",
             "EUC-KR", ["close"], "weak answer: a close call between GBK and EUC-KR"),
            ("a tie that the library's scores break", "最".encode("big5"), "BIG5", "GBK",
             ["close"], "weak answer: a close call between BIG5 and GBK"),
            ("three characters that EUC-KR reads too", "老书店".encode("gbk"), "GBK", "EUC-KR",
             ["close"], "weak answer: a close call between GBK and EUC-KR"),
            # D0 A1 is Cyrillic С in UTF-8: one letter against one character.
            ("GBK that is valid UTF-8 too", "小".encode("gbk"), "UTF-8", "GBK", ["close"],
             "weak answer: a close call between UTF-8 and GBK"),
            # Four bytes are two units of UTF-16 as well.
            ("two characters that UTF-16 reads too", "最先".encode("big5"), "BIG5", "UTF-16LE",
             ["close"], "weak answer: a close call between BIG5 and UTF-16LE"),
            ("Big5 whose trail byte is a tilde", "外".encode("big5"), "BIG5", "UTF-16LE",
             ["close"], "weak answer: a close call between BIG5 and UTF-16LE"),
            ("one character that only UTF-8 reads", "镇".encode(), "UTF-8", None, [], None),
            # Two sequences of three bytes: GBK and Big5 seldom make one.
            ("UTF-8 of two CJK characters", "书放".encode(), "UTF-8", None, [], None),
            # B0 80 is a rare character between ASCII words: no text's.
            ("a rare character that GBK alone decodes", b"Built on 2024 \xb0\x80 by the team.\n",
             "UNKNOWN", None, ["unknown"], "none of the charsets here reads it as text"),
            # Accented letters inside words, which GBK alone reads, each with
            # the letter after it, as a rare character: no CJK text.
            ("Hungarian that GBK alone decodes",
             "Az osszes fordításokat is befésüli.\n".encode("iso-8859-2"), "UNKNOWN", None,
             ["unknown"], "none of the charsets here reads it as text"),
            ("UTF-16 whose byte orders read alike", "認越题节香".encode("utf-16-le"), "UTF-16LE",
             "UTF-16BE", ["byte_order"], "weak answer: UTF-16 without a byte-order mark, and both "
             "byte orders read as text; little-endian is the default"),
            ("a page of GBK, then a bad byte", simplified.encode("gbk")[:300] + b"\x81\x20", "GBK",
             None, ["unclean"], "weak answer: no charset decodes it without an invalid sequence"),
            ("ten characters, then a bad byte", simplified.encode("gbk")[:20] + b"\xff", "UNKNOWN",
             None, ["unknown"], "none of the charsets here reads it as text"),
            ("Latin-1", "Café crème, naïve façade, très bien.\n".encode("latin-1"), "UNKNOWN", None,
             ["unknown"], "none of the charsets here reads it as text"),
            ("empty", b"", "EMPTY", None, ["empty"], None),
            ("binary", bytes(range(256)) * 8, "BINARY", None, ["binary"], None),
        ]
        for name, data, charset, runner_up, flags, note in cases:
            with self.subTest(case=name):
                path = self.file(name, data)
                deep = vellora("detect", "--deep", "--json", path).records[0]["deep"]
                self.assertEqual((deep["charset"], deep["runner_up"], deep["flags"]),
                                 (charset, runner_up, flags))
                run = vellora("detect", "--deep", "--strict", path)
                self.assertEqual(run.status, 3 if flags else 0, "a weak answer is --strict's 3")
                if note is None:
                    self.assertEqual(run.err, "")
                else:
                    self.assertIn(f"vellora detect: {path}: {note}", run.err)


class SamplesTest(unittest.TestCase):
    def test_samples_are_what_the_generator_writes(self):
        expected = dict(runpy.run_path(GENERATOR)["samples"]())
        self.assertEqual(sorted(os.listdir(SAMPLES)), sorted(expected))
        for name, data in expected.items():
            with self.subTest(sample=name):
                self.assertEqual((SAMPLES / name).read_bytes(), data)
        self.assertEqual(sorted(expected), sorted(DetectTest.VERDICTS))


if __name__ == "__main__":
    main()
