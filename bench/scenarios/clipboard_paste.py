"""Pasting a large result: `xclip -o` reading 10 MB of mixed-script text from the
tray program's clipboard service, within 1.3x of reading it from `xclip -i` serving
the same file, in alternated runs inside a private X server. Ours serves CLIPBOARD,
xclip serves PRIMARY, so both stay owners for the whole run."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WITH_DESKTOP = os.path.join(ROOT, "tests", "platform", "with-desktop")
SERVE = os.path.join(harness.BUILD, "bench", "bench_serve_text")
MIXED = os.path.join(ROOT, "tests", "fixtures", "encoding", "mixed-scripts.txt")
MB = 1024 * 1024


def inside(path):
    with open(path, "rb") as f:
        expected = f.read()
    ours = subprocess.Popen([SERVE, path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    theirs = subprocess.Popen(["xclip", "-selection", "primary", "-i", "-quiet", path],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if ours.stdout.readline().strip() != b"serving":
            harness._report("paste from the clipboard service", False, "bench_serve_text did not serve")
            return
        reads = {"clipboard": ["xclip", "-selection", "clipboard", "-o"], "primary": ["xclip", "-selection", "primary", "-o"]}
        for name, argv in reads.items():
            deadline = time.time() + 10
            while subprocess.run(argv, capture_output=True).stdout != expected:
                if time.time() > deadline:
                    harness._report("paste from the clipboard service", False, f"{name} did not serve the file")
                    return
                time.sleep(0.1)
        harness.compare(f"xclip -o from the clipboard service vs from xclip -i, {len(expected) / MB:.1f} MB mixed scripts",
                        reads["clipboard"], reads["primary"], None, within=1.3, runs=15)
    finally:
        ours.stdin.close()
        ours.wait(timeout=10)
        theirs.kill()
        theirs.wait()


def main():
    with open(MIXED, "rb") as f:
        unit = f.read().removeprefix(b"\xef\xbb\xbf") + b"\n"
    data = (unit * (10 * MB // len(unit) + 1))[: 10 * MB]
    data = data[: len(data.decode("utf-8", errors="ignore").encode("utf-8"))]
    path = harness.scratch("paste-10mb.txt")
    with open(path, "wb") as f:
        f.write(data)
    proc = subprocess.run([WITH_DESKTOP, sys.executable, os.path.abspath(__file__), "--inside", path],
                          capture_output=True, text=True, timeout=600)
    sys.stdout.write(proc.stdout)
    if proc.returncode != 0:
        harness._failures.append("paste from the clipboard service")
        if "FAIL" not in proc.stdout:
            sys.stderr.write(proc.stderr[-3000:])
            harness._report("paste from the clipboard service", False, f"failed ({proc.returncode})")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--inside":
        inside(sys.argv[2])
    else:
        main()

