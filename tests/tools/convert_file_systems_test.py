#!/usr/bin/env python3
"""vellora convert --in-place (and the library's save, through vellora save)
on the file systems users keep their text on, each mounted by the test
itself: tmpfs, ext4 in a loop-mounted image, vfat through FUSE (fusefat over
an image made with mkfs.vfat), bindfs and overlayfs. What is written is what
was read; the new file is nobody else's to read until it has the old one's
mode; the special bits, an ACL the folder would give, append-only and
immutable folders.

Mounting needs root (and /dev/fuse for the FUSE ones): where this process
may not mount, a case is skipped saying why. The conversions themselves
also run as a user (uid 65534) where the file system lets one in.

Run as vellora_tool.py says.
"""
import contextlib
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from vellora_tool import DEEP, TOOL, vellora, texts, roff_header, main

NOBODY = 65534
FILE_SYSTEMS = ["tmpfs", "ext4", "vfat", "bindfs", "overlay"]
# Those a user other than the one who mounted it may write to.
SHARED = ["tmpfs", "ext4", "bindfs", "overlay"]


def _run(*command):
    done = subprocess.run(command, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise unittest.SkipTest(f"{command[0]} failed here: {(done.stderr or done.stdout).strip()}")


def _need(program, package):
    if shutil.which(program) is None:
        raise unittest.SkipTest(f"{program} ({package}) is not installed")


def _place(root, files, owner):
    for name, data in (files or {}).items():
        path = pathlib.Path(root, name)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        if owner is not None:
            os.chown(path, owner, owner)
            os.chown(path.parent, owner, owner)


@contextlib.contextmanager
def mounted(kind, files=None, mode=0o755, owner=None):
    """A fresh file system of that kind, its root of that mode, holding the
    files given (name: bytes) from the start, with that owner (a uid) where
    one is given: on overlayfs they are in the lower layer, as files that
    were there before the overlay was."""
    if os.geteuid() != 0:
        raise unittest.SkipTest(f"only root may mount {kind} (this is uid {os.geteuid()})")
    if kind in ("vfat", "bindfs") and not os.path.exists("/dev/fuse"):
        raise unittest.SkipTest("no /dev/fuse here")
    scratch = tempfile.mkdtemp(prefix=f"vellora-{kind}-")
    os.chmod(scratch, 0o755)
    root = os.path.join(scratch, "mnt")
    os.mkdir(root)
    unmount = ["umount", root]
    source = None
    try:
        if kind == "tmpfs":
            _run("mount", "-t", "tmpfs", "-o", "size=96m", "tmpfs", root)
        elif kind == "ext4":
            _need("mkfs.ext4", "e2fsprogs")
            image = os.path.join(scratch, "ext4.img")
            with open(image, "wb") as blank:
                blank.truncate(96 << 20)
            _run("mkfs.ext4", "-q", "-F", image)
            _run("mount", "-o", "loop", image, root)
            shutil.rmtree(os.path.join(root, "lost+found"), ignore_errors=True)
        elif kind == "vfat":
            _need("mkfs.vfat", "dosfstools")
            _need("fusefat", "fusefat")
            image = os.path.join(scratch, "vfat.img")
            with open(image, "wb") as blank:
                blank.truncate(96 << 20)
            _run("mkfs.vfat", image)
            _run("fusefat", "-o", "rw+", image, root)
            unmount = ["fusermount3", "-u", root]
        elif kind == "bindfs":
            _need("bindfs", "bindfs")
            source = os.path.join(scratch, "source")
            os.mkdir(source)
            _run("bindfs", "-o", "allow_other", source, root)
            unmount = ["fusermount3", "-u", root]
        elif kind == "overlay":
            layers = {name: os.path.join(scratch, name) for name in ("lower", "upper", "work")}
            for folder in layers.values():
                os.mkdir(folder)
            source = layers["lower"]
            _place(source, files, owner)
            for folder in layers.values():
                os.chmod(folder, mode)
            options = "lowerdir={lower},upperdir={upper},workdir={work}".format(**layers)
            _run("mount", "-t", "overlay", "-o", options, "overlay", root)
        if kind != "overlay":
            with contextlib.suppress(OSError):  # vfat has no modes to set
                os.chmod(root, mode)
            _place(root, files, owner)
        yield root
    finally:
        if os.path.ismount(root):
            if subprocess.run(unmount, capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", root], capture_output=True)
        shutil.rmtree(scratch, ignore_errors=True)


def leftovers(root):
    return [str(p) for p in pathlib.Path(root).rglob(".vellora-*")]


class FileSystemTest(unittest.TestCase):
    def each(self, kinds, body, **mount):
        """body(kind, root), in a subtest for each file system, mounted."""
        for kind in kinds:
            with self.subTest(file_system=kind):
                try:
                    with mounted(kind, **mount) as root:
                        body(kind, root)
                except unittest.SkipTest as skipped:
                    print(f"skipped on {kind}: {skipped}", flush=True)


class WhatIsWrittenTest(FileSystemTest):
    def test_every_file_system_gets_the_text_that_was_read(self):
        # An ASCII head longer than the first read, then GBK: the head is
        # what was read, not read back from the file (on fusefat a read
        # after the file was opened for writing gave NULs). On overlayfs the
        # files lie in the lower layer: the first run converts them, and the
        # one already UTF-8 is not even copied up.
        simplified, _, _ = texts()
        head = roff_header(DEEP + 5000)
        files = {
            "book.txt": head + simplified.encode("gbk") * 40,
            "sub/note.txt": simplified.encode("gbk"),
            "sub/done.txt": simplified.encode("utf-8"),
        }
        expected = {
            "book.txt": head + (simplified * 40).encode(),
            "sub/note.txt": simplified.encode(),
            "sub/done.txt": simplified.encode(),
        }
        for who in (None, NOBODY):
            kinds = FILE_SYSTEMS if who is None else SHARED
            def body(kind, root):
                with self.subTest(user=who):
                    done_before = os.stat(os.path.join(root, "sub/done.txt"))
                    run = vellora("convert", "-i", "-r", root, user=who)
                    self.assertEqual(run.status, 0, run.err)
                    for name, text in expected.items():
                        self.assertEqual(pathlib.Path(root, name).read_bytes(), text, name)
                    done_after = os.stat(os.path.join(root, "sub/done.txt"))
                    self.assertEqual(done_after.st_ino, done_before.st_ino, "left as it is")
                    self.assertEqual(leftovers(root), [])
                    if kind == "overlay":
                        upper = pathlib.Path(root).parent / "upper"
                        self.assertFalse((upper / "sub/done.txt").exists(),
                                         "a file left as it is was not copied up")
            self.each(kinds, body, files=files, mode=0o777, owner=who)


class NothingExposedTest(FileSystemTest):
    def test_the_new_file_is_its_owners_alone_until_its_text_is_whole(self):
        # Where the new file has a name while it is written (FUSE: no
        # O_TMPFILE), another user who opened it would keep reading it: it
        # may have more than its owner's rights only once its text is whole.
        simplified, _, _ = texts()
        data = simplified.encode("gbk") * 6000
        size = len(simplified.encode()) * 6000
        def body(kind, root):
            path = pathlib.Path(root, "private.txt")
            path.write_bytes(data)
            with contextlib.suppress(OSError):  # vfat has no modes to set
                os.chmod(path, 0o640)
            seen = []
            done = threading.Event()

            def watch():
                while not done.is_set():
                    for entry in os.scandir(root):
                        if entry.name.startswith(".vellora-"):
                            with contextlib.suppress(OSError):
                                facts = entry.stat()
                                seen.append((facts.st_mode & 0o777, facts.st_size))
            watcher = threading.Thread(target=watch)
            watcher.start()
            try:
                run = vellora("convert", "-i", str(path))
            finally:
                done.set()
                watcher.join()
            self.assertEqual(run.status, 0, run.err)
            self.assertEqual(len(path.read_bytes()), size)
            opened = [(oct(mode), at) for mode, at in seen if mode & 0o077 and at != size]
            self.assertEqual(opened, [], "open to others while it was written")
            if kind == "bindfs":
                self.assertTrue(seen, "the new file had a name while it was written")
                self.assertEqual(os.stat(path).st_mode & 0o777, 0o640)
        self.each(["bindfs", "vfat", "tmpfs"], body)

    def test_the_folders_default_acl_lets_in_nobody_the_old_file_kept_out(self):
        _need("setfacl", "acl")
        simplified, _, _ = texts()
        def body(kind, root):
            _run("setfacl", "-d", "-m", f"u:{NOBODY}:rw", root)
            for command, data in ((["convert", "-i"], simplified.encode("gbk")),
                                  (["save"], None)):
                with self.subTest(command=command[0]):
                    path = os.path.join(root, f"private-{command[0]}")
                    pathlib.Path(path).write_bytes(b"old")
                    _run("setfacl", "-b", path)
                    os.chmod(path, 0o600)
                    if data is not None:
                        pathlib.Path(path).write_bytes(data)
                    run = vellora(*command, path, stdin=b"payload")
                    self.assertEqual(run.status, 0, run.err)
                    self.assertNotIn("system.posix_acl_access", os.listxattr(path))
                    self.assertEqual(os.stat(path).st_mode & 0o7777, 0o600)
                    reader = vellora("crc16", path, user=NOBODY)
                    self.assertEqual(reader.status, 1, "nobody may read it, as before")
                    self.assertIn("Permission denied", reader.err)
        self.each(["ext4", "tmpfs"], body)

    def test_the_owner_keeps_set_user_id_and_set_group_id(self):
        # Set after the last write: a write by a process that may not keep
        # them clears them. Converted, and saved, by the file's owner.
        simplified, _, _ = texts()
        def body(kind, root):
            for mode in (0o4755, 0o2750, 0o6711):
                for command, data in ((["convert", "-i"], simplified.encode("gbk")),
                                      (["save"], b"old")):
                    with self.subTest(mode=oct(mode), command=command[0]):
                        path = os.path.join(root, f"tool-{command[0]}-{mode:o}")
                        pathlib.Path(path).write_bytes(data)
                        os.chown(path, NOBODY, NOBODY)
                        os.chmod(path, mode)
                        run = vellora(*command, path, stdin=b"payload", user=NOBODY)
                        self.assertEqual(run.status, 0, run.err)
                        self.assertEqual(oct(os.stat(path).st_mode & 0o7777), oct(mode))
                        self.assertNotEqual(pathlib.Path(path).read_bytes(), data)
        self.each(["tmpfs", "ext4"], body, mode=0o777)


class NothingLeftTest(FileSystemTest):
    def test_a_kill_leaves_at_most_one_hidden_file_a_job_and_the_next_run_takes_them(self):
        # Where new files have names while they are written (FUSE), a
        # SIGKILL leaves the one each job had in hand, no more; the next run
        # removes them, and its walk never takes them for the tree's files.
        simplified, _, _ = texts()
        data = simplified.encode("gbk") * 3000
        files = {f"{i:02d}.txt": data for i in range(40)}

        def body(kind, root):
            tool = subprocess.Popen(TOOL + ["convert", "-i", "-j", "4", "-r", root],
                                    stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 60
            while not leftovers(root) and tool.poll() is None:
                self.assertLess(time.monotonic(), deadline, "no new file was ever seen")
            time.sleep(0.05)
            self.assertIsNone(tool.poll(), "killed part way")
            tool.send_signal(signal.SIGKILL)
            tool.wait()
            left = leftovers(root)
            self.assertLessEqual(len(left), 4, left)
            run = vellora("convert", "-i", "--json", "-r", root)
            self.assertEqual(run.status, 0, run.err)
            self.assertEqual(len(run.records), 40)
            self.assertEqual(leftovers(root), [])
            for name in files:
                self.assertEqual(pathlib.Path(root, name).read_bytes(), (simplified * 3000).encode())
        self.each(["bindfs"], body, files=files)

    def test_append_only_and_immutable_folders_are_refused_before_anything_is_made(self):
        _need("chattr", "e2fsprogs")
        simplified, _, _ = texts()
        data = simplified.encode("gbk")
        def body(kind, root):
            for flag, where in (("+a", "folder"), ("+i", "folder"), ("+a", "file"),
                                ("+i", "file")):
                with self.subTest(flag=flag, where=where):
                    folder = os.path.join(root, f"{flag[1]}-{where}")
                    os.mkdir(folder)
                    path = os.path.join(folder, "a.txt")
                    pathlib.Path(path).write_bytes(data)
                    _run("chattr", flag, folder if where == "folder" else path)
                    try:
                        for command in (["convert", "-i"], ["save"]):
                            run = vellora(*command, path, stdin=b"payload")
                            self.assertEqual(run.status, 1, run.err)
                            self.assertIn("append-only or immutable", run.err)
                            self.assertEqual(os.listdir(folder), ["a.txt"], "nothing made")
                            self.assertEqual(pathlib.Path(path).read_bytes(), data)
                    finally:
                        _run("chattr", "-a", "-i", folder, path)
            # A folder past PATH_MAX from where the run starts: why it could
            # not be replaced is still said, looked at from the folder held
            # open, not from a path too long to open.
            fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
            parts = [root]
            try:
                for level in range(22):
                    name = f"{level:02d}" + "d" * 198
                    os.mkdir(name, dir_fd=fd)
                    deeper = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                    os.close(fd)
                    fd = deeper
                    parts.append(name)
                file_fd = os.open("a.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
                os.write(file_fd, data)
                os.close(file_fd)
                path = os.path.join(*parts, "a.txt")
                self.assertGreater(len(path), 4096)
                def in_deepest():
                    os.fchdir(fd)
                def chattr(flag):
                    done = subprocess.run(["chattr", flag, "."], preexec_fn=in_deepest,
                                          capture_output=True, text=True, timeout=60)
                    if done.returncode != 0:
                        raise unittest.SkipTest(f"chattr failed here: {done.stderr.strip()}")
                chattr("+a")
                try:
                    run = vellora("convert", "-i", path)
                    self.assertEqual(run.status, 1, run.err)
                    self.assertIn("its folder is append-only or immutable", run.err)
                    self.assertEqual(sorted(os.listdir(fd)), ["a.txt"], "nothing made")
                finally:
                    chattr("-a")
            finally:
                os.close(fd)
        self.each(["ext4"], body)


if __name__ == "__main__":
    main()
