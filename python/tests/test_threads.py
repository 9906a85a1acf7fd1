"""Many documents on many threads: the GIL is released while the reader works."""

import threading
import time
from concurrent.futures import ThreadPoolExecutor

import fffreader
from batch import make_batch, make_big


def convert(path):
    doc = fffreader.open(path)
    return doc.html(), [str(r) for r in doc.records()], doc.summary.title


def test_thread_pool_of_8_gives_the_serial_results(tmp_path):
    paths = make_batch(tmp_path, 200)
    serial = [convert(p) for p in paths]
    assert len({s[0] for s in serial}) == 200  # every document is its own
    with ThreadPoolExecutor(8) as pool:
        parallel = list(pool.map(convert, paths))
    assert parallel == serial


def test_one_document_on_many_threads_at_once(tmp_path):
    (path,) = make_batch(tmp_path, 1)
    doc = fffreader.open(path)
    want = doc.text()
    with ThreadPoolExecutor(8) as pool:
        assert list(pool.map(lambda _: doc.text(), range(32))) == [want] * 32


def test_other_threads_run_while_a_document_converts(tmp_path):
    (path,) = make_batch(tmp_path, 1, repeat=3000)  # about 20 MB
    doc = fffreader.open(path)
    for work in (doc.text, doc.html, lambda: doc.destination(1), lambda: sum(1 for _ in doc.records())):
        ticks = 0
        stop = threading.Event()

        def count():
            nonlocal ticks
            while not stop.is_set():
                ticks += 1
                time.sleep(0.001)

        t = threading.Thread(target=count)
        start = time.monotonic()
        t.start()
        work()
        elapsed = time.monotonic() - start
        stop.set()
        t.join()
        # Holding the GIL for the whole conversion would leave the counter at about 1.
        assert ticks >= max(3, elapsed * 1000 / 20), (work, ticks, elapsed)


def test_breaking_out_of_records_stops_the_reader(tmp_path):
    (path,) = make_batch(tmp_path, 1, repeat=3000)
    doc = fffreader.open(path)
    # The reader's pass alone, no records kept: what an iteration that went on
    # reading after the loop ended would cost at least.
    start = time.monotonic()
    doc.destination(1)
    reader_alone = time.monotonic() - start
    start = time.monotonic()
    for i, _ in enumerate(doc.records()):
        if i == 10:
            break
    assert time.monotonic() - start < reader_alone / 2


def test_records_stream_in_flat_memory(tmp_path):
    import resource

    big = make_big(tmp_path / "big.fff", 48)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    # A consumer slower than the reader (it formats every record), so a pump that
    # did not wait for it would pile up the document's records.
    count = sum(1 for r in fffreader.open(big).records() if str(r))
    grown_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
    assert count > 1_000_000
    # The records of a few fills at a time, not of the document (hundreds of MiB).
    assert grown_kib < 32 * 1024, grown_kib


def test_the_production_host_leaves_an_unused_buffer_untouched(tmp_path):
    # fff's host: a fill costs the bytes it writes, not the buffer's size. A host
    # that poisoned or guarded every buffer would touch all of its 64 MiB.
    import subprocess
    import sys

    doc = tmp_path / "small.fff"
    doc.write_bytes(b"<HE>head</HE>some <BD+>text<BD-><CR>more\r\n" * 20)
    script = (
        "import resource, sys, fffreader\n"
        "doc = fffreader.open(sys.argv[1], buffer_size=64 << 20)\n"
        "before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
        "for call in (doc.text, doc.html, doc.json_lines, lambda: list(doc.records())):\n"
        "    call()\n"
        "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)\n")
    grown_kib = int(subprocess.run([sys.executable, "-c", script, str(doc)], check=True,
                                   capture_output=True, text=True).stdout)
    assert grown_kib < 16 * 1024, grown_kib
