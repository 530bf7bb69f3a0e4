"""html_to_jsx, paste_plain_text and csv_to_sql on 10 MB, each against sed running
a comparable rule set over the same text (alternated runs), with the peak resident
memory of both. The goal: the text is read in few passes into reserved outputs, so
each run stays within 1.5x of sed's time and under 4x the input in memory (plus the
program's own start-up)."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from data_documents import csv_document  # noqa: E402
from markup_pages import html_page  # noqa: E402

MIB = 1024 * 1024
BASE_MIB = 64  # the program's resident set before it reads any input


def page(megabytes):
    path = harness.scratch(f"page-{megabytes}mb.html")
    if not os.path.exists(path):
        with open(path, "w", encoding="utf-8") as f:
            f.write(html_page(megabytes * 1_000_000))
    return path


def peak_mib(argv, path):
    with open(path, "rb") as stdin:
        run = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], stdin=stdin, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True, check=True)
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
rows = [("html_to_jsx", html, JSX_SED), ("paste_plain_text", html, STRIP_SED), ("csv_to_sql", csv, SQL_SED)]
for transform_id, path, sed in rows:
    size = os.path.getsize(path) / MIB
    ours = harness.transform_cmd(transform_id)
    t_ours, t_sed = harness.time_alternated([ours, sed], path, runs=5)
    m_ours, m_sed = peak_mib(ours, path), peak_mib(sed, path)
    ratio = t_ours / t_sed
    ok = ratio <= 1.5 and m_ours <= 4 * size + BASE_MIB
    harness._report(f"{transform_id} 10 MB vs sed", ok,
                    f"ours {t_ours * 1000:.0f} ms, sed {t_sed * 1000:.0f} ms, ratio {ratio:.2f}; peak ours "
                    f"{m_ours:.0f} MiB ({m_ours / size:.1f}x the input), sed {m_sed:.0f} MiB "
                    f"(target ratio <= 1.5 and peak <= 4x the input + {BASE_MIB} MiB)")
