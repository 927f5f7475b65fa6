#!/usr/bin/env python3
"""What the commands share: standard input, walking with -r, streams named,
many files at a time with -j, and inputs too long for a length.

Run as vellora_tool.py says.
"""
import os
import pathlib
import pty
import random
import resource
import signal
import stat
import subprocess
import threading
import time

from vellora_tool import (SAMPLE, DEEP, TOOL, SAMPLES, vellora, texts, roff_header, crc16_x25,
                          TempDirTest, main)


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

    def test_standard_input_named_twice_reads_on_where_the_first_stopped(self):
        simplified, _, _ = texts()
        gbk = (simplified.encode("gbk") * 20)[:SAMPLE]
        cases = [
            (["crc16", "-", "-"], b"123456789", ["0x906e -", "0x0000 -"]),
            (["detect", "-b", "-", "-"], gbk + simplified.encode(), ["GBK", "UTF8"]),
        ]
        for args, data, lines in cases:
            with self.subTest(args=args):
                run = vellora(*args, stdin=data)
                self.assertEqual((run.status, run.err), (0, ""))
                self.assertEqual(run.lines, lines)
        # A stream is read by one job at a time, in order, even when its
        # bytes come slowly and other files are worked on meanwhile.
        for jobs in (["-j", "1"], ["-j", "4"]):
            with self.subTest(jobs=jobs):
                read_end, write_end = os.pipe()
                tool = subprocess.Popen(TOOL + ["detect", "-b", *jobs, "-", "-"], stdin=read_end,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                os.close(read_end)
                for piece in (gbk[:1000], gbk[1000:], simplified.encode()):
                    time.sleep(0.1)
                    os.write(write_end, piece)
                os.close(write_end)
                out, err = tool.communicate(timeout=300)
                self.assertEqual((tool.returncode, out.decode().split()), (0, ["GBK", "UTF8"]),
                                 err)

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

    def test_standard_input_tells_whether_more_follows_what_was_read(self):
        short = self.file("short.txt", b"plain words\n")
        ascii_ = self.file("ascii.txt", roff_header(6000))
        cases = [
            # standard input, where it stands, the library's flags
            (short, 0, []),
            (ascii_, 6000 - SAMPLE, []),  # read from there, nothing follows the sample
            (ascii_, 1000, ["ascii_only"]),
        ]
        for path, offset, flags in cases:
            with self.subTest(path=path, offset=offset):
                with open(path, "rb") as stdin:
                    stdin.seek(offset)
                    run = vellora("detect", "--json", stdin=stdin)
                self.assertEqual(run.records[0]["flags"], flags)
        # A pipe read to the bound may go on: the ASCII runs on to the text.
        simplified, _, _ = texts()
        data = roff_header(DEEP + 5000) + simplified.encode("gbk")
        run = vellora("convert", stdin=data)
        self.assertEqual((run.status, run.err), (0, ""))
        self.assertEqual(run.out.decode(), data.decode("gbk"))


class WalkTest(TempDirTest):
    def tree(self):
        gbk = (SAMPLES / "gbk.txt").read_bytes()
        self.file("tree/b.txt", gbk)
        self.file("tree/B.txt", gbk)
        self.file("tree/.hidden", gbk)
        self.file("tree/sub/c.txt", gbk)
        for vcs in (".git", ".hg", ".svn", ".bzr"):  # version control's own: passed by
            self.file(f"tree/{vcs}/objects/ab", gbk)
        self.file("outside/d.txt", gbk)
        os.mkfifo(self.dir / "tree" / "fifo")
        os.symlink("b.txt", self.dir / "tree" / "link.txt")
        os.symlink("../outside", self.dir / "tree" / "linked-dir")
        os.symlink("..", self.dir / "tree" / "sub" / "loop")
        return str(self.dir / "tree")

    def test_recursive_walks_regular_files_in_byte_order_and_passes_fifos_and_vcs_by(self):
        tree = self.tree()
        files = [".hidden", "B.txt", "b.txt", "sub/c.txt"]
        followed = [".hidden", "B.txt", "b.txt", "link.txt", "linked-dir/d.txt", "sub/c.txt"]
        cases = [
            (["detect", "-r", tree], [f"GBK 1 {tree}/{f}" for f in files], 0),
            (["detect", "-r", "-b", tree + "/"], ["GBK"] * len(files), 0),
            (["detect", "-rL", tree], [f"GBK 1 {tree}/{f}" for f in followed], 0),
            (["detect", "-r", tree + "/.git"], [f"GBK 1 {tree}/.git/objects/ab"], 0),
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
        done = subprocess.run(TOOL + ["convert", "-i", "-r"], cwd=self.dir / "here",
                              capture_output=True, timeout=300)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual((self.dir / "here" / "a.txt").read_text(), texts()[0])

    def test_a_fifo_or_device_named_is_read_as_a_stream(self):
        gbk = (SAMPLES / "gbk.txt").read_bytes()
        simplified, _, _ = texts()
        crc = vellora("crc16", stdin=gbk).lines[0].split()[0]
        cases = [
            # command, bytes written into the stream, standard output, after the path
            (["detect"], gbk, "GBK 1 {}\n"),
            (["convert"], gbk, simplified),
            (["crc16"], gbk, crc + " {}\n"),
        ]
        for args, data, expected in cases:
            with self.subTest(args=args, stream="FIFO"):
                fifo = str(self.dir / f"fifo-{args[0]}")
                os.mkfifo(fifo)
                writer = threading.Thread(target=lambda: pathlib.Path(fifo).write_bytes(data))
                writer.start()  # the tool's open waits for it, as cat's does
                run = vellora(*args, fifo)
                writer.join()
                self.assertEqual((run.status, run.err), (0, ""))
                self.assertEqual(run.text, expected.format(fifo))
            with self.subTest(args=args, stream="a pipe named, as <(command) names it"):
                read_end, write_end = os.pipe()
                os.write(write_end, data)
                os.close(write_end)
                named = f"/dev/fd/{read_end}"
                done = subprocess.run(TOOL + args + [named], capture_output=True, timeout=300,
                                      pass_fds=(read_end,))
                os.close(read_end)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(done.stdout.decode(), expected.format(named))
        for args, expected in ((["detect", "/dev/stdin"], "GBK 1 /dev/stdin\n"),
                               (["convert", "/dev/null"], ""), (["crc16", "/dev/null"],
                                                                "0x0000 /dev/null\n")):
            with self.subTest(args=args):
                run = vellora(*args, stdin=gbk)
                self.assertEqual((run.status, run.text), (0, expected), run.err)

    def test_in_place_still_takes_regular_files_only(self):
        fifo = str(self.dir / "fifo")
        os.mkfifo(fifo)
        sample = self.file("sample.txt", (SAMPLES / "gbk.txt").read_bytes())
        run = vellora("convert", "--in-place", fifo, sample)  # no writer: opening it would wait
        self.assertEqual(run.status, 1)
        self.assertIn(f"{fifo}: a FIFO, not a regular file: not converted", run.err)
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode), "still a FIFO")
        self.assertEqual(pathlib.Path(sample).read_bytes().decode(), texts()[0],
                         "the next file is still done")

    def test_a_terminal_named_is_read_as_a_stream_to_its_end(self):
        parent, child = pty.openpty()
        name = os.ttyname(child)
        try:
            tool = subprocess.Popen(TOOL + ["crc16", name], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            time.sleep(0.5)  # the tool waits for the line meanwhile, as cat does
            os.write(parent, b"typed\n\x04")  # a line, then end of input (^D)
            out, err = tool.communicate(timeout=300)
        finally:
            os.close(parent)
            os.close(child)
        self.assertEqual((tool.returncode, err), (0, b""))
        self.assertEqual(out.decode(), "0x%04x %s\n" % (crc16_x25(b"typed\n"), name))

    def test_a_directory_reached_by_two_links_is_walked_by_each(self):
        self.file("shelf/books/a.txt", (SAMPLES / "gbk.txt").read_bytes())
        os.symlink("books", self.dir / "shelf" / "one")
        os.symlink("books", self.dir / "shelf" / "two")
        shelf = str(self.dir / "shelf")
        run = vellora("detect", "-rL", shelf)
        self.assertEqual((run.status, run.err), (0, ""), "no loop: none is inside another")
        self.assertEqual(run.lines, [f"GBK 1 {shelf}/{d}/a.txt" for d in ("books", "one", "two")])

    def test_a_tree_deeper_than_a_path_may_be_is_walked_and_converted_in_place(self):
        # Past PATH_MAX (4096) from where the run started, each file is
        # opened, and replaced, from its own folder, found or named.
        simplified, _, _ = texts()
        data = simplified.encode("gbk")
        fd = os.open(self.dir, os.O_RDONLY)
        depth = 0
        try:
            for depth in range(1, 26):
                os.mkdir("d" * 200, dir_fd=fd)
                deeper = os.open("d" * 200, os.O_RDONLY, dir_fd=fd)
                os.close(fd)
                fd = deeper
                if depth in (1, 25):
                    text = os.open("a.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
                    os.write(text, data)
                    os.close(text)
        finally:
            os.close(fd)
        shallow = "/".join([str(self.dir), "d" * 200, "a.txt"])
        run = vellora("detect", "-r", str(self.dir))
        self.assertEqual((run.status, run.err), (0, ""))
        self.assertEqual(len(run.lines), 2)
        self.assertGreater(max(len(line) for line in run.lines), 4096)
        run = vellora("convert", "-i", "--json", "-r", str(self.dir))
        self.assertEqual(run.status, 0, run.err)
        self.assertEqual([r["outcome"] for r in run.records], ["converted", "converted"])
        self.assertEqual(pathlib.Path(shallow).read_bytes(), simplified.encode())
        fd = os.open(self.dir, os.O_RDONLY)
        try:
            for _ in range(25):
                deeper = os.open("d" * 200, os.O_RDONLY, dir_fd=fd)
                os.close(fd)
                fd = deeper
            text = os.open("a.txt", os.O_RDONLY, dir_fd=fd)
            self.assertEqual(os.read(text, 1 << 20), simplified.encode())
            os.close(text)
            # The same file named by its whole path, too long for one open.
            text = os.open("b.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
            os.write(text, data)
            os.close(text)
            named = "/".join([str(self.dir)] + ["d" * 200] * 25 + ["b.txt"])
            run = vellora("detect", named)
            self.assertEqual((run.status, run.err, run.lines), (0, "", [f"GBK 1 {named}"]))
            run = vellora("convert", named)
            self.assertEqual((run.status, run.out), (0, simplified.encode()), run.err)
            run = vellora("convert", "-i", "--json", named)
            self.assertEqual([r["outcome"] for r in run.records], ["converted"], run.err)
            text = os.open("b.txt", os.O_RDONLY, dir_fd=fd)
            self.assertEqual(os.read(text, 1 << 20), simplified.encode())
            os.close(text)
            self.assertEqual([n for n in os.listdir(fd) if n.startswith(".vellora")], [])
        finally:
            os.close(fd)

    def test_a_directory_that_cannot_be_read_is_said_and_the_walk_goes_on(self):
        gbk = (SAMPLES / "gbk.txt").read_bytes()
        for name in ("a.txt", "locked/b.txt", "z.txt"):
            self.file(f"tree/{name}", gbk)
        locked = self.dir / "tree" / "locked"
        os.chmod(self.dir, 0o755)  # for the unprivileged user
        tree = str(self.dir / "tree")
        os.chmod(locked, 0)
        try:
            run = vellora("detect", "-r", tree, user=65534 if os.geteuid() == 0 else None)
        finally:
            os.chmod(locked, 0o755)
        self.assertEqual(run.status, 1)
        self.assertEqual(run.lines, [f"GBK 1 {tree}/a.txt", f"GBK 1 {tree}/z.txt"])
        self.assertIn(f"cannot read {tree}/locked: Permission denied", run.err)

    def test_one_signal_stops_a_run_held_by_a_fifo_and_keeps_the_lines_before(self):
        # Held in the open of a FIFO no writer opens, and in the read of one
        # whose writer says nothing: one SIGTERM ends it, with what was done.
        simplified, _, _ = texts()
        text = self.file("a.txt", simplified.encode("gbk"))
        fifo = str(self.dir / "fifo")
        os.mkfifo(fifo)
        for writer in (False, True):
            for args in (["detect", text, fifo], ["convert", "-j", "1", text, fifo]):
                with self.subTest(args=args, writer=writer):
                    tool = subprocess.Popen(TOOL + args, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE)
                    silent = os.open(fifo, os.O_WRONLY) if writer else None
                    time.sleep(0.5)
                    tool.send_signal(signal.SIGTERM)
                    try:
                        out, _ = tool.communicate(timeout=10)
                    finally:
                        tool.kill()
                        if silent is not None:
                            os.close(silent)
                    self.assertEqual(tool.returncode, 128 + signal.SIGTERM)
                    expected = vellora(*args[:-1]).out
                    self.assertEqual(out, expected, "the first file's lines, whole")

    def test_crc_data_file_commands_read_a_fifo_or_device_named_as_a_stream(self):
        # check and load read a stream named as every command does; save
        # replaces regular files only, and leaves a FIFO as it is.
        stored = self.dir / "data.crc"
        saved = vellora("save", str(stored), stdin=b"data")
        self.assertEqual(saved.status, 0, saved.err)
        fifo = str(self.dir / "fifo")
        os.mkfifo(fifo)
        for args, out in ((["check", fifo], b"ok\n"), (["load", fifo], b"data")):
            with self.subTest(args=args):
                writer = threading.Thread(target=lambda: pathlib.Path(fifo).write_bytes(
                    stored.read_bytes()))
                writer.start()
                run = vellora(*args)
                writer.join()
                self.assertEqual((run.status, run.out), (0, out), run.err)
        for args, out in ((["check", "/dev/stdin"], b"ok\n"), (["load", "/dev/stdin"], b"data")):
            with self.subTest(args=args), open(stored, "rb") as piped:
                pipe = subprocess.Popen(["cat"], stdin=piped, stdout=subprocess.PIPE)
                run = vellora(*args, stdin=pipe.stdout)
                pipe.wait()
                pipe.stdout.close()
                self.assertEqual((run.status, run.out), (0, out), run.err)
        self.assertFailed(vellora("save", fifo, stdin=b"data"), 1,
                          "not a regular file, and is left as it is")
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode), "still a FIFO")


class ProgressTest(TempDirTest):
    """How far a run is, on standard error where it is a terminal."""

    def run_on_a_terminal(self, *args, hold=0.8):
        # The run waits on a FIFO for a while, so that the line is drawn.
        parent, child = pty.openpty()
        fifo = str(self.dir / "fifo")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        try:
            tool = subprocess.Popen(TOOL + list(args) + [fifo], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=child)
            os.close(child)
            time.sleep(hold)
            try:  # where the run reads it (convert --in-place passes a FIFO by)
                writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                os.write(writer, (SAMPLES / "gbk.txt").read_bytes())
                os.close(writer)
            except OSError:
                pass
            out, _ = tool.communicate(timeout=300)
            said = b""
            while True:
                try:
                    chunk = os.read(parent, 65536)
                except OSError:  # the terminal's other end is closed: all read
                    break
                if not chunk:
                    break
                said += chunk
        finally:
            os.close(parent)
        return tool.returncode, out, said.decode()

    def test_a_long_run_shows_how_far_it_is_and_clears_it_at_the_end(self):
        gbk = (SAMPLES / "gbk.txt").read_bytes()
        for i in range(30):
            self.file(f"tree/{i:02d}.txt", gbk)
        tree = str(self.dir / "tree")
        for args in (["detect", "--progress", "-r", tree], ["crc16", "--progress", "-r", tree],
                     ["convert", "--progress", "-r", tree]):
            with self.subTest(args=args):
                status, out, said = self.run_on_a_terminal(*args)
                self.assertEqual(status, 0, said)
                self.assertRegex(said, r"\r\x1b\[K\d+ done of \d+ files found so far, [\d.]+ [KM]?i?B, "
                                       r"[\d.]+ [KM]?i?B/s")
                shown = said.rsplit("\r\x1b[K", 1)
                self.assertNotIn("files found so far", shown[-1], "cleared at the end")
                self.assertNotIn(b"files found", out)

    def test_none_with_json_without_a_terminal_or_when_told_or_in_a_run_of_a_moment(self):
        self.file("a.txt", (SAMPLES / "gbk.txt").read_bytes())
        for args in (["detect", "--progress", "--json"], ["detect", "--no-progress"],
                     ["convert", "-i", "--json", "--progress"], ["detect"]):
            with self.subTest(args=args):
                _, _, said = self.run_on_a_terminal(*args, str(self.dir / "a.txt"), hold=0.5)
                self.assertNotIn("files found", said)
        run = vellora("detect", "--progress", str(self.dir / "a.txt"))
        self.assertEqual(run.err, "", "standard error not a terminal")


class LimitsTest(TempDirTest):
    def test_a_long_walk_holds_a_few_descriptors_at_a_time(self):
        # Far more files than descriptors: each is closed once it is done.
        simplified, _, _ = texts()
        for i in range(300):
            self.file(f"tree/{i // 100}/{i:03d}.txt", simplified.encode("gbk"))
        tree = str(self.dir / "tree")

        def few_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (32, 32))
        for args in (["detect", "-r"], ["detect", "-r", "--deep"], ["crc16", "-r"],
                     ["convert", "-r"], ["convert", "-i", "-r", "-t", "GBK"]):
            for jobs in (["-j", "1"], ["-j", "4"]):
                with self.subTest(args=args, jobs=jobs):
                    run = vellora(*args, *jobs, tree, preexec_fn=few_descriptors)
                    self.assertEqual(run.status, 0, run.err[:500])
                    self.assertNotIn("Too many open files", run.err)

    def test_few_descriptors_mean_fewer_jobs_not_failures(self):
        # Eight descriptors: standard input, output and error, and just
        # what one file in place needs, however deep the tree.
        simplified, _, _ = texts()
        data = simplified.encode("gbk")
        for i in range(90):
            self.file(["tree", "tree/a/b", "tree/a/b/c/d"][i % 3] + f"/{i:03d}.txt", data)

        def eight_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (8, 8))
        run = vellora("convert", "-i", "-r", "-j", "8", str(self.dir / "tree"),
                      preexec_fn=eight_descriptors)
        self.assertEqual(run.status, 0, run.err[:500])
        self.assertIn("note: 1 job at a time, not 8", run.err)
        self.assertIn("90 files: 90 converted", run.err)

    def test_too_few_descriptors_for_one_file_are_said_once(self):
        gbk = (SAMPLES / "gbk.txt").read_bytes()
        for i in range(20):
            self.file(f"tree/{i:02d}.txt", gbk)
        tree = str(self.dir / "tree")
        for args, limit in ((["convert", "-i", "-r", tree], 5), (["detect", "-r", tree], 4)):
            with self.subTest(args=args):
                def few():
                    resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
                run = vellora(*args, preexec_fn=few)
                self.assertEqual(run.status, 1, run.err)
                self.assertEqual(len(run.err.splitlines()), 1, run.err)
                self.assertIn("(ulimit -n), and one file takes", run.err)
                self.assertIn("nothing is done", run.err)
                self.assertEqual(pathlib.Path(tree, "00.txt").read_bytes(), gbk)

    def test_little_address_space_means_fewer_threads_not_an_abort(self):
        def little_memory():
            resource.setrlimit(resource.RLIMIT_AS, (100_000 * 1024, 100_000 * 1024))
        if vellora("--version", preexec_fn=little_memory).status != 0:
            self.skipTest("the tool does not start with 100 MB of address space here (a "
                          "sanitizer's shadow memory, or an emulator's)")
        gbk = (SAMPLES / "gbk.txt").read_bytes()
        for i in range(200):
            self.file(f"tree/{i:03d}.txt", gbk)
        for args in (["detect", "-j", "15", str(self.dir / "tree" / "000.txt")],
                     ["detect", "-r", "-j", "15", str(self.dir / "tree")],
                     ["detect", "--deep", "-r", "-j", "64", str(self.dir / "tree")]):
            with self.subTest(args=args):
                run = vellora(*args, preexec_fn=little_memory)
                self.assertEqual(run.status, 0, run.err[:500])
                self.assertEqual(len(run.lines), 200 if "-r" in args else 1)

    def test_a_file_larger_than_the_memory_bound_is_still_taken_alone(self):
        # crc16 holds each input whole; one input alone may hold more than
        # the bound that files side by side share.
        path = str(self.dir / "large")
        with open(path, "wb") as f:
            f.truncate((256 << 20) + 1)
        piped = subprocess.run(["sh", "-c", 'cat "$0" | "$@"', path] + TOOL + ["crc16"],
                               capture_output=True, timeout=300)
        self.assertEqual(piped.returncode, 0, piped.stderr)
        crc = piped.stdout.split()[0].decode()
        for jobs in (["-j", "1"], ["-j", "2"]):
            with self.subTest(jobs=jobs):
                run = vellora("crc16", *jobs, path, path)
                self.assertEqual((run.status, run.err), (0, ""))
                self.assertEqual(run.lines, [f"{crc} {path}", f"{crc} {path}"])


