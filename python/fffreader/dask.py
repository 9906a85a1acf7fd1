"""Batches of documents on Dask: one document per task, results per file.

    >>> from fffreader.dask import convert_all
    >>> results = convert_all(paths, "out", "html")                      # a local cluster
    >>> from distributed import Client
    >>> results = convert_all(paths, "out", "html", client=Client("tcp://scheduler:8786"))

Every input path must be readable, and out_dir writable, under the same name on
every worker (a shared file system). A task converts one document with
fffreader.convert, so an output file is written under a temporary name and renamed
into place when complete; a task that runs again (its worker died) rewrites the
same bytes. A document that fails gives a Result with its status and message
instead of failing the batch.
"""

from __future__ import annotations

import glob
import os
import warnings
from dataclasses import dataclass, field
from typing import Iterable, List, Optional, Sequence

import fffreader


@dataclass(frozen=True)
class Result:
    """How one document of a batch went. status is fff's exit status (0 converted,
    1 the reader failed, 3 the input cannot be read, 4 the output cannot be
    written, 5 strict and a warning); output the file written (None when nothing
    was); warnings the messages of warnings the conversion gave."""

    path: str
    output: Optional[str]
    status: int
    message: Optional[str] = None
    warnings: List[str] = field(default_factory=list)

    @property
    def ok(self) -> bool:
        return self.status == 0


def output_paths(paths: Sequence[str], out_dir: str, form: str) -> List[str]:
    """out_dir/NAME.EXT for each input, as fff -o DIR names them; ValueError when two
    inputs would be written to the same file."""
    ext = fffreader.FORMS[form]
    seen = {}
    outs = []
    for p in paths:
        out = os.path.join(out_dir, os.path.splitext(os.path.basename(p))[0] + ext)
        if out in seen:
            raise ValueError(f"both {seen[out]} and {p} would be written to {out}")
        seen[out] = p
        outs.append(out)
    return outs


def convert_one(path: str, output: str, form: str, options: Optional[dict] = None) -> Result:
    """One task: path converted to output. Never raises for a document's failure."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", fffreader.ReaderWarning)
        try:
            fffreader.convert(path, output, form, **(options or {}))
        except fffreader.Error as e:
            written = output if isinstance(e, fffreader.ReaderWarning) and os.path.exists(output) else None
            return Result(path, written, e.status, e.message, [str(w.message) for w in caught])
    return Result(path, output, 0, None, [str(w.message) for w in caught])


def convert_all(paths: Iterable[str], out_dir: str, form: str = "text", client=None, *,
                n_workers: Optional[int] = None, max_pending: int = 10000, **options) -> List[Result]:
    """Convert every path to out_dir/NAME.EXT in form ("records", "text", "json",
    "html", "ast"), one Dask task per document, and return a Result per path in input
    order.

    client: a distributed.Client (Client("tcp://host:8786") runs across machines);
    None starts a LocalCluster of n_workers processes (default: one per core, at most
    8) for this call on the loopback interface. max_pending: tasks submitted at once
    (more are submitted as these finish). options: fffreader.open()'s keywords.

    A task whose workers die under it is run again on another worker (Dask's
    allowed-failures, 3 by default); after that its Result has status 1."""
    if form not in fffreader.FORMS:
        raise ValueError(f"form {form!r}: one of {sorted(fffreader.FORMS)}")
    paths = [os.fspath(p) for p in paths]
    os.makedirs(out_dir, exist_ok=True)
    outputs = output_paths(paths, out_dir, form)
    if not paths:
        return []
    if client is None:
        from distributed import Client, LocalCluster

        workers = n_workers or max(1, min(8, os.cpu_count() or 1))
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0") as cluster, Client(cluster) as own:
            return _run(own, paths, outputs, form, options, max_pending)
    return _run(client, paths, outputs, form, options, max_pending)


def _run(client, paths, outputs, form, options, max_pending) -> List[Result]:
    from distributed import as_completed

    # At most max_pending tasks exist at once, so a batch of millions keeps the
    # scheduler's and this process's memory bounded; pure=False gives every task a
    # key of its own, so a document converts once per call even when another call
    # converted the same path.
    results: List[Optional[Result]] = [None] * len(paths)
    index = {}
    done = as_completed()
    submitted = 0

    def submit_more():
        nonlocal submitted
        while submitted < len(paths) and len(index) < max_pending:
            i = submitted
            f = client.submit(convert_one, paths[i], outputs[i], form, options, pure=False)
            index[f.key] = i
            done.add(f)
            submitted += 1

    submit_more()
    for future in done:
        i = index.pop(future.key)
        try:
            results[i] = future.result()
        except Exception as e:  # the task itself failed: workers died under it again and again
            results[i] = Result(paths[i], None, 1, f"the task failed: {type(e).__name__}: {e}")
        future.release()
        submit_more()
    # A worker killed while writing leaves its temporary file; the task ran again
    # elsewhere and renamed its own into place.
    for out in outputs:
        for stale in glob.glob(glob.escape(out) + ".part-*"):
            try:
                os.remove(stale)
            except OSError:
                pass
    return results
