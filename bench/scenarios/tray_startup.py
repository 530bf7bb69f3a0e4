"""The tray program's start-up and idle memory against the smallest tray program of
its kind (bench/shell/minimal_tray.cpp: a Qt tray icon and one grabbed key), on the
same private desktop, alternated runs, medians.

Start until the shortcuts are registered: at most 3 times the peer's. Resident
memory of the idle tray program: under 40 MB (the web engine loads with the
settings window's first show, not before).
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WITH_DESKTOP = os.path.join(ROOT, "tests", "platform", "with-desktop")
BENCH = os.path.join(harness.BUILD, "bench", "bench_tray_startup")
PEER = os.path.join(harness.BUILD, "bench", "bench_minimal_tray")
VARNEL = os.environ.get("VARNEL_BENCH_PROGRAM", os.path.join(harness.BUILD, "src", "main", "varnel"))
RUNS = os.environ.get("VARNEL_BENCH_RUNS", "11")


def main():
    proc = subprocess.run([WITH_DESKTOP, BENCH, VARNEL, PEER, RUNS], capture_output=True, text=True, timeout=900)
    if proc.returncode != 0:
        print(proc.stderr[-3000:], file=sys.stderr)
        harness._report("tray start-up", False, f"bench_tray_startup failed ({proc.returncode})")
        return
    data = json.loads([l for l in proc.stdout.splitlines() if l.startswith("{")][-1])
    print(f"      {data}")
    harness.check(f"start until the shortcuts are registered, / minimal Qt tray ({data['startup_ms']} ms "
                  f"against {data['peer_startup_ms']} ms, median of {data['runs']})",
                  data["startup_ratio"], 3, "x")
    harness.check(f"resident memory of the idle tray program (minimal Qt tray: {data['peer_idle_rss_mb']} MB)",
                  data["idle_rss_mb"], 40, "MB")


main()
