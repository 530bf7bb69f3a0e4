"""keytrial's whole run inside a private X server: under 50 ms (median), and faster
than the same round trip done with the tools a user would reach for (xclip and
cmark-gfm in a shell). The two are timed in alternation so that load on the
machine falls on both alike; the time of /bin/true is printed beside them, as
process start-up is most of the run.
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WITH_DESKTOP = os.path.join(ROOT, "tests", "platform", "with-desktop")
KEYTRIAL = os.path.join(harness.BUILD, "src", "bin", "keytrial", "keytrial")
RUNS = 40

# Set, read (printed and rendered), write, read. Each xclip -i serves one request
# and exits; it takes the selection only after its command has returned, so a read
# tries again until the owner is there.
SHELL_ROUND_TRIP = r"""
read_clipboard() {
  for ((i = 0; i < 200; i++)); do xclip -selection clipboard -o 2>/dev/null && return; done
  return 1
}
printf '# Hello World\n\nThis is a **test** paragraph.' | xclip -selection clipboard -i -loops 1 >/dev/null 2>&1
text=$(read_clipboard) || exit 1
printf '%s\n' "$text"
printf '%s' "$text" | cmark-gfm --unsafe -e table -e strikethrough -e tasklist -e footnotes \
  | xclip -selection clipboard -i -loops 1 >/dev/null 2>&1
read_clipboard
"""


def timed(argv):
    """Wall-clock seconds and standard output of one run."""
    start = time.perf_counter()
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed ({proc.returncode}): {proc.stderr.decode(errors='replace')[:500]}")
    return elapsed, proc.stdout


def inside_desktop():
    ours, theirs, empty = [], [], []
    for i in range(RUNS + 2):
        t_ours, out = timed([KEYTRIAL])
        t_theirs, their_out = timed(["bash", "-c", SHELL_ROUND_TRIP])
        t_empty, _ = timed(["/bin/true"])
        if len(out) != 424 or not their_out.endswith(b"<strong>test</strong> paragraph.</p>\n"):
            harness._report("keytrial round trips", False, f"keytrial printed {len(out)} bytes instead of 424, "
                            f"the shell round trip ended with {their_out[-60:]!r}")
            return
        if i >= 2:  # the first runs warm the caches
            ours.append(t_ours)
            theirs.append(t_theirs)
            empty.append(t_empty)
    m_ours, m_theirs = statistics.median(ours) * 1000, statistics.median(theirs) * 1000
    print(f"      keytrial median {m_ours:.1f} ms (min {min(ours) * 1000:.1f}), "
          f"xclip + cmark-gfm median {m_theirs:.1f} ms (min {min(theirs) * 1000:.1f}), "
          f"/bin/true median {statistics.median(empty) * 1000:.1f} ms, {RUNS} alternated runs")
    harness.check("keytrial whole run under Xvfb (median)", m_ours, 50, "ms")
    ratio = m_theirs / m_ours
    harness._report("keytrial vs xclip + cmark-gfm round trip", ratio >= 2,
                    f"{ratio:.1f}x faster (target 2x)")


if os.environ.get("KEYTRIAL_BENCH_DESKTOP") == "1":
    inside_desktop()
else:
    env = dict(os.environ, KEYTRIAL_BENCH_DESKTOP="1")
    proc = subprocess.run([WITH_DESKTOP, sys.executable, os.path.abspath(__file__)], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600)
    sys.stdout.write(proc.stdout)
    if proc.returncode != 0:
        if "FAIL" in proc.stdout:
            harness._failures.append("keytrial")  # reported inside
        else:
            print(proc.stderr[-3000:], file=sys.stderr)
            harness._report("keytrial", False, f"the run in a private desktop failed ({proc.returncode})")
