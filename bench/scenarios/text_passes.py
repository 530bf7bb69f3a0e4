"""html_to_jsx, paste_plain_text and csv_to_sql on 10 MB, each against sed running
a comparable rule set over the same text (alternated runs), with the peak resident
memory of both. The goal is the row's: the text is read in few passes into reserved
outputs and trimmed in place, so past the program's start-up a run holds at most
the input, the output and one working copy of the input's size. sed streams and
never holds the text; the time ratio against it is printed for scale, not judged.
With VARNEL_BENCH_BEFORE (an earlier Release build folder) the earlier
run-transform is timed in the same rotation, for a before and after."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from data_documents import csv_document  # noqa: E402
from markup_pages import html_page  # noqa: E402

MIB = 1024 * 1024


def page(megabytes):
    path = harness.scratch(f"page-{megabytes}mb.html")
    if not os.path.exists(path):
        with open(path, "w", encoding="utf-8") as f:
            f.write(html_page(megabytes * 1_000_000))
    return path


def peak_mib(argv, path):
    with open(path, "rb") as stdin:
        run = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], stdin=stdin, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
    return int(run.stderr.strip().splitlines()[-1]) / 1024


VOID = "img|br|hr|input|meta|link|area|base|col|embed|source|track|wbr"
ATTRIBUTES = [("onclick=", "onClick="), ("onchange=", "onChange="), ("onsubmit=", "onSubmit="), ("onblur=", "onBlur="),
              ("onfocus=", "onFocus="), ("onmouseover=", "onMouseOver="), ("onmouseout=", "onMouseOut="),
              ("onkeydown=", "onKeyDown="), ("onkeyup=", "onKeyUp="), ("onkeypress=", "onKeyPress="),
              ("tabindex=", "tabIndex="), ("readonly", "readOnly"), ("charset=", "charSet="), ("colspan=", "colSpan="),
              ("rowspan=", "rowSpan="), ("maxlength=", "maxLength="), ("autocomplete=", "autoComplete="),
              ("autofocus", "autoFocus")]
JSX_SED = ["sed", "-E", "-e", r"s/\bclass=/className=/g", "-e", r"s/\bfor=/htmlFor=/g",
           "-e", rf"s#<({VOID})([^>]*[^/])>#<\1\2 />#g", "-e", r's/style="([^"]*)"/style={{\1}}/g']
for old, new in ATTRIBUTES:
    JSX_SED += ["-e", f"s/{old}/{new}/g"]
STRIP_SED = ["sed", "-E", "-e", r"s#</?(p|div|li|tr|br ?/?)>#\n#g", "-e", "s/<[^>]*>//g", "-e", "s/&nbsp;/ /g",
             "-e", "s/&amp;/\\&/g", "-e", "s/&lt;/</g", "-e", "s/&gt;/>/g", "-e", "s/^[[:space:]]+//",
             "-e", "s/[[:space:]]+$//", "-e", "/^$/d"]
SQL_SED = ["sed", "-E", "-e", "1d", "-e", "s/'/''/g", "-e", "s/,/', '/g",
           "-e", "s/^/INSERT INTO table_name (a, b, c, d, e, f, g, h, i, j) VALUES ('/", "-e", "s/$/');/"]

html = page(10)
csv = csv_document(harness.scratch("orders-10mb.csv"), 10)
before = os.environ.get("VARNEL_BENCH_BEFORE")
rows = [("html_to_jsx", html, JSX_SED), ("paste_plain_text", html, STRIP_SED), ("csv_to_sql", csv, SQL_SED)]
for transform_id, path, sed in rows:
    size = os.path.getsize(path) / MIB
    ours = harness.transform_cmd(transform_id)
    argvs = [ours, sed] + ([[os.path.join(before, "tools", "run-transform"), transform_id, "--raw"]] if before else [])
    times = harness.time_alternated(argvs, path, runs=5)
    t_ours, t_sed = times[0], times[1]
    start_up = peak_mib(ours, os.devnull)
    m_ours, m_sed = peak_mib(ours, path), peak_mib(sed, path)
    with open(path, "rb") as stdin:
        out_size = len(subprocess.run(ours, stdin=stdin, capture_output=True, check=True).stdout) / MIB
    own = m_ours - start_up
    allowed = 2 * size + out_size
    earlier = ""
    if before:
        m_before = peak_mib(argvs[2], path)
        earlier = f"; before: {times[2] * 1000:.0f} ms, {m_before - start_up:.0f} MiB past start-up"
    harness._report(f"{transform_id} 10 MB vs sed", own <= allowed,
                    f"ours {t_ours * 1000:.0f} ms, sed {t_sed * 1000:.0f} ms, ratio {t_ours / t_sed:.2f}; "
                    f"peak ours {m_ours:.0f} MiB ({own:.0f} MiB past {start_up:.0f} MiB of start-up), sed {m_sed:.0f} "
                    f"MiB{earlier} (target: past start-up <= twice the input plus the output, {allowed:.0f} MiB)")
