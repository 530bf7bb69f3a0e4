"""Hostile inputs that once crashed, hung or exhausted memory, before and after.

Each case runs in a process of its own, once with the build under test and once
with an earlier build (VARNEL_BENCH_BEFORE, a Release build folder with
tools/run-transform and bench/bench_configured_runner), alternated. Prints the
peak resident memory (GNU time's), the wall-clock time and the outcome of each.
The build under test must end every case by itself, without a signal, within
20 times the input plus 64 MB, plus twice the cap for a run that stopped at a
size cap (256 MiB outputs, 64 MiB streams); the earlier build is only reported.

Usage: findings.py [--only NAME[,NAME...]]
"""
import argparse
import json
import os
import resource
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import harness  # noqa: E402

MB = 1_000_000
# Address space per run: the earlier build's worst cases asked for several GB;
# past this guard their allocation fails instead of pressing the whole machine.
ADDRESS_SPACE_GUARD = 8 << 30


def ceiling_mb(input_bytes, outcome):
    """20 times the input plus 64 MB; a run that stopped at a size cap may also
    hold what it built up to the cap, once more while the buffer grows."""
    ceiling = 20 * input_bytes / MB + 64
    for cap_mib in (256, 64):
        if f"exceeds {cap_mib} MiB" in outcome:
            ceiling += 2 * cap_mib * (1 << 20) / MB
            break
    return ceiling


# ---- inputs ----

def wide_and_tall_csv(columns, rows):
    """A header of many columns, then one-cell rows: outputs that pad every row to
    the header, or repeat it, grow as rows times columns."""
    return (",".join(f"c{i}" for i in range(columns)) + "\n" + "1\n" * rows).encode()


def wide_then_empty_objects():
    first = ",".join(f'"k{i}":0' for i in range(100_000))
    return ("[{" + first + "}" + ",{}" * 100_000 + "]").encode()


def chained_toml_manifest():
    """A multi-line array whose lines chain dotted keys: about 126,000 nested tables."""
    key = ".".join(["a"] * 1000)
    text = '[plugin]\nid = "chained"\nname = "C"\n\n[extra]\nx = [\n'
    text += ("{" + key + " = [\n") * 126 + "]}" * 126 + "\n]\n"
    return text


# ---- peers on loopback ----

class Peer:
    """Answers every request with `head`, then sends `body` in `chunk`-sized pieces
    every `interval` seconds until the client goes away."""

    def __init__(self, head, body=b"", chunk=None, interval=0.0):
        self.head, self.body, self.chunk, self.interval = head, body, chunk, interval
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.url = f"http://127.0.0.1:{self.listener.getsockname()[1]}/"
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(conn,), daemon=True).start()

    def answer(self, conn):
        try:
            conn.settimeout(10)
            seen = b""
            while b"\r\n\r\n" not in seen:
                data = conn.recv(65536)
                if not data:
                    return
                seen += data
            conn.sendall(self.head)
            if self.chunk is None:
                conn.sendall(self.body)
                return
            while True:
                conn.sendall(self.chunk)
                time.sleep(self.interval)
        except OSError:
            pass
        finally:
            conn.close()


# ---- one run ----

def peak_of(argv, stdin_bytes, env, time_limit):
    """(peak resident MB, seconds, outcome) of one run of `argv`."""
    argv = ["/usr/bin/time", "-f", "peak %M"] + argv
    guard = lambda: resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_GUARD, ADDRESS_SPACE_GUARD))
    with tempfile.TemporaryFile() as stdin, tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        stdin.write(stdin_bytes)
        stdin.seek(0)
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdin=stdin, stdout=out, stderr=err, env=env, preexec_fn=guard,
                                start_new_session=True)
        try:
            proc.wait(timeout=time_limit)
        except subprocess.TimeoutExpired:
            so_far = harness.running_peak_kib(proc.pid)
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            return so_far * 1024 / MB, time.perf_counter() - start, f"still running at {time_limit} s (killed)"
        elapsed = time.perf_counter() - start
        out_size = out.tell()
        err.seek(0)
        lines = err.read().decode(errors="replace").splitlines()
    peaks = [line for line in lines if line.startswith("peak ")]
    peak_mb = int(peaks[-1].split()[1]) * 1024 / MB if peaks else float("nan")
    signalled = [line for line in lines if line.startswith("Command terminated by signal ")]
    if signalled:
        return peak_mb, elapsed, "killed by " + signal.Signals(int(signalled[-1].split()[-1])).name
    text = [line for line in lines if not line.startswith(("peak ", "Command exited with"))]
    if proc.returncode == 0:
        return peak_mb, elapsed, f"output of {out_size / MB:.1f} MB" + (f" ({text[0][:60]})" if text else "")
    if not text:
        return peak_mb, elapsed, f"status {proc.returncode}"
    first = text[0]
    shown = first if len(first) <= 70 else f"{first[:55]}... ({len(first):,} chars)"
    return peak_mb, elapsed, "error: " + shown


# ---- the cases ----

