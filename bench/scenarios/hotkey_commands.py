"""set_transform_hotkey through the invoke tool on a private X server: each call
saves the configuration, releases the transform's X11 grab and takes the new
one. 200 calls alternating between two combinations, against 200 get_settings
(a task round trip without X) and the tool's start-up alone, runs alternated;
the per-call time is the median run's time over the start-up, divided by 200.
Target: under 20 ms per call."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WITH_DESKTOP = os.path.join(ROOT, "tests", "platform", "with-desktop")
INVOKE = os.path.join(harness.BUILD, "tools", "invoke")
CALLS = 200


def inside():
    """Runs inside with-desktop: times the tool and prints one line per kind."""
    home = tempfile.mkdtemp(prefix="varnel-bench-hotkey-")
    env = dict(os.environ, XDG_CONFIG_HOME=home)
    hotkeys = ["ctrl+alt+shift+k", "ctrl+alt+shift+l"]
    lines = {
        "set_transform_hotkey": "".join(
            f'{{"cmd":"set_transform_hotkey","args":{{"transformId":"clean_text","hotkey":"{hotkeys[i % 2]}"}}}}\n'
            for i in range(CALLS)),
        "get_settings": '{"cmd":"get_settings"}\n' * CALLS,
        "empty": "",
    }
    samples = {name: [] for name in lines}
    for _ in range(7):
        for name, text in lines.items():
            start = time.perf_counter()
            proc = subprocess.run([INVOKE], input=text.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            samples[name].append(time.perf_counter() - start)
            ok = proc.stdout.count(b'"ok":true')
            if proc.returncode != 0 or (name != "empty" and ok != CALLS) or b'"success":false' in proc.stdout:
                raise RuntimeError(f"invoke {name} failed: {proc.stdout[:300]!r} {proc.stderr[-500:]!r}")
    for name, s in samples.items():
        print(f"{name} {statistics.median(s)}")


def main():
    proc = subprocess.run([WITH_DESKTOP, sys.executable, os.path.abspath(__file__), "--inside"],
                          capture_output=True, text=True, timeout=600)
    if proc.returncode != 0:
        print(proc.stderr[-3000:], file=sys.stderr)
        harness._report("set_transform_hotkey round trip", False, f"the run failed ({proc.returncode})")
        return
    t = {name: float(value) for name, value in (line.split() for line in proc.stdout.splitlines() if line.strip())}
    per_call = (t["set_transform_hotkey"] - t["empty"]) / CALLS * 1000
    peer = (t["get_settings"] - t["empty"]) / CALLS * 1000
    harness.check("set_transform_hotkey round trip with the X11 grab, per call", per_call, 20, "ms")
    print(f"info  get_settings per call {peer:.2f} ms (x{per_call / peer:.1f} for the save and the grabs); "
          f"start-up alone {t['empty'] * 1000:.0f} ms", flush=True)


if len(sys.argv) > 1 and sys.argv[1] == "--inside":
    inside()
else:
    main()
