"""The module's verdicts and texts are the tool's: on the corpus the tests
write (corpus.py), and, where it exists, on the accuracy benchmark's
corpus (--accuracy-corpus), every verdict and every twentieth file's text."""

import pathlib

import pytest

import vellora
from conftest import tool_conversion, tool_verdicts


def same_verdict(verdict, deep):
    """Whether the module's Verdict says what detect --deep --json says."""
    return (verdict.charset == deep["charset"]
            and verdict.runner_up == deep["runner_up"]
            and verdict.margin == (deep["margin"] or 0)
            and set(verdict.doubts) == set(deep["flags"])
            and verdict.sure == (not deep["flags"])
            and verdict.read == deep["read"])


def module_conversion(data):
    """decode()'s answer as convert --json's record would say it."""
    try:
        return "converted", vellora.decode(data).encode("utf-8"), None
    except vellora.Refused as refusal:
        return "refused", None, str(refusal)
    except UnicodeDecodeError as stop:
        return "failed", None, stop.reason


def check_files(tool, paths, texts_of, scratch):
    verdicts = tool_verdicts(tool, paths)
    wrong = []
    for path in paths:
        data = path.read_bytes()
        if not same_verdict(vellora.detect(data), verdicts[str(path)]):
            wrong.append(f"{path.name}: {vellora.detect(data)} but the tool: {verdicts[str(path)]}")
    for path in texts_of:
        record, text = tool_conversion(tool, path, scratch / "out")
        outcome, module_text, words = module_conversion(path.read_bytes())
        if (outcome, module_text, words) != (record["outcome"], text, record.get("error")):
            wrong.append(f"{path.name}: decode gave {outcome} {words!r}, the tool {record}")
    return wrong


def test_the_corpus_reads_as_the_tool_reads_it(tool, corpus_files, tmp_path):
    wrong = check_files(tool, corpus_files, corpus_files, tmp_path)
    assert not wrong, "\n".join(wrong)


def test_the_corpus_holds_every_kind_of_answer(corpus_files):
    """A corpus where every file converted would prove little of refusals."""
    outcomes, refusals = set(), set()
    for path in corpus_files:  # each file decoded once: its outcome and its exception's kind
        try:
            vellora.decode(path.read_bytes())
            outcomes.add("converted")
        except vellora.Refused as error:
            outcomes.add("refused")
            refusals.add(type(error))
        except UnicodeDecodeError as error:
            outcomes.add("failed")
            refusals.add(type(error))
    assert outcomes == {"converted", "refused", "failed"}
    assert {vellora.Refused, vellora.NotText, UnicodeDecodeError} <= refusals


def test_the_accuracy_corpus_reads_as_the_tool_reads_it(request, tool, tmp_path):
    root = request.config.getoption("--accuracy-corpus")
    if not root or not pathlib.Path(root).is_dir():
        pytest.skip("no accuracy corpus here (bench/accuracy/run.py writes build/accuracy/corpus)")
    paths = sorted(p for p in pathlib.Path(root).rglob("*") if p.is_file())
    # The tool is given the files a few thousand at a time: a command line has a bound.
    wrong = []
    for start in range(0, len(paths), 4000):
        part = paths[start:start + 4000]
        wrong += check_files(tool, part, part[::20], tmp_path)
    assert not wrong, f"{len(wrong)} differ:\n" + "\n".join(wrong[:30])
