"""Peak resident memory of every builtin text transform and native handler.

Each transform runs once per input in its own run-transform process, on a
plausible document of its family and on hostile ones, at 1 MB and 20 MB. Its
peak resident set must stay at or under 20 times the input plus 64 MB. Prints a
table of every run; a run that ends by a signal or passes the time limit counts
as over the ceiling, and so does one that passes a 3 GiB address-space guard
(it fails its allocation and is reported as killed).

Usage: memory.py [--sizes 1,20] [--only ID[,ID...]]
"""
import argparse
import base64
import json
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import harness  # noqa: E402

MB = 1_000_000
TIME_LIMIT = 300  # seconds per run; a slower run is reported, not waited for
# Address space per run: a run that would take more fails its allocation here
# (reported as killed) instead of pressing the whole machine.
ADDRESS_SPACE_GUARD = 3 << 30

# Transforms by the family of text they take. Native handlers run as the
# transforms of a plugin named "bench".
FAMILIES = {
    "text": ["clean_text", "bullets_to_actions", "normalize_numbers", "phi_redactor", "pii_redactor",
             "thread_splitter", "escape_string", "unescape_string", "base64_encode_text", "paste_plain_text",
             "text_to_qr", "ai_summarize", "ai_grammar", "ai_translate", "ai_rewrite", "ai_explain", "custom_api",
             "script_transform", "bench.uppercase", "bench.lowercase", "bench.reverse", "bench.trim",
             "bench.base64_encode", "bench.ai_summarize"],
    "base64": ["base64_decode_text", "bench.base64_decode"],
    "markdown": ["markdown_to_html"],
    "html": ["html_to_markdown", "html_to_jsx", "bench.html_to_jsx"],
    "css": ["css_to_tailwind"],
    "json": ["json_to_yaml", "json_to_toml", "json_to_php", "json_to_csharp", "json_to_csv", "bench.json_to_yaml",
             "bench.json_to_toml"],
    "yaml": ["yaml_to_json", "bench.yaml_to_json"],
    "csv": ["csv_to_markdown", "csv_to_sql", "csv_to_json", "tabular_to_chart", "bench.csv_to_markdown",
            "bench.csv_to_sql"],
}

NATIVE_HANDLERS = ["uppercase", "lowercase", "reverse", "trim", "base64_encode", "base64_decode", "html_to_jsx",
                   "json_to_yaml", "yaml_to_json", "json_to_toml", "csv_to_markdown", "csv_to_sql", "ai_summarize"]

WORDS = ("the quick brown fox jumps over lazy dog invoice meeting report patient account total review "
         "deadline project server release update customer order amount").split()


def repeat_to(size, piece_at):
    """Pieces from piece_at(i) joined until `size` bytes, cut at the size."""
    parts, total, i = [], 0, 0
    while total < size:
        piece = piece_at(i)
        parts.append(piece)
        total += len(piece)
        i += 1
    return "".join(parts).encode()[:size]


def sentence(rng, words=12):
    return " ".join(rng.choice(WORDS) for _ in range(words))


# ---- plausible documents ----

def prose(size, rng):
    def piece(i):
        kind = i % 6
        if kind == 0:
            return f"- {sentence(rng, 6)} by Friday\n"
        if kind == 1:
            return f"Call John Smith at 555-{rng.randint(100, 999)}-{rng.randint(1000, 9999)} or mail j{i}@example.com.\n"
        if kind == 2:
            return f"The total was 1,{rng.randint(100, 999)}.{rng.randint(10, 99)} USD on 2024-03-{rng.randint(10, 28)}.\n"
        return sentence(rng).capitalize() + ".  \n\n"
    return repeat_to(size, piece)


def markdown(size, rng):
    def piece(i):
        return (f"## Section {i}\n\n{sentence(rng)} **bold** and *em* with `code` and [a link](https://x.test/{i}).\n\n"
                f"- item one\n- item two\n\n| a | b |\n|---|---|\n| {i} | {sentence(rng, 2)} |\n\n"
                f"```\nprint({i})\n```\n\n")
    return repeat_to(size, piece)