class JobsTest(TempDirTest):
    """-j N says what one file after another says: the same bytes in the same
    order, each file's together, on standard output, on standard error, and
    on both in one pipe."""

    def tree(self, name):
        simplified, traditional, english = texts()
        kinds = [simplified.encode("gbk"), traditional.encode("big5"), simplified.encode(),
                 english.encode(), b"", simplified.encode("utf-16-le"),
                 roff_header(DEEP + 100) + simplified.encode("gbk")]
        sizes = random.Random(20)
        # Two directories of 60: with a few jobs their files go out in runs
        # of several, and the binary file falls inside one.
        for i in range(120):
            self.file(f"{name}/d{i % 2}/{i:03d}.txt", kinds[i % len(kinds)] * sizes.randrange(1, 4))
        self.file(f"{name}/d1/050.bin", bytes(range(256)) * 8)  # convert passes it by
        # Inside a run of files: a directory, and with -L a loop back to the top.
        self.file(f"{name}/d1/090.sub/inner.txt", kinds[0])
        os.symlink("..", self.dir / name / "d1" / "090.loop")
        os.mkfifo(self.dir / name / "fifo")
        return str(self.dir / name)

    @staticmethod
    def said(args, tree, other=None):
        """Status, standard output, standard error, and both in one pipe, with
        the other name (if any) in place of the tree's."""
        other = tree if other is None else other
        apart = vellora(*args, tree)
        together = subprocess.run(TOOL + list(args) + [tree], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=300).stdout
        outputs = [apart.out, apart.err.encode(), together]
        return [apart.status] + [o.replace(tree.encode(), other.encode()) for o in outputs]

    def test_many_files_at_a_time_say_what_one_after_another_says(self):
        tree = self.tree("tree")
        for args in (["detect", "-r"], ["detect", "-r", "--deep", "--json"],
                     ["detect", "-r", "--scores"], ["detect", "-rL"], ["crc16", "-r"],
                     ["convert", "-r", "-v"]):
            alone = self.said(args + ["-j", "1"], tree)
            self.assertEqual(alone[0], 0, alone[2])
            self.assertNotEqual(alone[1], b"")
            for jobs in (["-j", "2"], ["-j", "3"], []):
                with self.subTest(args=args, jobs=jobs):
                    # (Not assertEqual: its diff of such long outputs takes minutes.)
                    self.assertTrue(self.said(args + jobs, tree) == alone)

    def test_many_files_at_a_time_in_place_end_as_one_after_another(self):
        trees = {jobs: self.tree(f"tree-{jobs}") for jobs in ("1", "3", "15")}
        said = {jobs: self.said(["convert", "-i", "-r", "-v", "--json", "-j", jobs], tree,
                                "TREE") for jobs, tree in trees.items()}
        self.assertEqual(said["1"][0], 0, "the binary file is passed by, not a failure")
        self.assertIn(b"passed by: TREE/d1/050.bin: it looks binary, not text", said["1"][2])
        self.assertEqual(len(said["1"][1].splitlines()), 122, "a record a file")
        self.assertTrue(said["3"] == said["1"])
        self.assertTrue(said["15"] == said["1"])

        def contents(tree):
            return {str(p.relative_to(tree)): p.read_bytes()
                    for p in pathlib.Path(tree).rglob("*") if p.is_file()}
        self.assertEqual(contents(trees["3"]), contents(trees["1"]))
        self.assertEqual(contents(trees["15"]), contents(trees["1"]))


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
