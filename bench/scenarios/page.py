"""The settings page: first paint of its shell from a cold load in headless Chromium
(target under 300 ms, reported beside a one-line static page as the browser's floor), and
the size of its script bundle (under 230 KB) and style sheet (under 65 KB)."""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DIST = os.path.join(harness.BUILD, "ui", "dist")


def main():
    proc = subprocess.run(["node", os.path.join(ROOT, "bench", "page", "first_paint.mjs"), DIST, "15"],
                          capture_output=True, text=True, timeout=600)
    if proc.returncode != 0:
        print(proc.stderr[-3000:], file=sys.stderr)
        harness._report("settings page", False, f"first_paint.mjs failed ({proc.returncode})")
        return
    data = json.loads(proc.stdout.strip().splitlines()[-1])
    print(f"      {data}")
    harness.check(f"first paint of the settings shell, cold load (median of {data['runs']}; "
                  f"static one-line page {data['floor_first_paint_ms']} ms, ratio {data['ratio']})",
                  data["shell_first_paint_ms"], 300, "ms")
    harness.check("settings page script bundle", data["script_bytes"] / 1000, 230, "KB")
    harness.check("settings page style sheet", data["style_bytes"] / 1000, 65, "KB")


main()
