"""The tray program as a user meets it, inside a private X server and D-Bus session.

From a hotkey press to the transformed text on the clipboard: median under 30 ms
for html_to_markdown on 10 KB of HTML. Start-up until the shortcuts are registered:
under 500 ms. Resident memory of the idle tray program: under 80 MB.
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WITH_DESKTOP = os.path.join(ROOT, "tests", "platform", "with-desktop")
BENCH = os.path.join(harness.BUILD, "bench", "bench_shell")
VARNEL = os.path.join(harness.BUILD, "src", "main", "varnel")


def html_page(size):
    """An article-like page of about `size` bytes: headings, paragraphs, lists, links, a table."""
    parts = ["<html><body><h1>Release notes</h1>"]
    i = 0
    while sum(map(len, parts)) < size:
        i += 1
        parts.append(
            f"<h2>Section {i}</h2><p>Some <strong>bold</strong> and <em>emphasised</em> text with a "
            f'<a href="https://example.com/{i}">link</a> and <code>inline code</code>.</p>'
            f"<ul><li>First point {i}</li><li>Second point with <b>weight</b></li></ul>"
            f"<table><tr><th>Key</th><th>Value</th></tr><tr><td>k{i}</td><td>v{i}</td></tr></table>"
        )
    parts.append("</body></html>")
    return "".join(parts)


def main():
    path = harness.scratch("shell-page.html")
    with open(path, "w") as f:
        f.write(html_page(10 * 1024))
    proc = subprocess.run([WITH_DESKTOP, BENCH, VARNEL, "html_to_markdown", "h", path, "30"],
                          capture_output=True, text=True, timeout=300)
    if proc.returncode != 0:
        print(proc.stderr[-3000:], file=sys.stderr)
        harness._report("tray program", False, f"bench_shell failed ({proc.returncode})")
        return
    line = [l for l in proc.stdout.splitlines() if l.startswith("{")][-1]
    data = json.loads(line)
    print(f"      {data}")
    harness.check(f"hotkey to clipboard, html_to_markdown on {data['input_bytes']} bytes (median of {data['runs']})",
                  data["median_ms"], 30, "ms")
    harness.check("start-up until the shortcuts are registered", data["startup_ms"], 500, "ms")
    harness.check("resident memory of the idle tray program", data["idle_rss_mb"], 80, "MB")


main()
