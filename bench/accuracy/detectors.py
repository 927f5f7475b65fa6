"""The detectors, each run as a user would run it: one command over many
files (a thousand at a time, as xargs would pass them), its output read back
into one charset name a file.

A detector is (label, run), where run(paths) returns ({path: name}, Time,
{path: details}): name is None where the detector gave no answer, Time is
the wall time of its calls and the processor time they took (user and
system, of the processes it started: one thread's work, whatever the
machine's other load), and details are what else it said of a file
(vellora: its runner-up, margin and flags, where its JSON has them; the peers
say nothing). vellora runs with -j 1, on one thread as the peers do. The Debian peers are called by their full paths, so that
another copy on PATH (a pip install, say) is not the one measured.
"""

import collections
import ctypes
import ctypes.util
import json
import os
import pathlib
import re
import resource
import subprocess
import time

BATCH = 1000

Time = collections.namedtuple("Time", "wall cpu")


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime

# The library's own names in the tool's plain output, as charsets.
VELLORA_PLAIN = {
    "GBK": "GBK",
    "UNICODE": "UTF-16LE",
    "UTF8": "UTF-8",
    "BIG5": "BIG5",
    "UNICODE_BE": "UTF-16BE",
}


def batches(paths):
    for start in range(0, len(paths), BATCH):
        yield paths[start:start + BATCH]


def run_batched(command, paths, parse):
    """Runs command + batch for every batch; parse(batch, stdout) gives the
    answers of one call. A nonzero exit is not an error here: several peers
    exit 1 when one file had no answer. Returns a detector's three results,
    with no details."""
    answers, wall, cpu = {}, 0.0, 0.0
    for batch in batches(paths):
        start, start_cpu = time.perf_counter(), children_cpu()
        done = subprocess.run(command + batch, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL, check=False)
        wall += time.perf_counter() - start
        cpu += children_cpu() - start_cpu
        answers.update(parse(batch, done.stdout.decode("utf-8", "replace")))
    return answers, Time(wall, cpu), {}


def prefixed(batch, output, answer):
    """Lines of "PATH: ANSWER" (a single file's line may have no prefix);
    answer(rest) picks the charset out of the rest of the line."""
    found = {}
    for line in output.splitlines():
        path, sep, rest = line.partition(": ")
        if sep and path in batch:
            found[path] = answer(rest.strip())
        elif len(batch) == 1:
            found[batch[0]] = answer(line.strip())
    return found


# --- vellora ---------------------------------------------------------------

def vellora_has_json(tool, deep=False):
    """Does this build of the tool have --json (and --deep)? Asked on a tiny
    file of its own, beside the tool."""
    probe = pathlib.Path(tool).with_name("accuracy-probe.txt")
    probe.write_bytes(b"probe\n")
    command = [tool, "detect", "--json"] + (["--deep"] if deep else []) + [str(probe)]
    done = subprocess.run(command, capture_output=True, check=False)
    probe.unlink()
    if done.returncode != 0:
        return False
    try:
        record = json.loads(done.stdout.decode().splitlines()[0])
    except (ValueError, IndexError):
        return False
    return "charset" in record and (not deep or "deep" in record)


DETAILS = ("runner_up", "margin", "how", "flags")


def vellora(tool, deep=False):
    if vellora_has_json(tool, deep):
        def run(paths):
            details = {}

            def parse(batch, output):
                found = {}
                for line in output.splitlines():
                    record = json.loads(line)
                    answer = record["deep"] if deep else record
                    found[record["path"]] = answer["charset"]
                    details[record["path"]] = {k: answer[k] for k in DETAILS if k in answer}
                return found
            answers, seconds, _ = run_batched(command, paths, parse)
            return answers, seconds, details
        command = [tool, "detect", "-j", "1", "--json"] + (["--deep"] if deep else [])
        return run
    if deep:
        return None  # not in this build yet

    def parse_plain(batch, output):
        found = {}
        for line in output.splitlines():
            name, _code, path = line.split(" ", 2)
            found[path] = VELLORA_PLAIN.get(name)
        return found
    return lambda paths: run_batched([tool, "detect", "-j", "1"], paths, parse_plain)


# --- the Debian peers ------------------------------------------------------

def uchardet(paths):
    return run_batched(["/usr/bin/uchardet"], paths, lambda b, o: prefixed(b, o, lambda r: r))


def enca_name(answer):
    """enca's own names (-e) carry the byte order as a surface: "UCS-2/LF/21"
    is UCS-2 with its bytes swapped in pairs, little-endian; without "21" it
    is big-endian. Other surfaces (line ends) do not change the decoding."""
    name, *surfaces = answer.split("/")
    if name in ("UCS-2", "UTF-16"):
        return "UTF-16LE" if "21" in surfaces else "UTF-16BE"
    return name


