#!/usr/bin/env python3
"""The command line itself: help, the version, wrong command lines and
guesses at a mistyped option, options bundled, the manual page with its
examples and the bash completion.

Run as vellora_tool.py says.
"""
import gzip
import os
import pty
import shutil
import subprocess
import time

from vellora_tool import (COMMANDS, SAMPLES, BUILD_DIR, CMAKE, TOOL, vellora, crc16_x25,
                          TempDirTest, main)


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
                self.assertIn("  -h, --help ", run.text, args)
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
            (["--generate"], "--generate needs a value: man or bash"),
            (["detect", "--frob", "x"], "unknown option '--frob'"),
            (["detect", "-x", "x"], "unknown option '-x'"),
            (["detect", "--scores=yes", "x"], "--scores takes no value"),
            (["detect", "--json", "--brief", "x"], "one of --brief, --json and --scores"),
            (["detect", "--scores", "--json", "x"], "one of --brief, --json and --scores"),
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
            (["detect", "-j", "0", "x"], "--jobs: '0' is not a count from 1 to 1024"),
            (["convert", "-j", "1025", "x"], "--jobs: '1025' is not a count from 1 to 1024"),
            (["crc16", "--jobs=many", "x"], "--jobs: 'many' is not a number"),
            (["convert", "-i", "-o", "out", "x"], "--in-place or --output, not both"),
            (["convert", "--json", "x"], "--json goes with --in-place or --output"),
            (["convert", "--break-links", "x"], "--break-links goes with --in-place or --output"),
            (["detect", "--list", "x"], "--list takes no FILE"),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                self.assertFailed(vellora(*args), 2, words)
        # and each points to the help that tells the right one
        self.assertIn("Try 'vellora --help'.", vellora("frob").err)
        self.assertIn("Try 'vellora detect --help'.", vellora("detect", "--frob").err)

    def test_a_mistyped_command_or_long_option_gets_its_likely_meaning(self):
        cases = [
            # arguments, what is unknown, the guess or None where nothing is near enough
            (["detcet", "x"], "command", "detect"),
            (["conver", "x"], "command", "convert"),
            (["help", "crc"], "command", "crc16"),
            (["frob"], "command", None),
            (["convert", "--recursiv", "x"], "option", "--recursive"),
            (["convert", "--in-plcae", "x"], "option", "--in-place"),
            (["detect", "--jsno", "x"], "option", "--json"),
            (["detect", "--stri", "x"], "option", "--strict"),
            (["crc16", "--hlep"], "option", "--help"),
            (["--verison"], "option", "--version"),
            (["detect", "--frob", "x"], "option", None),
            (["convert", "--f", "x"], "option", None),  # the start of --from and of --follow
            (["convert", "--format", "x"], "option", None),  # three edits from --from: too far
        ]
        for args, what, guess in cases:
            with self.subTest(args=args):
                run = vellora(*args)
                self.assertFailed(run, 2, f"unknown {what}")
                if guess is None:
                    self.assertNotIn("did you mean", run.err)
                else:
                    self.assertIn(f"(did you mean {guess}?)", run.err)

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
        self.file("-n.txt", (SAMPLES / "gbk.txt").read_bytes())
        run = subprocess.run(TOOL + ["detect", "--", "-n.txt"], cwd=self.dir, capture_output=True,
                             timeout=300)
        self.assertEqual((run.returncode, run.stdout), (0, b"GBK 1 -n.txt\n"), "-- ends options")

    def test_the_scrambler_reads_a_terminal_to_its_end(self):
        for command in ("encode", "decode"):
            with self.subTest(command=command):
                parent, child = pty.openpty()
                try:
                    os.write(parent, b"typed\n\x04")  # a line, then end of input (^D)
                    with os.fdopen(os.dup(child), "rb") as terminal:
                        run = vellora(command, stdin=terminal)
                finally:
                    os.close(parent)
                    os.close(child)
                self.assertEqual((run.status, run.err), (0, ""))
                self.assertEqual(run.out, vellora(command, stdin=b"typed\n").out)

    def test_a_message_comes_out_whole_however_long_it_is(self):
        missing = [str(self.dir / "missing" / ("d" * n)) for n in range(400, 600)]
        run = vellora("detect", *missing)
        self.assertEqual(run.status, 1)
        self.assertEqual(run.err.splitlines(),
                         [f"vellora detect: cannot read {path}: No such file or directory"
                          for path in missing])


