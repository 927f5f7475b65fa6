"""What the tests of the vellora module share: the built tool, the samples
and the corpus they write (corpus.py). CTest passes --tool and --samples,
and the module is found on PYTHONPATH (the build tree's tools/python)."""

import json
import pathlib
import subprocess

import pytest

import corpus


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "files: reads or writes files; also run as a user without root")


def pytest_addoption(parser):
    parser.addoption("--tool", required=True, help="the built vellora tool")
    parser.addoption("--samples", required=True, help="the repository's samples/")
    parser.addoption("--accuracy-corpus", default="",
                     help="the accuracy benchmark's corpus, checked too where it exists")


@pytest.fixture(scope="session")
def tool(request):
    return request.config.getoption("--tool")


@pytest.fixture(scope="session")
def samples(request):
    return pathlib.Path(request.config.getoption("--samples"))


@pytest.fixture(scope="session")
def corpus_files(samples, tmp_path_factory):
    return corpus.write(samples, tmp_path_factory.mktemp("corpus"))


def tool_verdicts(tool, paths):
    """vellora detect --deep --json's deep answer of each path, by path."""
    run = subprocess.run([tool, "detect", "--deep", "--json", "--", *map(str, paths)],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    records = [json.loads(line) for line in run.stdout.decode().splitlines()]
    return {r["path"]: r["deep"] for r in records}


def tool_conversion(tool, path, out):
    """vellora convert's JSON record of path, and its text (None where it failed)."""
    if out.exists():
        out.unlink()
    run = subprocess.run([tool, "convert", "--json", "-o", str(out), "--", str(path)],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    record = json.loads(run.stdout.decode().splitlines()[-1])
    text = out.read_bytes() if record["outcome"] == "converted" else None
    return record, text