def html(size, rng):
    def piece(i):
        return (f'<div class="card" id="c{i}"><h2>Title {i}</h2><p>{sentence(rng)} <a href="/p/{i}">more</a>'
                f'<br><img src="/i/{i}.png" alt="x"></p><ul><li>{sentence(rng, 3)}</li><li>two</li></ul>'
                f'<label for="f{i}">Name</label><input id="f{i}" disabled></div>\n')
    return repeat_to(size, piece)


def css(size, rng):
    def piece(i):
        return (f".c{i} {{ display: flex; margin: {rng.randint(0, 64)}px; padding: 8px 16px; color: #333; "
                f"font-weight: bold; justify-content: center; }}\n")
    return repeat_to(size, piece)


def json_document(size, rng):
    body = repeat_to(size - 2, lambda i: ("," if i else "") + json.dumps(
        {"id": i, "name": sentence(rng, 2), "price": round(rng.random() * 100, 2), "active": i % 2 == 0,
         "tags": ["a", "b"], "owner": {"first": "Ada", "last": "Lovelace"}}))
    # Whole objects only: cut at the last one that fits.
    text = body.decode()
    return ("[" + text[:text.rfind("},{") + 1] + "]").encode()


def yaml_document(size, rng):
    def piece(i):
        return (f"- id: {i}\n  name: {sentence(rng, 2)}\n  price: {round(rng.random() * 100, 2)}\n"
                f"  active: {'true' if i % 2 else 'false'}\n  tags: [a, b]\n  owner:\n    first: Ada\n")
    text = repeat_to(size, piece).decode()
    return text[:text.rfind("\n- id:") + 1].encode()


def csv_document(size, rng):
    def piece(i):
        if i == 0:
            return "date,region,units,revenue\n"
        return f"2024-01-{i % 28 + 1:02d},{rng.choice(['north', 'south', 'east'])},{rng.randint(1, 99)},{rng.random() * 1000:.2f}\n"
    text = repeat_to(size, piece).decode()
    return text[:text.rfind("\n") + 1].encode()


