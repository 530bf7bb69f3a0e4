"""The settings window, inside a private X server and D-Bus session.

Resident memory of the idle tray program before the settings window is first
shown: under 80 MB (the web engine starts only then). From a show request to
the page's first contentful paint: under 1.0 s for the first show of a fresh
program (a goal for an idle 8-core machine), and to the first frame of a second
show after a hide: under 100 ms, beside two animation frames of the shown page
as its floor. The time to the transform list is reported beside each. Medians
over fresh programs (VARNEL_BENCH_SHOWS, 7 by default; there is no peer to
alternate with). A get_version round trip through the
bridge from the page: median under 5 ms (beside a zero-delay timer in the same
page as its floor). Reported: the resident memory of the program and of its web
engine processes once the page is up.
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WITH_DESKTOP = os.path.join(ROOT, "tests", "platform", "with-desktop")
BENCH = os.path.join(harness.BUILD, "bench", "bench_webhost")
VARNEL = os.path.join(harness.BUILD, "src", "main", "varnel")
SHOWS = os.environ.get("VARNEL_BENCH_SHOWS", "7")


def main():
    proc = subprocess.run([WITH_DESKTOP, BENCH, VARNEL, "200", SHOWS], capture_output=True, text=True,
                          timeout=1200)
    lines = [l for l in proc.stdout.splitlines() if l.startswith("{")]
    if proc.returncode != 0 or not lines:
        print(proc.stderr[-3000:], file=sys.stderr)
        harness._report("settings window", False, f"bench_webhost failed ({proc.returncode})")
        return
    data = json.loads(lines[-1])
    print(f"      {data}")
    harness.check("resident memory of the idle tray program before the first show", data["idle_rss_mb"], 80, "MB")
    for line in proc.stderr.splitlines():
        if line.startswith("show run"):
            print(f"      {line}")
    shows = data["shows"]
    harness.check(f"first show: request to first contentful paint (median of {shows} fresh programs; "
                  f"first paint {data['first_paint_ms']:.1f} ms)", data["first_contentful_paint_ms"], 1000, "ms")
    print(f"      first show: request to the transform list {data['first_list_ms']:.1f} ms "
          f"(median of {shows - data['list_missed']})")
    harness.check(f"second show: request to the first frame (median of {shows}; two frames of the shown page "
                  f"{data['frame_floor_ms']:.1f} ms)", data["second_paint_ms"], 100, "ms")
    print(f"      second show: request to the transform list {data['second_list_ms']:.1f} ms")
    harness.check(f"get_version through the bridge (median of {data['runs']}; "
                  f"zero-delay timer {data['timer_median_ms']:.3f} ms)", data["bridge_median_ms"], 5, "ms")
    print(f"      after the first show: program {data['program_rss_mb']} MB, "
          f"{data['engine_processes']} engine processes {data['engine_rss_mb']} MB")


main()