class FullOutputTest(TempDirTest):
    def test_output_that_cannot_be_written_fails_every_command(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        gbk = str(SAMPLES / "gbk.txt")
        saved = str(self.dir / "saved.crc")
        self.assertEqual(vellora("save", saved, stdin=b"a payload").status, 0)
        many = [self.file(f"many/{i:02d}.txt", (SAMPLES / "gbk.txt").read_bytes())
                for i in range(20)]
        cases = [
            ["detect", gbk],
            ["detect", self.file("empty.txt", b"")],  # its note flushes its line first
            ["detect", "--deep", "--json", gbk],
            ["convert", gbk],
            # With -j the text of files behind the first waits, and goes out after.
            ["convert", "-j", "4"] + many,
            ["crc16", gbk],
            ["encode", gbk],
            ["decode", gbk],
            ["save", "-"],
            ["load", saved],
            ["check", saved],
            ["help", "detect"],
            ["detect", "--help"],
            ["--help"],
            ["--version"],
            ["--generate", "man"],
        ]
        for args in cases:
            with self.subTest(args=args):
                with open("/dev/full", "wb") as full:
                    done = subprocess.run(TOOL + args, input=b"a payload", stdout=full,
                                          stderr=subprocess.PIPE, timeout=300)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(b"cannot write standard output", done.stderr)
                self.assertNotIn(b"Success", done.stderr)

    def test_text_that_waited_behind_a_slow_input_and_cannot_be_written_fails(self):
        # Standard input gives nothing until it ends; meanwhile the files after
        # it are converted, their text kept until it is their turn.
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        many = [self.file(f"many/{i:02d}.txt", (SAMPLES / "gbk.txt").read_bytes())
                for i in range(8)]
        with open("/dev/full", "wb") as full:
            tool = subprocess.Popen(TOOL + ["convert", "-j", "4", "-"] + many,
                                    stdin=subprocess.PIPE, stdout=full, stderr=subprocess.PIPE)
            time.sleep(0.5)  # lets the files after it be done first; the answer is the same
            _, err = tool.communicate(b"", timeout=300)
        self.assertEqual(tool.returncode, 1, err)
        self.assertIn(b"cannot write standard output", err)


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
        # Gzipped, as Debian keeps manual pages.
        page = prefix / "share" / "man" / "man1" / "vellora.1.gz"
        self.assertEqual(gzip.decompress(page.read_bytes()), vellora("--generate", "man").out)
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
            statuses, _, examples = statuses.partition("\nExamples:\n")
            self.examples_are_in_the_manual(command, examples, manual)
            for line in options.splitlines():
                if line.startswith("  -"):
                    label = line.split("  ")[1].strip()
                    self.assertIn(label, manual, f"{command}: {label}")
            for line in statuses.splitlines():
                meaning = " ".join(line.split()[1:4])
                self.assertIn(meaning, manual, f"{command}: exit status {line}")

    def examples_are_in_the_manual(self, command, help_examples, manual):
        if command in ("detect", "convert", "crc16"):
            self.assertNotEqual(help_examples, "", f"{command} shows examples")
        section = manual.split(" EXAMPLES ")[1].split(" SEE ALSO ")[0]
        lines = help_examples.splitlines()
        for line, meaning in zip(lines[0::2], lines[1::2]):
            self.assertIn(line.strip(), section)
            self.assertIn(" ".join(meaning.split()[:4]), section)

    def complete(self, *words, path=None):
        script = self.file("completion", vellora("--generate", "bash").out)
        words_text = " ".join("'" + w.replace("'", "'\\''") + "'" for w in words)
        program = (f"source {script}; COMP_WORDS=({words_text}); COMP_CWORD={len(words) - 1}; "
                   "_vellora; printf '%s\\n' \"${COMPREPLY[@]}\"")
        env = dict(os.environ, PATH=path) if path is not None else None
        done = subprocess.run([shutil.which("bash"), "--norc", "-c", program], capture_output=True, timeout=60,
                              env=env)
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
            (["vellora", "load", "x", "--le"], ["--length"]),
            (["vellora", "crc16", "--he"], ["--help"]),
            (["vellora", "detect", str(self.dir / "sam")],
             [str(self.dir / "sample-a.txt"), str(self.dir / "sample-b.txt")]),
            (["vellora", "convert", "-o", str(self.dir / "sample-a")],
             [str(self.dir / "sample-a.txt")]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(*words), expected)

    def test_bash_completion_offers_the_encodings_iconv_knows(self):
        listed = subprocess.run(["iconv", "-l"], capture_output=True, timeout=60).stdout.decode()
        known = {name.strip().rstrip("/") for name in listed.replace(",", "\n").split()}
        self.assertIn("UTF-16", known)
        for words, start in ((["vellora", "convert", "--from", "UTF-16"], "UTF-16"),
                             (["vellora", "convert", "--to", "=", "G"], "G")):
            with self.subTest(words=words):
                self.assertEqual(set(self.complete(*words)),
                                 {name for name in known if name.startswith(start)})
        # Where iconv cannot list them, the tool's own names.
        tools = self.dir / "bin"
        tools.mkdir()
        for tool in ("tr", "sed", "sort"):
            os.symlink(shutil.which(tool), tools / tool)
        self.assertEqual(self.complete("vellora", "convert", "-f", "UTF-16", path=str(tools)),
                         ["UTF-16BE", "UTF-16LE"])


if __name__ == "__main__":
    main()
