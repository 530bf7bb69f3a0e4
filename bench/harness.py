"""Shared helpers for the benchmark scenarios: timing commands side by side.

A scenario script imports this module, prepares its inputs under a scratch
folder, and calls `compare` or `growth`; each prints one line and records
whether its target was met. The exit status is non-zero when a target fails.
"""
import atexit
import os
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.environ.get("VARNEL_BENCH_BUILD", os.path.join(os.path.dirname(__file__), "..", "build-bench"))
RUN_TRANSFORM = os.path.join(BUILD, "tools", "run-transform")
SCRATCH = os.environ.get("VARNEL_BENCH_SCRATCH", os.path.join(tempfile.gettempdir(), "varnel-bench"))
os.makedirs(SCRATCH, exist_ok=True)

_failures = []


def scratch(name):
    return os.path.join(SCRATCH, name)


def transform_cmd(transform_id, raw=True):
    cmd = [RUN_TRANSFORM, transform_id]
    if raw:
        cmd.append("--raw")
    return cmd


def _run_once(argv, stdin_path):
    with open(stdin_path or os.devnull, "rb") as stdin:
        start = time.perf_counter()
        proc = subprocess.run(argv, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        raise RuntimeError(f"{argv} failed ({proc.returncode}): {proc.stderr.decode(errors='replace')[:500]}")
    return elapsed


def time_command(argv, stdin_path=None, runs=5, warmup=1):
    """Median wall-clock seconds of `argv` fed `stdin_path`, output discarded."""
    return time_alternated([argv], stdin_path, runs, warmup)[0]


def time_alternated(argvs, stdin_path=None, runs=5, warmup=1):
    """Median wall-clock seconds of each command, their runs taken in turn so that
    whatever else the machine does weighs on all of them alike."""
    samples = [[] for _ in argvs]
    for i in range(warmup + runs):
        for argv, own in zip(argvs, samples):
            elapsed = _run_once(argv, stdin_path)
            if i >= warmup:
                own.append(elapsed)
    return [statistics.median(own) for own in samples]


def _report(name, ok, detail):
    print(f"{'PASS' if ok else 'FAIL'}  {name}: {detail}", flush=True)
    if not ok:
        _failures.append(name)


def compare(name, ours, theirs, stdin_path, at_least_faster=None, within=None, runs=5):
    """Times our command against theirs on the same input, in alternated runs.

    at_least_faster=N: theirs / ours must be >= N.  within=N: ours / theirs must be <= N.
    """
    t_ours, t_theirs = time_alternated([ours, theirs], stdin_path, runs)
    if at_least_faster is not None:
        ratio = t_theirs / t_ours
        ok = ratio >= at_least_faster
        detail = f"ours {t_ours*1000:.1f} ms, theirs {t_theirs*1000:.1f} ms, {ratio:.1f}x faster (target {at_least_faster}x)"
    else:
        ratio = t_ours / t_theirs
        ok = ratio <= within
        detail = f"ours {t_ours*1000:.1f} ms, theirs {t_theirs*1000:.1f} ms, ratio {ratio:.2f} (target <= {within})"
    _report(name, ok, detail)
    return ok


def growth(name, argv_for, small_path, large_path, max_ratio=12.0, runs=5):
    """Time on the large input over time on the small one (10x the input) must stay <= max_ratio."""
    t_small = time_command(argv_for(small_path), small_path, runs)
    t_large = time_command(argv_for(large_path), large_path, runs)
    ratio = t_large / t_small
    _report(name, ratio <= max_ratio, f"{t_small*1000:.1f} ms -> {t_large*1000:.1f} ms, x{ratio:.1f} (target <= {max_ratio})")


def check(name, value, limit, unit):
    """A measured value that must stay at or under `limit`."""
    _report(name, value <= limit, f"{value:.1f} {unit} (target <= {limit} {unit})")


def running_peak_kib(time_pid):
    """The peak so far of the run that GNU time (process `time_pid`) waits for."""
    try:
        with open(f"/proc/{time_pid}/task/{time_pid}/children") as children:
            child = children.read().split()[0]
        with open(f"/proc/{child}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (OSError, IndexError):
        pass
    return float("nan")


@atexit.register
def _exit_status():
    if _failures:
        sys.stdout.flush()
        os._exit(1)
