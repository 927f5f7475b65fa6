"""vellora as a Python program uses it: the kinds of buffers it takes, what
each function answers and raises, open()'s stream, and the manual that
help() and an editor show."""

import ast
import doctest
import inspect
import io
import os
import pathlib
import pydoc
import threading

import pytest

import vellora


@pytest.fixture(scope="module")
def gbk(samples):
    return (samples / "gbk.txt").read_bytes()


@pytest.fixture(scope="module")
def text(samples):
    return (samples / "utf8.txt").read_text("utf-8")


@pytest.mark.parametrize("kind", [bytes, bytearray, memoryview,
                                  lambda b: memoryview(bytearray(b"xx" + b))[2:]])
def test_every_kind_of_buffer_gives_the_same_answers(kind, gbk, text):
    data = kind(gbk)
    assert vellora.detect(data) == vellora.detect(gbk)
    assert vellora.detect(data).charset == "GBK"
    assert vellora.decode(data) == text


@pytest.mark.parametrize("wrong", ["清晨", 12, None, [1, 2]])
def test_what_is_not_bytes_is_a_type_error(wrong):
    with pytest.raises(TypeError):
        vellora.detect(wrong)
    with pytest.raises(TypeError):
        vellora.decode(wrong)


def test_a_verdict_says_how_sure_it_is(gbk):
    sure = vellora.detect(gbk)
    assert (sure.sure, sure.reason, sure.doubts) == (True, None, ())
    assert sure.runner_up is not None and sure.margin > 0 and sure.read == len(gbk)
    close = vellora.detect(b"\xb0\xa1")
    assert not close.sure and "close" in close.doubts and close.reason
    long_ascii = vellora.detect(b"words " * 20000 + "清晨".encode("gbk"))
    assert long_ascii.charset == "ASCII" and long_ascii.doubts == ("ascii_only",)
    assert long_ascii.read == 65536
    assert vellora.detect(b"").charset == "EMPTY" and not vellora.detect(b"").sure


@pytest.mark.parametrize("data, kind, candidates", [
    (b"\xb0\xa1", vellora.Refused, ("EUC-KR", "UTF-16BE")),
    # 認越题节香 read the other way round is 越認题节香.
    ("認越题节香".encode("utf-16-le"), vellora.Refused, ("UTF-16LE", "UTF-16BE")),
    (bytes(range(256)) * 4, vellora.NotText, ()),
])
def test_a_refusal_is_a_value_error_naming_the_candidates(data, kind, candidates):
    with pytest.raises(kind) as refused:
        vellora.decode(data)
    assert isinstance(refused.value, ValueError)
    assert type(refused.value) is kind
    assert refused.value.candidates == candidates
    assert str(refused.value).startswith(("not converted", "looks binary"))
    for charset in candidates:
        assert isinstance(vellora.decode(data, from_=charset), str)


def test_an_undecodable_sequence_stops_at_its_offset(gbk, text):
    damaged = gbk[:100] + b"\xff" + gbk[101:]
    with pytest.raises(UnicodeDecodeError) as stop:
        vellora.decode(damaged)
    assert stop.value.start == 100 and stop.value.end > 100
    assert stop.value.encoding == "GBK"
    assert stop.value.object[stop.value.start] == 0xFF
    assert "at byte offset 100" in stop.value.reason
    # Cut short inside a sequence: the stop is at the sequence's start.
    whole = gbk.rstrip(b"\n")  # ends in a two-byte character
    with pytest.raises(UnicodeDecodeError) as cut:
        vellora.decode(whole[:-1], from_="GBK")
    assert cut.value.start == len(whole) - 2
    assert "ends inside a GBK sequence" in cut.value.reason


def test_from_takes_iconv_names_and_the_librarys(gbk, text):
    for name in ("GBK", "gbk", "CP936"):
        assert vellora.decode(gbk, from_=name) == text
    assert vellora.decode(text.encode("utf-16-le"), from_="UNICODE") == text
    with pytest.raises(LookupError):
        vellora.decode(gbk, from_="NO-SUCH-CHARSET")


