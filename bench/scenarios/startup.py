"""run-transform's start-up: a whole process on empty input, under 15 ms and within 1.8x
of `cmark-gfm --version`, beside
coreutils' cat on the same input for scale. The network, media and TOML libraries load
only when a transform first needs them; the count of shared libraries the program
loads before main is printed with it."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import harness  # noqa: E402

libraries = subprocess.run(["ldd", harness.RUN_TRANSFORM], capture_output=True, text=True, check=True).stdout
print(f"      run-transform loads {len(libraries.strip().splitlines())} shared objects before main")

# html_to_markdown refuses empty input: it gets one short paragraph.
tiny = harness.scratch("startup-tiny.html")
with open(tiny, "w") as f:
    f.write("<p>x</p>")
for transform_id, stdin_path, what in (("paste_plain_text", None, "empty input"), ("html_to_markdown", tiny, "one paragraph")):
    ours, cat = harness.time_alternated([harness.transform_cmd(transform_id), ["cat"]], stdin_path, runs=41, warmup=3)
    print(f"      {transform_id}: ours {ours*1000:.1f} ms, cat {cat*1000:.1f} ms, ratio {ours/cat:.1f}")
    harness.check(f"run-transform {transform_id} on {what} (median of 41)", ours * 1000, 15, "ms")

# Against another small C program of the same libraries' kind, started and stopped
# alike: within 1.8x of `cmark-gfm --version` on empty input.
harness.compare("run-transform paste_plain_text on empty input vs cmark-gfm --version (median of 41)",
                harness.transform_cmd("paste_plain_text"), ["cmark-gfm", "--version"], None, within=1.8, runs=41)
