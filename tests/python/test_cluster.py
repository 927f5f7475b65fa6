"""The cluster example (tools/python/examples/convert_tree.py) on a local
Dask cluster of two worker processes, over a tree of some three thousand
files (the corpus of corpus.py in twenty folders, and a file and a folder
closed to all but root): every output and every refusal is what `vellora
convert -r --in-place` makes of the same tree, a worker killed part way
leaves nothing half-written, and a file that cannot be written is one
failure, not the run's end."""

import json
import os
import pathlib
import signal
import subprocess
import threading
import time

import pytest

distributed = pytest.importorskip("distributed")

import convert_tree  # noqa: E402 - after the skip: it needs Dask's client only to run
import corpus  # noqa: E402

FOLDERS = 20
pytestmark = pytest.mark.files


def write_tree(root, samples):
    """The corpus in FOLDERS folders, and in the first a file and a folder
    that only root may read: a user gets a failure for each, root their
    text."""
    files = corpus.variants(samples)
    for folder in range(FOLDERS):
        for name, data in files:
            path = root / f"part-{folder:02}" / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
    gbk = (samples / "gbk.txt").read_bytes()
    closed = root / "part-00" / "closed"
    closed.mkdir()
    (closed / "inside.txt").write_bytes(gbk)
    (root / "part-00" / "closed.txt").write_bytes(gbk)
    for path in (closed, root / "part-00" / "closed.txt"):
        path.chmod(0)


@pytest.fixture(scope="module")
def tree(samples, tmp_path_factory):
    root = tmp_path_factory.mktemp("tree")
    write_tree(root, samples)
    return root


@pytest.fixture(scope="module")
def tool_made(tool, samples, tmp_path_factory):
    """What the tool makes of the tree: each file's record and text."""
    copy = tmp_path_factory.mktemp("tool") / "tree"
    copy.mkdir()
    write_tree(copy, samples)  # a user could not copy what it may not read
    run = subprocess.run([tool, "convert", "-r", "--in-place", "--json", str(copy)],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    made = {}
    for line in run.stdout.decode().splitlines():
        record = json.loads(line)
        relative = pathlib.Path(record["path"]).relative_to(copy)
        outcome = "converted" if record["outcome"] == "unchanged" else record["outcome"]
        text = (copy / relative).read_bytes() if outcome == "converted" else None
        made[relative] = (outcome, record.get("error"), text)
    return made


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as c:
            yield c


def cluster_made(records, tree, dest):
    made = {}
    for record in records:
        relative = pathlib.Path(record["path"]).relative_to(tree)
        out = dest / relative
        made[relative] = (record["outcome"], record.get("error"),
                          out.read_bytes() if out.exists() else None)
    return made


def leftovers(dest):
    return sorted(p for p in dest.rglob("*") if p.name.startswith(convert_tree.TEMPORARY))


def test_the_cluster_converts_as_the_tool_does(client, tree, tool_made, tmp_path):
    dest = tmp_path / "out"
    records = convert_tree.convert_tree(client, tree, dest)
    made = cluster_made(records, tree, dest)
    assert len(made) > 2500
    assert made.keys() == tool_made.keys()
    differ = [str(k) for k in made if made[k] != tool_made[k]]
    assert not differ, f"{len(differ)} differ from the tool: {differ[:20]}"
    assert {outcome for outcome, _, _ in made.values()} == {"converted", "refused", "failed",
                                                            "passed_by"}
    assert not leftovers(dest)


def test_a_worker_killed_part_way_leaves_nothing_half_written(client, tree, tool_made,
                                                              tmp_path):
    dest = tmp_path / "out"
    result = {}

    def run():
        result["records"] = convert_tree.convert_tree(client, tree, dest, batch=4)

    runner = threading.Thread(target=run)
    runner.start()
    # Once the work is under way, one worker's process is killed outright.
    deadline = time.monotonic() + 120
    while sum(1 for _ in dest.rglob("*.txt")) < 300 and time.monotonic() < deadline:
        time.sleep(0.01)
    pids = client.run(os.getpid)
    victim = sorted(pids.values())[0]
    os.kill(victim, signal.SIGKILL)
    done_at_kill = sum(1 for p in dest.rglob("*") if p.is_file())
    runner.join(timeout=300)
    converted = sum(1 for outcome, _, _ in tool_made.values() if outcome == "converted")
    assert done_at_kill < converted * 0.9, "the kill came when the work was all but done"
    assert not runner.is_alive(), "the run did not end after a worker was killed"
    # The nanny started a new worker in its place; every file was done.
    assert victim not in client.run(os.getpid).values()
    made = cluster_made(result["records"], tree, dest)
    differ = [str(k) for k in made if made[k] != tool_made[k]]
    assert made.keys() == tool_made.keys() and not differ, differ[:20]
    # Every file under dest is a whole output of a file the tool converted.
    for path in dest.rglob("*"):
        if path.is_file():
            relative = path.relative_to(dest)
            assert relative in tool_made and tool_made[relative][2] == path.read_bytes(), path
    assert not leftovers(dest)


def test_a_file_that_cannot_be_written_is_a_failure_not_the_runs_end(client, tree, tool_made,
                                                                    tmp_path):
    dest = tmp_path / "out"
    closed = dest / "part-03"
    closed.mkdir(parents=True)
    closed.chmod(0o555)
    if os.access(closed, os.W_OK):
        pytest.skip("this process may write any folder (root): run it as a user")
    records = convert_tree.convert_tree(client, tree, dest)
    made = cluster_made(records, tree, dest)
    assert made.keys() == tool_made.keys()
    for relative, (outcome, error, text) in made.items():
        if relative.parts[0] == "part-03" and tool_made[relative][0] == "converted":
            assert (outcome, error, text) == ("failed", "cannot write: Permission denied", None)
        else:
            assert (outcome, error, text) == tool_made[relative], relative
    assert not leftovers(dest)
