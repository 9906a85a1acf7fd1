"""Batches on a distributed LocalCluster of 4 worker processes, loopback only."""

import os
import signal
import threading
import time

import pytest

distributed = pytest.importorskip("distributed")

import fffreader  # noqa: E402
from fffreader.dask import convert_all, output_paths  # noqa: E402
from batch import make_batch  # noqa: E402
from conftest import run_fff  # noqa: E402


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0") as c, distributed.Client(c) as client:
        yield client


def fff_outputs(paths, out_dir, form):
    run_fff(form, "-j", 1, "-q", "-o", out_dir, *paths)
    return {os.path.basename(p): open(p, "rb").read() for p in output_paths(paths, str(out_dir), form)}


def outputs(results):
    return {os.path.basename(r.output): open(r.output, "rb").read() for r in results}


def test_200_documents_on_4_workers_equal_fff_j1(cluster, tmp_path):
    paths = make_batch(tmp_path / "in", 200)
    results = convert_all(paths, str(tmp_path / "out"), "html", client=cluster, max_pending=16)
    assert [r.path for r in results] == paths
    assert all(r.ok and r.message is None for r in results), [r for r in results if not r.ok][:3]
    assert outputs(results) == fff_outputs(paths, tmp_path / "fff", "html")
    assert len(cluster.scheduler_info()["workers"]) == 4


def test_the_cluster_listens_on_loopback_only(cluster):
    psutil = pytest.importorskip("psutil")
    me = psutil.Process()
    pids = {me.pid} | {p.pid for p in me.children(recursive=True)}
    listening = [c for c in psutil.net_connections("inet") if c.status == psutil.CONN_LISTEN and c.pid in pids]
    assert listening
    assert all(c.laddr.ip in ("127.0.0.1", "::1") for c in listening), listening


def test_failures_are_reported_per_file(cluster, tmp_path):
    paths = make_batch(tmp_path / "in", 3)
    (tmp_path / "in" / "nodef.fff").write_bytes(b"<DI:\"absent.def\">text\r\n")
    paths += [str(tmp_path / "in" / "missing.fff"), str(tmp_path / "in" / "nodef.fff")]
    results = convert_all(paths, str(tmp_path / "out"), "text", client=cluster)
    by_name = {os.path.basename(r.path): r for r in results}
    assert [by_name[f"doc00{i}.fff"].status for i in range(3)] == [0, 0, 0]
    missing = by_name["missing.fff"]
    assert (missing.status, missing.output) == (3, None) and "No such file" in missing.message
    nodef = by_name["nodef.fff"]
    assert nodef.status == 0 and any("absent.def" in w for w in nodef.warnings)
    strict = convert_all(paths[-1:], str(tmp_path / "strict"), "text", client=cluster, strict=True)
    assert strict[0].status == 5 and "absent.def" in strict[0].message
    with pytest.raises(ValueError, match="would be written to"):
        convert_all([paths[0], paths[0]], str(tmp_path / "dup"), "text", client=cluster)


def test_a_worker_killed_mid_run_still_converts_every_document_once(cluster, tmp_path):
    # Documents large enough that the run lasts well beyond the kill.
    paths = make_batch(tmp_path / "in", 200, repeat=60)
    out = tmp_path / "out"
    done = {}

    def run():
        done["results"] = convert_all(paths, str(out), "text", client=cluster)

    pids = cluster.run(os.getpid)
    runner = threading.Thread(target=run)
    runner.start()
    victim = None
    deadline = time.monotonic() + 120
    while victim is None and time.monotonic() < deadline and runner.is_alive():
        busy = [w for w, tasks in cluster.processing().items() if tasks]
        finished = sum(1 for n in os.listdir(out) if n.endswith(".txt")) if out.exists() else 0
        if busy and finished >= 10:
            victim = busy[0]
            os.kill(pids[victim], signal.SIGKILL)
        time.sleep(0.01)
    runner.join(300)
    assert victim is not None, "the run ended before a worker could be killed"
    results = done["results"]
    assert [r.path for r in results] == paths  # each document once, in order
    assert all(r.ok for r in results), [r for r in results if not r.ok][:3]
    assert outputs(results) == fff_outputs(paths, tmp_path / "fff", "text")
    assert sorted(os.listdir(out)) == sorted(os.path.basename(r.output) for r in results)
    assert victim not in cluster.scheduler_info()["workers"]


def test_without_a_client_a_local_cluster_runs_the_batch(tmp_path):
    paths = make_batch(tmp_path / "in", 8)
    results = convert_all(paths, str(tmp_path / "out"), "json", n_workers=2)
    assert all(r.ok for r in results)
    assert outputs(results) == fff_outputs(paths, tmp_path / "fff", "json")