# enca needs the text's language, as its user knows it. The languages it
# knows (enca --list languages) by their codes; for the rest (Japanese,
# Korean, the Western, Greek, Hebrew, Arabic, Thai, Vietnamese and Turkish
# texts) there is only "none", where it names multibyte encodings alone.
ENCA_LANGUAGES = frozenset({"be", "bg", "cs", "et", "hr", "hu", "lt", "lv", "pl", "ru", "sk",
                            "sl", "uk", "zh"})


def enca_language(lang):
    return lang if lang in ENCA_LANGUAGES else "none"


def enca(languages):
    """enca, called with each file's language (languages: {path: code}), one
    call a language and batch."""
    def run(paths):
        by_language = {}
        for path in paths:
            by_language.setdefault(enca_language(languages[path]), []).append(path)
        answers, wall, cpu = {}, 0.0, 0.0
        for language, mine in sorted(by_language.items()):
            found, spent, _ = run_batched(["/usr/bin/enca", "-L", language, "-e"], mine,
                                          lambda b, o: prefixed(b, o, enca_name))
            answers.update(found)
            wall, cpu = wall + spent.wall, cpu + spent.cpu
        return answers, Time(wall, cpu), {}
    return run


def chardetect(paths):
    def answer(rest):
        return None if rest == "no result" else rest.split(" with confidence ")[0]
    return run_batched(["/usr/bin/chardetect"], paths, lambda b, o: prefixed(b, o, answer))


def normalizer(paths):
    def parse(batch, output):
        found = {}
        if output.strip():
            records = json.loads(output)
            for record in records if isinstance(records, list) else [records]:
                found[record["path"]] = record["encoding"]
        return found
    return run_batched(["/usr/bin/normalizer"], paths, parse)


def file_i(paths):
    def answer(rest):
        match = re.search(r"charset=(\S+)", rest)
        return match.group(1) if match else None
    return run_batched(["/usr/bin/file", "-i"], paths, lambda b, o: prefixed(b, o, answer))


# --- ICU's detector, which no Debian command offers ------------------------

def icu():
    """ICU's charset detector (ucsdet) through ctypes, given each whole file.
    uconv converts but does not detect, so the library is called directly, in
    this process: its time has no process start in it."""
    name = ctypes.util.find_library("icui18n")  # e.g. libicui18n.so.72
    if name is None or ".so." not in name:
        return None
    lib = ctypes.CDLL(name)
    version = name.rsplit(".so.", 1)[1].split(".")[0]  # ICU suffixes its symbols with it

    def function(base, result, *args):
        f = getattr(lib, f"{base}_{version}")
        f.restype, f.argtypes = result, list(args)
        return f
    status_p = ctypes.POINTER(ctypes.c_int)
    open_ = function("ucsdet_open", ctypes.c_void_p, status_p)
    set_text = function("ucsdet_setText", None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32,
                        status_p)
    detect = function("ucsdet_detect", ctypes.c_void_p, ctypes.c_void_p, status_p)
    get_name = function("ucsdet_getName", ctypes.c_char_p, ctypes.c_void_p, status_p)
    close = function("ucsdet_close", None, ctypes.c_void_p)

    def run(paths):
        answers = {}
        status = ctypes.c_int(0)
        start, start_cpu = time.perf_counter(), time.process_time()
        detector = open_(ctypes.byref(status))
        for path in paths:
            with open(path, "rb") as f:
                data = f.read()
            status.value = 0
            set_text(detector, data, len(data), ctypes.byref(status))
            match = detect(detector, ctypes.byref(status))
            answers[path] = get_name(match, ctypes.byref(status)).decode() if match else None
        close(detector)
        return answers, Time(time.perf_counter() - start, time.process_time() - start_cpu), {}
    return run


LABELS = ("vellora", "vellora --deep", "uchardet", "enca", "chardetect", "normalizer", "file -i",
          "ICU")


def all_detectors(tool, languages):
    """(label, run) for every detector installed here; a missing one is
    listed with run None, so that the report can say so. languages: each
    path's language code, for the detectors that ask for it."""
    found = [
        ("vellora", vellora(tool)),
        ("vellora --deep", vellora(tool, deep=True)),
        ("uchardet", uchardet),
        ("enca", enca(languages)),
        ("chardetect", chardetect),
        ("normalizer", normalizer),
        ("file -i", file_i),
        ("ICU", icu()),
    ]
    assert tuple(label for label, _ in found) == LABELS
    commands = {"uchardet": "/usr/bin/uchardet", "enca": "/usr/bin/enca",
                "chardetect": "/usr/bin/chardetect", "normalizer": "/usr/bin/normalizer",
                "file -i": "/usr/bin/file"}
    return [(label, run if label not in commands or os.access(commands[label], os.X_OK) else None)
            for label, run in found]