@pytest.mark.files
def test_open_reads_the_text_as_decode_gives_it(samples, tmp_path, text):
    for name in ("gbk.txt", "utf16le-bom.txt", "utf8-bom.txt"):
        with vellora.open(samples / name) as stream:
            assert isinstance(stream, io.TextIOBase)
            assert stream.readline() == text.splitlines(keepends=True)[0]
            assert stream.read() == "".join(text.splitlines(keepends=True)[1:])
    # A file bigger than the judge's head, past an ASCII head, chunk by chunk.
    big = tmp_path / "big.txt"
    big.write_bytes(b"ascii line\n" * 10000 + text.encode("gbk") * 100)
    with vellora.open(str(big)) as stream:
        assert stream.read() == "ascii line\n" * 10000 + text * 100
    with vellora.open(big, newline="") as stream:
        assert stream.readline() == "ascii line\n"


@pytest.mark.files
def test_open_refuses_when_it_opens(tmp_path, gbk):
    close = tmp_path / "close.txt"
    close.write_bytes(b"\xb0\xa1")
    with pytest.raises(vellora.Refused):
        vellora.open(close)
    damaged = tmp_path / "damaged.txt"
    damaged.write_bytes(gbk[:100] + b"\xff" + gbk[101:])
    with pytest.raises(UnicodeDecodeError) as stop:
        vellora.open(damaged)
    assert stop.value.start == 100 and stop.value.object[100] == 0xFF
    with pytest.raises(FileNotFoundError):
        vellora.open(tmp_path / "none")
    closed = tmp_path / "closed.txt"
    closed.write_bytes(gbk)
    closed.chmod(0)
    if not os.access(closed, os.R_OK):  # a user; root reads it
        with pytest.raises(PermissionError):
            vellora.open(closed)
    with pytest.raises(ValueError):
        vellora.open(close, "w")


def test_threads_get_the_answers_one_thread_gets(samples):
    inputs = [p.read_bytes() for p in sorted(samples.iterdir())] * 20
    alone = [(vellora.detect(d), vellora.decode(d)) for d in inputs]
    results = [None] * 8

    def work(i):
        results[i] = [(vellora.detect(d), vellora.decode(d)) for d in inputs]

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r == alone for r in results)


def test_help_reads_as_a_manual():
    manual = pydoc.render_doc(vellora, renderer=pydoc.plaintext)
    for words in ("detect(data) -> Verdict", "decode(data, from_=None) -> str",
                  "open(path", "Refused", "UnicodeDecodeError", "GIL"):
        assert words in manual
    for name in vellora.__all__:
        assert inspect.getdoc(getattr(vellora, name)), f"{name} has no docstring"
    # Its examples answer what it shows.
    examples = doctest.testmod(vellora)
    assert examples.attempted > 0 and examples.failed == 0


def test_the_type_hints_are_the_functions_signatures():
    """The .pyi an editor reads names the parameters the module takes."""
    package = pathlib.Path(vellora.__file__).parent
    assert (package / "py.typed").exists()
    hints = ast.parse((package / "__init__.pyi").read_text())
    declared = {node.name: node for node in hints.body
                if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    for name in vellora.__all__:
        assert name in declared, f"{name} is not in the .pyi"
    for name in ("detect", "decode", "open"):
        hinted = declared[name].args
        names = [a.arg for a in hinted.args] + [a.arg for a in hinted.kwonlyargs]
        assert names == list(inspect.signature(getattr(vellora, name)).parameters), name


def test_nothing_is_written_to_standard_streams(capfd, samples, tmp_path):
    for path in sorted(samples.iterdir()):
        data = path.read_bytes()
        vellora.detect(data)
        vellora.decode(data)
    for data in (b"\xb0\xa1", bytes(range(256)), b"\xc7\xe5\xff"):
        with pytest.raises(ValueError):
            vellora.decode(data)
    assert capfd.readouterr() == ("", "")