def cases(folder):
    """(issue item, name, tool, arguments, input, config home or None, time limit)."""
    def script(name, body):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(body)
        os.chmod(path, 0o755)
        return path

    def home_with(plugin, files):
        home = os.path.join(folder, "home-" + plugin)
        target = os.path.join(home, "Varnel", "plugins", plugin)
        os.makedirs(target, exist_ok=True)
        for name, make in files.items():
            path = os.path.join(target, name)
            if not os.path.lexists(path):
                make(path)
        return home

    def write(text):
        return lambda path: open(path, "w").write(text)

    def fifo_link(path):
        fifo = os.path.join(folder, "nobody-writes")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        os.symlink(fifo, path)

    native = {"plugin": {"id": "bench", "name": "Bench"},
              "transforms": [{"id": h, "name": h, "input_types": ["text/plain"], "output_type": "text/plain",
                              "runtime": "native"} for h in ("csv_to_sql", "csv_to_markdown")]}
    native_home = home_with("bench", {"plugin.json": write(json.dumps(native))})
    chained_home = home_with("chained", {"plugin.toml": write(chained_toml_manifest())})
    fifo_home = home_with("fifo", {"plugin.json": fifo_link})

    wide = wide_and_tall_csv(100_000, 100_000)
    medium = wide_and_tall_csv(12_000, 25_000)
    trickle = Peer(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100000000\r\n\r\n",
                   chunk=b"x", interval=1.0)
    error_body = b"e" * 20_000_000
    long_error = Peer(b"HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: "
                      + str(len(error_body)).encode() + b"\r\nConnection: close\r\n\r\n", body=error_body)

    run = "run-transform"
    configured = "configured-runner"
    return [
        ("1", "csv_to_json, wide and tall CSV", run, ["csv_to_json", "--raw"], wide, None, 120),
        ("2", "plugin.toml chaining dotted keys", run, ["clean_text", "--raw"], b"x", chained_home, 60),
        ("3", "custom API, a byte a second", configured, ["custom_api", trickle.url], b"x", None, 200),
        ("5", "markdown_to_html, 20 MB of &", run, ["markdown_to_html", "--raw"], b"&" * (20 * MB), None, 120),
        ("6", "csv_to_sql, 12k columns x 25k rows", run, ["csv_to_sql", "--raw"], medium, None, 120),
        ("6", "tabular_to_chart, wide and tall", run, ["tabular_to_chart", "--raw"], wide, None, 120),
        ("6", "json_to_csv, wide then empty objects", run, ["json_to_csv", "--raw"], wide_then_empty_objects(),
         None, 120),
        ("6", "native csv_to_sql, wide and tall", run, ["bench.csv_to_sql", "--raw"], wide, native_home, 120),
        ("6", "native csv_to_markdown, wide and tall", run, ["bench.csv_to_markdown", "--raw"], wide, native_home,
         120),
        ("7", "script: exec cat /dev/zero", configured, ["script", script("zeros.sh", "exec cat /dev/zero\n"), "30"],
         b"x", None, 60),
        ("7", "custom API, 20 MB error body", configured, ["custom_api", long_error.url], b"x", None, 60),
        ("12", "script closes stdin, 1 MiB input", configured,
         ["script", script("closes.sh", "exec 0<&-\nsleep 1\necho late\n"), "30"], b"i" * (1 << 20), None, 60),
        ("12", "script leaves a child holding stdout", configured,
         ["script", script("detach.sh", "sleep 100 &\necho done\n"), "30"], b"x", None, 60),
        ("13", "manifest linked to a FIFO", run, ["clean_text", "--raw"], b"x", fifo_home, 30),
    ]


def tool_path(build, tool):
    if tool == "run-transform":
        return os.path.join(build, "tools", "run-transform")
    return os.path.join(build, "bench", "bench_configured_runner")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    only = [s for s in args.only.split(",") if s]
    before = os.environ.get("VARNEL_BENCH_BEFORE")
    builds = [("after", harness.BUILD)] + ([("before", before)] if before else [])

    folder = harness.scratch("findings")
    os.makedirs(folder, exist_ok=True)
    empty_home = os.path.join(folder, "home-empty")
    os.makedirs(empty_home, exist_ok=True)

    over = 0
    print(f"{'item':<4} {'case':<40} {'build':<6} {'MB in':>6} {'peak MB':>8} {'s':>6}  outcome", flush=True)
    for item, name, tool, arguments, stdin_bytes, home, limit in cases(folder):
        if only and not any(o in name for o in only):
            continue
        env = dict(os.environ, XDG_CONFIG_HOME=home or empty_home, VARNEL_LOG="off")
        # Alternated: the earlier build first, then this one.
        for label, build in reversed(builds):
            peak_mb, seconds, outcome = peak_of([tool_path(build, tool)] + arguments, stdin_bytes, env, limit)
            bad = label == "after" and (peak_mb > ceiling_mb(len(stdin_bytes), outcome)
                                        or outcome.startswith(("killed", "still")))
            over += bad
            print(f"{item:<4} {name:<40} {label:<6} {len(stdin_bytes) / MB:>6.2f} {peak_mb:>8.1f} {seconds:>6.1f}"
                  f"  {'OVER ' if bad else ''}{outcome}", flush=True)
    harness.check("cases the build under test crashed, hung or ran over its memory ceiling", over, 0, "cases")


if __name__ == "__main__":
    main()
