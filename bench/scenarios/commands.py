"""The command layer: the page's listings answered in process (37 builtins and 100
plugin transforms) against the application state's own calls, the argument
reader with the answer writer per call, and a thousand get_settings through the
invoke tool against the tool's start-up alone and against the dispatcher's
synchronous get_version."""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import harness  # noqa: E402

BENCH = os.path.join(harness.BUILD, "bench", "bench_commands")
INVOKE = os.path.join(harness.BUILD, "tools", "invoke")

# In process: repetitions interleaved at random, medians compared.
out = subprocess.run([BENCH, "--benchmark_format=json", "--benchmark_repetitions=9",
                      "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true"],
                     capture_output=True, check=True, text=True)
medians = {b["run_name"]: b["real_time"] for b in json.loads(out.stdout)["benchmarks"]
           if b.get("aggregate_name") == "median"}  # microseconds
for command, core in (("get_transforms_by_pack", "BM_CoreTransformsByPack"), ("get_transforms", "BM_CoreListTransforms")):
    ours = medians[f"BM_Command/{command}"]
    harness._report(f"{command} through the router, 137 transforms, under 1 ms", ours < 1000.0,
                    f"{ours:.0f} us median; the state's own call {medians[core]:.0f} us "
                    f"(command layer x{ours / medians[core]:.2f})")
for name in ("BM_ArgsAndAnswer", "BM_ArgsAndEntryAnswer"):
    harness.check(f"{name}: argument reader and answer writer per call", medians[name], 20.0, "us")
print(f"info  a task round trip: get_settings {medians['BM_Command/get_settings']:.1f} us, "
      f"the synchronous get_version {medians['BM_Command/get_version']:.1f} us", flush=True)

# Through the tool: alternated runs on a scratch configuration folder.
home = tempfile.mkdtemp(prefix="varnel-bench-invoke-")
env = dict(os.environ, XDG_CONFIG_HOME=home)
env.pop("DISPLAY", None)
inputs = {}
for name, line in (("get_settings", '{"cmd":"get_settings"}\n'), ("get_version", '{"cmd":"get_version"}\n'),
                   ("empty", "")):
    path = harness.scratch(f"invoke-{name}.jsonl")
    with open(path, "w") as f:
        f.write(line * (1000 if line else 0))
    inputs[name] = path
samples = {name: [] for name in inputs}
for _ in range(7):
    for name, path in inputs.items():
        with open(path, "rb") as stdin:
            start = time.perf_counter()
            proc = subprocess.run([INVOKE], stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            samples[name].append(time.perf_counter() - start)
        if proc.returncode != 0 or (name != "empty" and proc.stdout.count(b'"ok":true') != 1000):
            raise RuntimeError(f"invoke {name} failed: {proc.stderr.decode(errors='replace')[:500]}")
t = {name: statistics.median(s) for name, s in samples.items()}
harness._report("1,000 get_settings through the invoke tool under 1 s", t["get_settings"] < 1.0,
                f"{t['get_settings'] * 1000:.0f} ms; start-up alone {t['empty'] * 1000:.0f} ms, "
                f"1,000 get_version {t['get_version'] * 1000:.0f} ms "
                f"(x{t['get_settings'] / t['get_version']:.2f} for a task per call)")
