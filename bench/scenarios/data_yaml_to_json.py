"""YAML to JSON on a 10 MB block-style document against yq (alternated runs): under
0.6 s and under 5 times the input in peak resident memory. The same run beside the
parser alone (bench_yaml_events: libfyaml's events, every scalar's text taken), the
floor under it: the goal of 0.6 s was set where the parser alone takes 0.25 s, so on
a busier machine ours must stay within 2.4 times the floor. Then the peak memory of
yaml_to_json, one process per run, on hostile texts: nesting bombs and runs the
parser would have to hold as possible mapping keys. Each must stay within 20 times
its input plus 64 MiB. And the same transform on a 10 MB file PyYAML wrote, against
fy-tool's streaming parse with no output (libfyaml's own tool, libfyaml-utils): at
most 2.5 times, the parser's helper process included."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import harness  # noqa: E402
from data_documents import yaml_document  # noqa: E402

MIB = 1024 * 1024


def repeated(name, head, unit, megabytes):
    path = harness.scratch(name)
    size = megabytes * 1_000_000
    if not os.path.exists(path) or os.path.getsize(path) < size:
        with open(path, "w") as f:
            f.write(head + unit * ((size - len(head)) // len(unit)))
    return path


def peak_mib(path, argv=None):
    """Exit status and peak resident memory of one run, measured by GNU time (a
    small parent, so its own memory does not stand in for the child's)."""
    with open(path, "rb") as stdin:
        run = subprocess.run(["/usr/bin/time", "-f", "%M", *(argv or harness.transform_cmd("yaml_to_json"))],
                             stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return run.returncode, int(run.stderr.strip().splitlines()[-1]) / 1024


document = yaml_document(harness.scratch("issues-10mb.yaml"), 10)
size = os.path.getsize(document) / MIB
ours, yq = harness.transform_cmd("yaml_to_json"), ["yq", "."]
# yq needs about half a minute per run here, so few runs.
t_ours, t_yq = harness.time_alternated([ours, yq], document, runs=3)
harness._report("yaml_to_json 10 MB vs yq .", t_ours <= 0.6 and t_yq / t_ours >= 3,
                f"ours {t_ours * 1000:.0f} ms, yq {t_yq * 1000:.0f} ms, {t_yq / t_ours:.1f}x faster "
                f"(target under 600 ms and at least 3x)")
floor = [os.path.join(harness.BUILD, "bench", "bench_yaml_events")]
harness.compare("yaml_to_json 10 MB vs the parser alone (goal: 0.6 s where it takes 0.25 s)", ours, floor, document,
                within=2.4)
pyyaml = harness.scratch("pyyaml-10mb.yaml")
if not os.path.exists(pyyaml):
    subprocess.run([sys.executable, "-c", "import sys, yaml; yaml.safe_dump_all(yaml.safe_load_all(sys.stdin), sys.stdout)"],
                   stdin=open(document, "rb"), stdout=open(pyyaml, "w"), check=True)
harness.compare("yaml_to_json 10 MB PyYAML-written vs fy-tool --streaming --null-output", ours,
                ["fy-tool", "--streaming", "--null-output"], pyyaml, within=2.5)
(c_ours, m_ours), (_, m_yq) = peak_mib(document, ours), peak_mib(document, yq)
harness._report("yaml_to_json 10 MB peak memory vs yq .", c_ours == 0 and m_ours < 5 * size,
                f"ours {m_ours:.0f} MiB ({m_ours / size:.1f}x the input), yq {m_yq:.0f} MiB "
                f"({m_yq / size:.1f}x), ratio {m_ours / m_yq:.2f} (target under 5x the input)")

cases = [
    ("1 MB of '['", repeated("open-1mb.yaml", "", "[", 1), 1),
    ("20 MB of '['", repeated("open-20mb.yaml", "", "[", 20), 1),
    ("20 MB of '{' as a value", repeated("value-open-20mb.yaml", "k: ", "{", 20), 1),
    ("20 MB flow sequence in a sequence entry", repeated("entry-flow-20mb.yaml", "- [", "a, ", 20), 1),
    ("20 MB of anchors on one line", repeated("anchors-20mb.yaml", "", "&a ", 20), 1),
    ("20 MB flow sequence in an entry after a lone carriage return",
     repeated("cr-entry-flow-20mb.yaml", "k:\r  - [", "a, ", 20), 1),
    ("20 MB of tab-separated block scalars after an explicit key", repeated("tabbed-20mb.yaml", "? a\n", "x:\t|\n", 20),
     1),
]
for name, path, status in cases:
    size = os.path.getsize(path) / MIB
    code, peak = peak_mib(path)
    if code != status:
        harness._report(f"yaml_to_json peak memory, {name}", False, f"exit status {code}, expected {status}")
        continue
    harness.check(f"yaml_to_json peak memory, {name} ({peak / size:.1f}x the input)", peak, round(20 * size + 64),
                  "MiB")
