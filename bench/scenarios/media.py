"""Media transforms side by side: QR making against qrencode, QR reading against
zbarimg, and the chart's time and peak memory as its table grows from 1 to 10 MB."""
import json
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import harness  # noqa: E402

BENCH_MEDIA = os.path.join(harness.BUILD, "bench", "bench_media")

# QR making: the same 1 KB text at level M; qrencode draws the same picture size
# (80 px per module, a 4-module quiet zone), so both write the same number of pixels.
random.seed(1)
alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,"
text_path = harness.scratch("qr-1k.txt")
with open(text_path, "w") as f:
    f.write("".join(random.choice(alphabet) for _ in range(1024)))
# With --raw the tool makes the whole PNG but prints nothing for an image outcome;
# the JSON form adds printing 400 KB as an array of numbers, shown for reference.
harness.compare("text_to_qr 1 KB vs qrencode -s 80 -m 4 -l M", harness.transform_cmd("text_to_qr"),
                ["qrencode", "-l", "M", "-s", "80", "-m", "4", "-o", harness.scratch("qrencode.png")],
                text_path, within=1.5)
as_json = harness.time_command(harness.transform_cmd("text_to_qr", raw=False), text_path)
small = harness.time_command(["qrencode", "-o", harness.scratch("qrencode-small.png")], text_path)
print(f"info  text_to_qr with the JSON outcome printed: {as_json*1000:.1f} ms; "
      f"qrencode -o with its defaults (3 px modules, level L, a 351 px picture): {small*1000:.1f} ms", flush=True)

# QR reading: a PNG made by text_to_qr, read by one process each.
url_path = harness.scratch("qr-url.txt")
with open(url_path, "w") as f:
    f.write("https://example.com/varnel/download?release=1.0&channel=stable")
png_path = harness.scratch("qr-url.png")
made = subprocess.run(harness.transform_cmd("text_to_qr", raw=False), stdin=open(url_path, "rb"),
                      capture_output=True, check=True)
with open(png_path, "wb") as f:
    f.write(bytes(json.loads(made.stdout)["content"]["image"]))
harness.compare("qr_to_text vs zbarimg (same PNG)", [BENCH_MEDIA, "--qr-to-text", png_path],
                ["zbarimg", "-q", "--raw", png_path], None, at_least_faster=1.0)


# Chart: a 1,000-row table under 100 ms, and how that grows from 10 rows.
def table(rows, path):
    random.seed(rows)
    with open(path, "w") as f:
        f.write("Item,Sales,Cost\n")
        for i in range(rows):
            f.write(f"Product {i},{random.randint(0, 1000)},{random.randint(0, 500)}\n")
    return path


t10 = table(10, harness.scratch("chart-10.csv"))
t1000 = table(1000, harness.scratch("chart-1000.csv"))
chart = harness.transform_cmd("tabular_to_chart", raw=False)
t_small = harness.time_command(chart, t10)
t_large = harness.time_command(chart, t1000)
harness._report("tabular_to_chart 1,000 rows under 100 ms", t_large < 0.1,
                f"10 rows {t_small*1000:.1f} ms, 1,000 rows {t_large*1000:.1f} ms (x{t_large/t_small:.1f} for 100x the rows)")


# Chart at 1, 4 and 10 MB of table, in bar mode (labels without dates) and in line
# mode: time must grow at most in step with the input (a 4x larger table at most
# 4x the time, with a little allowance for noise), and the peak stay under 20x the input.
def label(i, line):
    if line:
        return f"Jan {i}"
    # Written in letters that no time marker (jan … dec, q1 … q4, 2020 … 2025) contains.
    word = ""
    while True:
        word = "hikwxz"[i % 6] + word
        i //= 6
        if i == 0:
            return "Item " + word


def sized_table(megabytes, line, path):
    random.seed(megabytes)
    rows, size, i = ["Item,Sales,Cost\n"], 16, 0
    while size < megabytes * 1024 * 1024:
        row = f"{label(i, line)},{random.randint(0, 1000)},{random.randint(0, 500)}\n"
        rows.append(row)
        size += len(row)
        i += 1
    with open(path, "w") as f:
        f.write("".join(rows))
    return path


for mode, line in (("bars", False), ("lines", True)):
    times, peaks = {}, {}
    for mb in (1, 4, 10):
        path = sized_table(mb, line, harness.scratch(f"chart-{mode}-{mb}mb.csv"))
        cmd = harness.transform_cmd("tabular_to_chart")
        times[mb] = harness.time_command(cmd, path, runs=3)
        measured = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdin=open(path, "rb"),
                                  capture_output=True, text=True, check=True)
        peaks[mb] = int(measured.stderr.strip().splitlines()[-1]) / 1024
    growth = times[4] / times[1]
    harness._report(f"tabular_to_chart ({mode}) linear in the input", growth <= 4.5,
                    f"1 MB {times[1]*1000:.0f} ms, 4 MB {times[4]*1000:.0f} ms, 10 MB {times[10]*1000:.0f} ms; "
                    f"x{growth:.1f} per 4x input (target <= 4.5)")
    harness._report(f"tabular_to_chart ({mode}) peak memory under 20x the input", peaks[10] <= 20 * 10,
                    f"peak {peaks[1]:.0f} / {peaks[4]:.0f} / {peaks[10]:.0f} MiB at 1 / 4 / 10 MB "
                    f"(target <= 200 MiB at 10 MB)")

# In process (images cannot be fed through run-transform): the image transforms,
# QR making and reading, and the chart at three table sizes.
timings = subprocess.run([BENCH_MEDIA, "--benchmark_format=csv"], capture_output=True, text=True, check=True)
for line in timings.stdout.splitlines()[1:]:
    fields = line.split(",")
    name, real, unit = fields[0].strip('"'), float(fields[2]), fields[4]
    print(f"info  in process {name}: {real:.1f} {unit}", flush=True)