def base64_document(size, rng):
    raw = prose(size * 3 // 4, rng)
    return base64.b64encode(raw)[:size // 4 * 4]


# ---- hostile documents ----

def nesting(size, rng):
    return b"[" * size


def random_bytes(size, rng):
    return rng.randbytes(size)


def wide_and_tall_csv(size, rng):
    """Half the size is a header of many columns, the rest one-cell rows."""
    header = repeat_to(size // 2, lambda i: ("," if i else "") + f"c{i}").decode()
    header = header[:header.rfind(",")]
    rows = b"1\n" * ((size - len(header) - 1) // 2)
    return header.encode() + b"\n" + rows


def one_field_csv(size, rng):
    """A header and one record of a single field the size of the input."""
    return b"a\n" + b"x" * (size - 3) + b"\n"


def one_column_csv(size, rng):
    return b"a\n" + b"1\n" * ((size - 2) // 2)


def printable_text(size, rng):
    """Random printable ASCII: commas, quotes and line breaks anywhere."""
    return bytes(rng.choices(list(range(32, 127)) + [10, 10], k=size))


def wide_then_empty_objects(size, rng):
    first = repeat_to(size // 2, lambda i: ("," if i else "") + f'"k{i}":0').decode()
    first = first[:first.rfind(",")]
    empties = ",{}" * ((size - len(first) - 4) // 3)
    return ("[{" + first + "}" + empties + "]").encode()


def long_key_tables(size, rng):
    """An object whose one key is a tenth of the size, holding an array of empty tables."""
    key = "k" * (size // 10)
    tables = ",{}" * ((size - len(key) - 10) // 3)
    return ('{"' + key + '": [{}' + tables + "]}").encode()


def ampersands(size, rng):
    return b"&" * size


def nested_divs(size, rng):
    return b"<div>" * (size // 5)


PLAUSIBLE = {"text": prose, "base64": base64_document, "markdown": markdown, "html": html, "css": css,
             "json": json_document, "yaml": yaml_document, "csv": csv_document}
HOSTILE = {"text": [random_bytes, nesting], "base64": [random_bytes], "markdown": [ampersands, random_bytes],
           "html": [nested_divs, random_bytes], "css": [random_bytes, nesting],
           "json": [nesting, wide_then_empty_objects, long_key_tables], "yaml": [nesting, random_bytes],
           "csv": [wide_and_tall_csv, random_bytes, one_field_csv, one_column_csv, printable_text]}


def make_input(folder, generator, size_mb):
    path = os.path.join(folder, f"{generator.__name__}-{size_mb}mb")
    if not os.path.exists(path):
        with open(path, "wb") as out:
            out.write(generator(size_mb * MB, random.Random(size_mb)))
    return path


def plugin_home(folder):
    """A configuration home whose plugin "bench" offers every native handler."""
    home = os.path.join(folder, "config")
    plugin = os.path.join(home, "Varnel", "plugins", "bench")
    os.makedirs(plugin, exist_ok=True)
    manifest = {"plugin": {"id": "bench", "name": "Bench"},
                "transforms": [{"id": h, "name": h, "input_types": ["text/plain"], "output_type": "text/plain",
                                "runtime": "native"} for h in NATIVE_HANDLERS]}
    with open(os.path.join(plugin, "plugin.json"), "w") as out:
        json.dump(manifest, out)
    return home


def peak(transform_id, input_path, env):
    """(peak resident MB, outcome) of one run.

    GNU time reports the run's own peak: a figure read here with wait4 would
    include this Python process's, which a child keeps through fork and exec.
    """
    argv = ["/usr/bin/time", "-f", "peak %M"] + harness.transform_cmd(transform_id)
    guard = lambda: resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_GUARD, ADDRESS_SPACE_GUARD))
    with open(input_path, "rb") as stdin, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL, stderr=err, env=env,
                                preexec_fn=guard, start_new_session=True)
        try:
            proc.wait(timeout=TIME_LIMIT)
        except subprocess.TimeoutExpired:
            so_far = harness.running_peak_kib(proc.pid)
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            return so_far * 1024 / MB, f"over {TIME_LIMIT} s"
        err.seek(0)
        lines = err.read().decode(errors="replace").splitlines()
    peak_lines = [line for line in lines if line.startswith("peak ")]
    peak_mb = int(peak_lines[-1].split()[1]) * 1024 / MB if peak_lines else float("nan")
    signalled = [line for line in lines if line.startswith("Command terminated by signal ")]
    if signalled:
        return peak_mb, "killed by " + signal.Signals(int(signalled[-1].split()[-1])).name
    if proc.returncode == 0:
        return peak_mb, "output"
    text = [line for line in lines if not line.startswith(("peak ", "Command exited with"))]
    return peak_mb, "refused: " + (text[0][:60] if text else f"status {proc.returncode}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="1,20")
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    only = set(filter(None, args.only.split(",")))

    folder = harness.scratch("memory")
    os.makedirs(folder, exist_ok=True)
    env = dict(os.environ, XDG_CONFIG_HOME=plugin_home(folder), VARNEL_LOG="off")

    rows = []
    print(f"{'transform':<22} {'input':<24} {'MB in':>6} {'peak MB':>8} {'limit':>6}  outcome", flush=True)
    for family, ids in FAMILIES.items():
        generators = [PLAUSIBLE[family]] + HOSTILE[family]
        for transform_id in ids:
            if only and transform_id not in only:
                continue
            for size_mb in sizes:
                for generator in generators:
                    path = make_input(folder, generator, size_mb)
                    size = os.path.getsize(path) / MB
                    limit = 20 * size + 64
                    peak_mb, outcome = peak(transform_id, path, env)
                    over = peak_mb > limit or outcome.startswith(("killed", "over"))
                    rows.append(over)
                    print(f"{transform_id:<22} {generator.__name__:<24} {size:>6.1f} {peak_mb:>8.1f} {limit:>6.0f}"
                          f"  {'OVER ' if over else ''}{outcome}", flush=True)
    shutil.rmtree(os.path.join(folder, "config"), ignore_errors=True)
    harness.check("runs over 20x the input + 64 MB (or crashed, or timed out)", sum(rows), 0, "runs")


if __name__ == "__main__":
    main()
